/*
 * Keeps two values for the whole process: the selected article id under a mutex, the grouping flag
 * as an atomic.
 */
#include "appcore/ListGlobals.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/foundation/Localization.h"

namespace tarvel::lists {
namespace {

std::mutex s_lock;
std::optional<std::string> s_selectedItemId; // s_lock
std::atomic<bool> s_itemsGroupedByFeed = false;

} // namespace

std::optional<std::string> ListGlobals::selectedItemId() {
    // The lock covers the copy that is returned, so callers hold no reference into the shared
    // text.
    std::lock_guard lock(s_lock);
    return s_selectedItemId;
}

void ListGlobals::setSelectedItemId(std::optional<std::string> itemId) {
    std::lock_guard lock(s_lock);
    s_selectedItemId = std::move(itemId);
}

bool ListGlobals::itemsGroupedByFeed() {
    return s_itemsGroupedByFeed.load();
}

void ListGlobals::setItemsGroupedByFeed(bool grouped) {
    // The exchange yields the old value, so setting true twice announces one change.
    if (s_itemsGroupedByFeed.exchange(grouped) != grouped)
        platform::noteComposedTextsChanged(); // an article row's name starts with its date or its feed
}

} // namespace tarvel::lists
