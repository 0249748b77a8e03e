#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/CloudError.h"
#include "platform/cloud/Operation.h"
#include "platform/cloud/Record.h"

namespace tarvel::cloud {

// Fetches records by id. `desiredKeys` limits the fields (none: all; a key no record has gives the record without
// fields). Each id gets its per-record callback, an unknown one with 11; then the completion has every record found
// and, when some ids failed, a partial failure (2) carrying their errors.
class FetchRecordsOperation final : public Operation {
public:
    explicit FetchRecordsOperation(std::vector<RecordId> ids) : m_ids(std::move(ids)) {}
    OperationKind kind() const override { return OperationKind::fetchRecords; }

    std::optional<std::vector<std::string>> desiredKeys;
    std::function<void(const RecordId& id, CloudResult<Record> record)> onRecordFetched;
    std::function<void(std::map<RecordId, Record> records, std::optional<CloudError> error)> onCompleted;

private:
    std::size_t recordCount() const override { return m_ids.size(); }
    void run(Backend& backend, FaultPlan* plan) override;
    void finish(const CloudError& error) override;

    std::vector<RecordId> m_ids;
};

} // namespace tarvel::cloud
