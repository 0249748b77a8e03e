#include "platform/cloud/ModifyRecordsOperation.h"

#include <algorithm>

#include "platform/cloud/Backend.h"

namespace tarvel::cloud {

void ModifyRecordsOperation::run(Backend& backend, FaultPlan* plan) {
    // Records the plan fails are left out of the store's work, and so are records over its byte limit.
    std::vector<RecordError> planned = plan ? plan->takeRecordFaults(kind()) : std::vector<RecordError>{};
    const auto byteLimit = plan ? plan->recordByteLimit() : std::nullopt;
    std::size_t tooLarge = 0;
    auto plannedError = [&](const RecordId& id) -> const RecordError* {
        auto found = std::find_if(planned.begin(), planned.end(), [&](const auto& e) { return e.id == id; });
        return found == planned.end() ? nullptr : &*found;
    };
    std::vector<std::optional<CloudError>> saveFaults;
    bool anySaveFault = false;
    for (const auto& record : m_saves) {
        std::optional<CloudError> fault;
        if (const auto* error = plannedError(record.id()))
            fault = CloudError::of(*error);
        else if (byteLimit && recordSize(record) > *byteLimit) {
            fault = CloudError::limitExceeded(true);
            ++tooLarge;
        }
        anySaveFault = anySaveFault || fault.has_value();
        saveFaults.push_back(std::move(fault));
    }
    // Copied only when some are left out: a large batch without faults would otherwise cost a copy of every record.
    std::vector<Record> saves;
    if (anySaveFault)
        for (std::size_t i = 0; i < m_saves.size(); ++i)
            if (!saveFaults[i])
                saves.push_back(m_saves[i]);
    std::vector<std::optional<CloudError>> deleteFaults;
    std::vector<RecordId> deletes;
    for (const auto& id : m_deletes) {
        std::optional<CloudError> fault;
        if (const auto* error = plannedError(id))
            fault = CloudError::of(*error);
        else
            deletes.push_back(id);
        deleteFaults.push_back(std::move(fault));
    }

    // Without faults the records go as they are, uncopied.
    auto outcome = backend.modifyRecords(anySaveFault ? saves : m_saves, deletes);
    if (!outcome) {
        finish(outcome.error());
        return;
    }
    std::vector<Record> saved;
    saved.reserve(outcome->saved.size());
    std::vector<RecordId> deleted;
    std::vector<RecordError> errors;
    std::size_t next = 0;
    for (std::size_t i = 0; i < m_saves.size(); ++i) {
        const RecordId& id = m_saves[i].id();
        CloudResult<Record> result = saveFaults[i] ? cloudFail(*saveFaults[i]) : std::move(outcome->saved[next++]);
        if (onRecordSaved)
            onRecordSaved(id, result);
        if (result)
            saved.push_back(std::move(*result));
        else
            errors.push_back({id, result.error().code, result.error().userInfo});
    }
    next = 0;
    for (std::size_t i = 0; i < m_deletes.size(); ++i) {
        const RecordId& id = m_deletes[i];
        std::optional<CloudError> error = deleteFaults[i] ? deleteFaults[i] : std::move(outcome->deleted[next++]);
        if (error)
            errors.push_back({id, error->code, error->userInfo});
        else
            deleted.push_back(id);
        if (onRecordDeleted)
            onRecordDeleted(id, std::move(error));
    }
    std::optional<CloudError> error;
    if (tooLarge > 0 && tooLarge == m_saves.size() + m_deletes.size())
        error = CloudError::limitExceeded(true); // nothing but too-large records: the platform answers so
    else if (!errors.empty())
        error = CloudError::make(CloudErrorCode::partialFailure);
    if (error)
        error->partialErrors = std::move(errors);
    if (onCompleted)
        onCompleted(std::move(saved), std::move(deleted), std::move(error));
}

void ModifyRecordsOperation::finish(const CloudError& error) {
    if (onCompleted)
        onCompleted({}, {}, error);
}

} // namespace tarvel::cloud
