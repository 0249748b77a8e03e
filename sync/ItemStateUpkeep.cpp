#include "sync/ItemStateUpkeep.h"

#include <mutex>
#include <unordered_map>

#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/SavedSearch.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"

namespace tarvel::itemstate {
namespace {

struct Overrides {
    std::mutex lock;
    std::unordered_map<std::string, std::int64_t> pendingUnread;  // lock
    std::unordered_map<std::string, std::int64_t> pendingStarred; // lock
    std::unordered_map<std::string, std::int64_t> shownUnread;    // lock
    std::unordered_map<std::string, std::int64_t> shownStarred;   // lock
};

Overrides& overrides() {
    static Overrides table;
    return table;
}

std::optional<std::int64_t> lookUp(std::unordered_map<std::string, std::int64_t>& map, std::string_view id) {
    std::lock_guard guard(overrides().lock);
    auto found = map.find(std::string(id));
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

template <typename SetCount> void adjust(Item& item, std::int64_t delta, SetCount setRow) {
    auto database = Store::realm();
    auto move = [&](const std::string& id) {
        if (auto stream = database->object<Stream>(id))
            setRow(*stream, delta);
    };
    if (auto feed = item.feed()) {
        move(feed->id());
        for (const auto& folder : feed->folders())
            move(folder->id());
    }
    for (const auto& tag : item.tags())
        move(tag->id());
    for (const auto& search : item.savedSearches())
        move(search->id());
}

} // namespace

std::shared_ptr<Item> object(const std::shared_ptr<User>& user, const std::shared_ptr<Feed>& feed,
                             std::string_view extId, bool includeDeleted) {
    const auto id = user->id() + "/" + std::string(extId);
    if (auto item = Store::realm()->object<Item>(id)) {
        if (item->deleted()) {
            if (!includeDeleted)
                return nullptr;
            item->setUnread(0);
            item->setStarred(0);
            clear(id);
            item->setDeleted(false);
        }
        if (!item->user())
            item->setUser(user);
        if (!item->feed() && feed)
            item->setFeed(feed);
        return item;
    }
    if (!feed || !includeDeleted)
        return nullptr;
    auto item = std::make_shared<Item>();
    item->setUser(user);
    item->setFeed(feed);
    item->setExtId(extId);
    item->setId(id);
    return item;
}

void adjustUnreadCounts(Item& item, std::int64_t delta) {
    adjust(item, delta, [](Stream& stream, std::int64_t by) { stream.setUnreadCount(stream.unreadCount() + by); });
}

void adjustStarredCounts(Item& item, std::int64_t delta) {
    adjust(item, delta, [](Stream& stream, std::int64_t by) { stream.setStarredCount(stream.starredCount() + by); });
}

void setUnread(Item& item, std::int64_t value, std::optional<double> published, bool force) {
    const auto id = item.id();
    if (!force && pendingUnread(id))
        return;
    const bool changes = (value == 1) != (item.unread() == 1);
    if (!force && !changes) {
        if (published)
            item.setPublishedDate(*published);
        return;
    }
    if (changes) {
        const std::int64_t delta = value == 1 ? 1 : -1;
        adjustUnreadCounts(item, delta);
        if (auto user = item.user())
            user->setUnreadCount(user->unreadCount() + delta);
    }
    recordUnread(id, value);
    item.setUnread(value);
    if (published)
        item.setPublishedDate(*published);
}

void setStarred(Item& item, std::int64_t value, bool force, double time) {
    const auto id = item.id();
    if (!force && pendingStarred(id))
        return;
    auto setDate = [&] {
        if (value == 1)
            item.setStarredDate(time);
        else if (value == 0)
            item.setStarredDate(0);
    };
    const bool changes = (value == 1) != (item.starred() == 1);
    if (!force && !changes) {
        setDate();
        return;
    }
    if (changes) {
        const std::int64_t delta = value == 1 ? 1 : -1;
        adjustStarredCounts(item, delta);
        if (auto user = item.user())
            user->setStarredCount(user->starredCount() + delta);
    }
    recordStarred(id, value);
    item.setStarred(value);
    setDate();
}

void markDeleted(Item& item) {
    item.setDeleted(true);
    setUnread(item, 0, std::nullopt, true);
    setStarred(item, 0, true, 0);
    clear(item.id());
}

std::optional<std::int64_t> pendingUnread(std::string_view itemId) {
    return lookUp(overrides().pendingUnread, itemId);
}

std::optional<std::int64_t> pendingStarred(std::string_view itemId) {
    return lookUp(overrides().pendingStarred, itemId);
}

void recordUnread(std::string_view itemId, std::int64_t value) {
    auto& table = overrides();
    std::lock_guard guard(table.lock);
    table.pendingUnread[std::string(itemId)] = value;
    table.shownUnread[std::string(itemId)] = value;
}

void recordStarred(std::string_view itemId, std::int64_t value) {
    auto& table = overrides();
    std::lock_guard guard(table.lock);
    table.pendingStarred[std::string(itemId)] = value;
    table.shownStarred[std::string(itemId)] = value;
}

void clearPending(std::string_view itemIdPrefix) {
    auto& table = overrides();
    std::lock_guard guard(table.lock);
    for (auto* map : {&table.pendingUnread, &table.pendingStarred}) {
        std::erase_if(*map, [&](const auto& entry) { return std::string_view(entry.first).starts_with(itemIdPrefix); });
    }
}

void clear(std::string_view itemId) {
    auto& table = overrides();
    std::lock_guard guard(table.lock);
    const std::string key(itemId);
    table.pendingUnread.erase(key);
    table.pendingStarred.erase(key);
    table.shownUnread.erase(key);
    table.shownStarred.erase(key);
}

std::int64_t tempGeneration() {
    auto stored = platform::UserDefaults::standard()->integer("item.temp");
    return stored > 2 ? stored : 2;
}

} // namespace tarvel::itemstate
