#include "appcore/ListGlobals.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace tarvel::lists {
namespace {

std::mutex s_lock;
std::optional<std::string> s_selectedItemId; // s_lock
std::atomic<bool> s_itemsGroupedByFeed = false;

} // namespace

std::optional<std::string> ListGlobals::selectedItemId() {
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
    s_itemsGroupedByFeed = grouped;
}

} // namespace tarvel::lists
