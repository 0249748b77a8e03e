#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/cloud/CloudError.h"
#include "platform/cloud/Operation.h"
#include "platform/cloud/Record.h"

namespace tarvel::cloud {

// Saves records and deletes ids, not atomically: each record succeeds or fails alone. Saves use the changed-keys
// policy, the only one the program uses: a record's changed keys are merged into the stored record (created when
// absent) without comparing change tags. A delete of an absent id is 11. Each saved record and each deleted id gets
// its callback; the completion lists what succeeded and, when some failed, a partial failure (2) with their errors.
class ModifyRecordsOperation final : public Operation {
public:
    ModifyRecordsOperation(std::vector<Record> recordsToSave, std::vector<RecordId> recordIdsToDelete)
        : m_saves(std::move(recordsToSave)), m_deletes(std::move(recordIdsToDelete)) {}
    OperationKind kind() const override { return OperationKind::modifyRecords; }

    std::function<void(const RecordId& id, const CloudResult<Record>& saved)> onRecordSaved;
    std::function<void(const RecordId& id, std::optional<CloudError> error)> onRecordDeleted;
    std::function<void(std::vector<Record> saved, std::vector<RecordId> deleted, std::optional<CloudError> error)>
        onCompleted;

private:
    std::size_t recordCount() const override { return m_saves.size() + m_deletes.size(); }
    void run(Backend& backend, FaultPlan* plan) override;
    void finish(const CloudError& error) override;

    std::vector<Record> m_saves;
    std::vector<RecordId> m_deletes;
};

} // namespace tarvel::cloud
