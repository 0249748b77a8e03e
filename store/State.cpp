/*
 * Keeps the current filter and article id in two atomics in front of the standard settings. A read
 * that finds its atomic not loaded fetches the stored value and publishes it by compare-exchange,
 * so a save landing in between is kept. A save updates both the atomic and the settings.
 */
#include "store/State.h"

#include <atomic>
#include <memory>
#include <string_view>

#include "platform/foundation/UserDefaults.h"
#include "store/Settings.h"

namespace tarvel {
namespace {

constexpr std::string_view kStateItemKey = "app.state.item";
// No filter may use -1: stateFilter() would take it for a value still to be loaded.
constexpr std::int64_t kNotLoaded = -1;

platform::UserDefaults& standard() {
    return *platform::UserDefaults::standard();
}

std::atomic<std::int64_t> s_filter = kNotLoaded;

// Absent pointer: not loaded yet; a pointer to an absent id: loaded, no current article.
using ItemId = std::optional<std::string>;
std::atomic<std::shared_ptr<const ItemId>> s_itemId;

std::int64_t filterFromSettings() {
    auto stored = standard().integer(Settings::rawValue(Settings::Key::filter));
    return stored == 0 ? kFilterAll : stored;
}

} // namespace

std::int64_t stateFilter() {
    auto filter = s_filter.load();
    if (filter != kNotLoaded)
        return filter;
    // Two first readers both load the same stored value; whichever stores first wins, unless a save came between.
    std::int64_t expected = kNotLoaded;
    s_filter.compare_exchange_strong(expected, filterFromSettings());
    return s_filter.load();
}

void saveStateFilter(std::int64_t filter) {
    s_filter.store(filter);
    standard().set(filter, Settings::rawValue(Settings::Key::filter));
}

std::optional<std::string> stateItemId() {
    auto itemId = s_itemId.load();
    if (itemId)
        return *itemId;
    std::shared_ptr<const ItemId> expected;
    s_itemId.compare_exchange_strong(expected, std::make_shared<const ItemId>(standard().string(kStateItemKey)));
    return *s_itemId.load();
}

void saveStateItemId(std::optional<std::string> itemId) {
    if (itemId)
        standard().set(*itemId, kStateItemKey);
    else
        standard().removeObject(kStateItemKey);
    // Comes last because it moves the id out, and the settings write above still needs its text.
    s_itemId.store(std::make_shared<const ItemId>(std::move(itemId)));
}

// The order is read from the settings at each call, not cached. With filter 2, a stored order of 1
// gives true and 0 gives false.
bool listsOldestFirst() {
    return stateFilter() == kFilterUnread &&
           standard().integer(Settings::rawValue(Settings::Key::unreadItemOrder)) >= 1;
}

void discardStateForTesting() {
    s_filter.store(kNotLoaded);
    s_itemId.store(nullptr);
}

} // namespace tarvel
