#include "platform/cloud/FetchRecordsOperation.h"

#include <algorithm>

#include "platform/cloud/Backend.h"

namespace tarvel::cloud {

void FetchRecordsOperation::run(Backend& backend, FaultPlan* plan) {
    std::vector<RecordError> planned = plan ? plan->takeRecordFaults(kind()) : std::vector<RecordError>{};
    std::vector<RecordId> asked;
    for (const auto& id : m_ids) {
        const bool faulted = std::any_of(planned.begin(), planned.end(), [&](const auto& e) { return e.id == id; });
        if (!faulted)
            asked.push_back(id);
    }
    auto fetched = backend.fetchRecords(asked, desiredKeys);
    std::map<RecordId, Record> records;
    std::vector<RecordError> errors;
    std::size_t next = 0;
    for (const auto& id : m_ids) {
        if (isCancelled()) {
            CloudError cancelled = CloudError::make(CloudErrorCode::operationCancelled);
            if (onCompleted)
                onCompleted(std::move(records), cancelled);
            return;
        }
        CloudResult<Record> result = cloudFail(CloudError::make(CloudErrorCode::internalError));
        if (auto found = std::find_if(planned.begin(), planned.end(), [&](const auto& e) { return e.id == id; });
            found != planned.end())
            result = cloudFail(CloudError::of(*found));
        else
            result = std::move(fetched[next++]);
        if (result)
            records.insert_or_assign(id, *result);
        else
            errors.push_back({id, result.error().code, result.error().userInfo});
        if (onRecordFetched)
            onRecordFetched(id, std::move(result));
    }
    std::optional<CloudError> error;
    if (!errors.empty()) {
        error = CloudError::make(CloudErrorCode::partialFailure);
        error->partialErrors = std::move(errors);
    }
    if (onCompleted)
        onCompleted(std::move(records), std::move(error));
}

void FetchRecordsOperation::finish(const CloudError& error) {
    if (onCompleted)
        onCompleted({}, error);
}

} // namespace tarvel::cloud
