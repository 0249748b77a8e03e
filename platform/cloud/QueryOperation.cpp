#include "platform/cloud/QueryOperation.h"

#include "platform/cloud/Backend.h"

namespace tarvel::cloud {

void QueryOperation::run(Backend& backend, FaultPlan*) {
    Query query = m_query;
    query.desiredKeys = desiredKeys;
    auto page = backend.query(m_zone, query, m_cursor, resultsLimit);
    if (!page) {
        finish(page.error());
        return;
    }
    for (const auto& record : page->records) {
        if (isCancelled()) {
            finish(CloudError::make(CloudErrorCode::operationCancelled));
            return;
        }
        if (onRecordFetched)
            onRecordFetched(record);
    }
    if (onCompleted)
        onCompleted(std::move(page->cursor), std::nullopt);
}

void QueryOperation::finish(const CloudError& error) {
    if (onCompleted)
        onCompleted(std::nullopt, error);
}

} // namespace tarvel::cloud
