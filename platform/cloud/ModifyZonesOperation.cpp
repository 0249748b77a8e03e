#include "platform/cloud/ModifyZonesOperation.h"

#include "platform/cloud/Backend.h"

namespace tarvel::cloud {

void ModifyZonesOperation::run(Backend& backend, FaultPlan*) {
    std::vector<ZoneId> saved;
    std::vector<ZoneId> deleted;
    std::optional<CloudError> failure;
    for (const auto& zone : m_saves) {
        if (auto token = backend.saveZone(zone); token)
            saved.push_back(zone);
        else {
            failure = token.error();
            break;
        }
    }
    for (const auto& zone : m_deletes) {
        if (failure)
            break;
        if (auto error = backend.deleteZone(zone))
            failure = std::move(error);
        else
            deleted.push_back(zone);
    }
    if (onCompleted)
        onCompleted(std::move(saved), std::move(deleted), std::move(failure));
}

void ModifyZonesOperation::finish(const CloudError& error) {
    if (onCompleted)
        onCompleted({}, {}, error);
}

} // namespace tarvel::cloud
