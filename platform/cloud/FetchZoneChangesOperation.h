#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/ChangeToken.h"
#include "platform/cloud/Operation.h"

namespace tarvel::cloud {

// Fetches what changed in a zone after a token (none: the whole zone), page by page in the order of the changes:
// records changed and ids deleted, then the token that covers the page; after the last page the zone's final token,
// then the completion. A token the zone no longer reads (another epoch, older than the kept deletions) is 21.
class FetchZoneChangesOperation final : public Operation {
public:
    FetchZoneChangesOperation(ZoneId zone, std::optional<ChangeToken> previousToken)
        : m_zone(std::move(zone)), m_previous(std::move(previousToken)) {}
    OperationKind kind() const override { return OperationKind::fetchZoneChanges; }

    std::optional<std::vector<std::string>> desiredKeys;
    std::size_t pageSize = 400;
    std::function<void(const Record& record)> onRecordChanged;
    std::function<void(const RecordId& id)> onRecordDeleted;
    std::function<void(const ZoneId& zone, const ChangeToken& token)> onTokenUpdated;
    std::function<void(const ZoneId& zone, std::optional<ChangeToken> token, std::optional<CloudError> error)>
        onZoneCompleted;
    std::function<void(std::optional<CloudError> error)> onCompleted;

private:
    void run(Backend& backend, FaultPlan* plan) override;
    void finish(const CloudError& error) override;

    ZoneId m_zone;
    std::optional<ChangeToken> m_previous;
};

} // namespace tarvel::cloud
