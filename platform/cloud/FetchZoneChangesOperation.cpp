#include "platform/cloud/FetchZoneChangesOperation.h"

#include "platform/cloud/Backend.h"

namespace tarvel::cloud {

void FetchZoneChangesOperation::run(Backend& backend, FaultPlan*) {
    std::optional<ChangeToken> since = m_previous;
    for (;;) {
        auto page = backend.fetchChanges(m_zone, since, desiredKeys, pageSize);
        if (!page) {
            if (onZoneCompleted)
                onZoneCompleted(m_zone, std::nullopt, page.error());
            finish(page.error());
            return;
        }
        for (const auto& change : page->changes) {
            if (isCancelled()) {
                // What was delivered past the last token is delivered again from that token.
                finish(CloudError::make(CloudErrorCode::operationCancelled));
                return;
            }
            if (const auto* record = std::get_if<Record>(&change)) {
                if (onRecordChanged)
                    onRecordChanged(*record);
            } else if (onRecordDeleted)
                onRecordDeleted(std::get<RecordId>(change));
        }
        if (onTokenUpdated)
            onTokenUpdated(m_zone, page->token);
        since = page->token;
        if (!page->moreComing)
            break;
    }
    if (onZoneCompleted)
        onZoneCompleted(m_zone, since, std::nullopt);
    if (onCompleted)
        onCompleted(std::nullopt);
}

void FetchZoneChangesOperation::finish(const CloudError& error) {
    if (onCompleted)
        onCompleted(error);
}

} // namespace tarvel::cloud
