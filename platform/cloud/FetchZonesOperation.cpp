#include "platform/cloud/FetchZonesOperation.h"

#include "platform/cloud/Backend.h"

namespace tarvel::cloud {

void FetchZonesOperation::run(Backend& backend, FaultPlan*) {
    std::map<ZoneId, ChangeToken> zones;
    std::vector<RecordError> missing;
    std::optional<CloudError> failure;
    for (const auto& zone : m_zoneIds) {
        auto token = backend.fetchZone(zone);
        if (token)
            zones.emplace(zone, *token);
        else if (token.error().is(CloudErrorCode::zoneNotFound))
            missing.push_back({RecordId{"", zone}, token.error().code, token.error().userInfo});
        else {
            failure = token.error();
            break;
        }
    }
    if (!failure && !missing.empty()) {
        if (m_zoneIds.size() == 1)
            failure = CloudError::make(CloudErrorCode::zoneNotFound, "zone not found: " + m_zoneIds.front().name);
        else {
            failure = CloudError::make(CloudErrorCode::partialFailure);
            failure->partialErrors = std::move(missing);
        }
    }
    if (onCompleted)
        onCompleted(std::move(zones), std::move(failure));
}

void FetchZonesOperation::finish(const CloudError& error) {
    if (onCompleted)
        onCompleted({}, error);
}

} // namespace tarvel::cloud
