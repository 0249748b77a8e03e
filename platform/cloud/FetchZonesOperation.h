#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/cloud/ChangeToken.h"
#include "platform/cloud/Operation.h"

namespace tarvel::cloud {

// Fetches zones by id: the map holds each zone found with its current change token. One missing zone is 26; of
// several, the missing ones are a partial failure (their record errors carry the zone with an empty name).
class FetchZonesOperation final : public Operation {
public:
    explicit FetchZonesOperation(std::vector<ZoneId> zoneIds) : m_zoneIds(std::move(zoneIds)) {}
    OperationKind kind() const override { return OperationKind::fetchZones; }

    std::function<void(std::map<ZoneId, ChangeToken> zones, std::optional<CloudError> error)> onCompleted;

private:
    void run(Backend& backend, FaultPlan* plan) override;
    void finish(const CloudError& error) override;

    std::vector<ZoneId> m_zoneIds;
};

} // namespace tarvel::cloud
