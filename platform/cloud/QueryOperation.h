#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/Operation.h"
#include "platform/cloud/Query.h"

namespace tarvel::cloud {

// One page of a query over a zone, from its start or continuing from a cursor: each matching record in the query's
// order, then the completion with a cursor when more follow. Records changed after the first page are left out of
// the later ones, so a query returns each record at most once. Cancelled, it completes with 20 and what it had
// delivered stays delivered.
class QueryOperation final : public Operation {
public:
    QueryOperation(ZoneId zone, Query query)
        : resultsLimit(query.resultsLimit), desiredKeys(query.desiredKeys), m_zone(std::move(zone)),
          m_query(std::move(query)) {}
    // A continuation has no results limit of its own unless one is set; it keeps the query's desired keys.
    explicit QueryOperation(QueryCursor cursor)
        : desiredKeys(cursor.query.desiredKeys), m_zone(cursor.zone), m_query(cursor.query),
          m_cursor(std::move(cursor)) {}
    OperationKind kind() const override { return OperationKind::query; }

    std::size_t resultsLimit = 0; // 0: the store's page size
    std::optional<std::vector<std::string>> desiredKeys;
    std::function<void(const Record& record)> onRecordFetched;
    std::function<void(std::optional<QueryCursor> cursor, std::optional<CloudError> error)> onCompleted;

private:
    void run(Backend& backend, FaultPlan* plan) override;
    void finish(const CloudError& error) override;

    ZoneId m_zone;
    Query m_query;
    std::optional<QueryCursor> m_cursor;
};

} // namespace tarvel::cloud
