/*
 * Holds one process-wide callback that articleTextStored calls directly, on the caller's thread.
 */
#include "services/common/ArticleTextObserver.h"

#include <utility>

namespace tarvel::services {
namespace {

ArticleTextObserver& observer() {
    // Allocated once and never destroyed, so static destruction cannot invalidate it.
    static auto* held = new ArticleTextObserver;
    return *held;
}

} // namespace

void setArticleTextObserver(ArticleTextObserver newObserver) {
    observer() = std::move(newObserver);
}

void articleTextStored(const Item& item) {
    if (const auto& notify = observer())
        notify(item);
}

} // namespace tarvel::services
