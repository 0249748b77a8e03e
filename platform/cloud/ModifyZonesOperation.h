#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/cloud/Operation.h"
#include "platform/cloud/Record.h"

namespace tarvel::cloud {

// Creates zones (an existing one stays as it is, records and all) and deletes zones with their records. Deleting a
// zone ends every change token of it: a zone made again under the same name is a new zone.
class ModifyZonesOperation final : public Operation {
public:
    ModifyZonesOperation(std::vector<ZoneId> zonesToSave, std::vector<ZoneId> zoneIdsToDelete)
        : m_saves(std::move(zonesToSave)), m_deletes(std::move(zoneIdsToDelete)) {}
    OperationKind kind() const override { return OperationKind::modifyZones; }

    std::function<void(std::vector<ZoneId> saved, std::vector<ZoneId> deleted, std::optional<CloudError> error)>
        onCompleted;

private:
    void run(Backend& backend, FaultPlan* plan) override;
    void finish(const CloudError& error) override;

    std::vector<ZoneId> m_saves;
    std::vector<ZoneId> m_deletes;
};

} // namespace tarvel::cloud
