#include "store/Item_State.h"

#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/foundation/NotificationCenter.h"
#include "platform/text/StringHash.h"

namespace tarvel {
namespace {

struct Pending {
    std::int64_t value = 0;
    std::uint64_t recorded = 0; // the sequence number of the recording
};

// Searched by the item id's view, so that a lookup builds no string.
template <typename Value> using ById = std::unordered_map<std::string, Value, platform::StringHash, std::equal_to<>>;

struct Tables {
    LockObject lock;
    ById<Pending> pendingUnread;                                     // lock
    ById<Pending> pendingStarred;                                    // lock
    ById<std::int64_t> shownUnread;                                  // lock
    ById<std::int64_t> shownStarred;                                 // lock
    std::unordered_map<std::string, std::uint64_t> editPhaseStarted; // lock; account id to sequence number
    std::uint64_t sequence = 0;                                      // lock
};

Tables& tables() {
    static Tables* const s = new Tables; // never destroyed: writers may record while the process exits
    return *s;
}

template <typename Value> std::optional<Value> lookUp(const ById<Value>& table, std::string_view id) {
    if (table.empty())
        return std::nullopt;
    auto found = table.find(id);
    if (found == table.end())
        return std::nullopt;
    return found->second;
}

void record(ById<Pending>& pending, ById<std::int64_t>& shown, std::string_view itemId, std::int64_t value) {
    auto& t = tables();
    std::string key(itemId);
    pending[key] = Pending{value, ++t.sequence};
    shown[std::move(key)] = value;
}

std::int64_t shownValue(const ById<Pending>& pending, const ById<std::int64_t>& shown, std::string_view itemId,
                        std::int64_t stored) {
    if (auto value = lookUp(pending, itemId))
        return value->value;
    return lookUp(shown, itemId).value_or(stored);
}

} // namespace

const LockObject& Item::State::lock() {
    return tables().lock;
}

void Item::State::noteUnread(const Item& item, std::int64_t value, bool post) {
    auto id = item.id();
    setUnread(id, value);
    if (post)
        postDidChange({std::move(id)});
}

void Item::State::noteStarred(const Item& item, std::int64_t value, bool post) {
    auto id = item.id();
    setStarred(id, value);
    if (post)
        postDidChange({std::move(id)});
}

void Item::State::setUnread(std::string_view itemId, std::int64_t value) {
    auto& t = tables();
    synchronized(t.lock, [&] { record(t.pendingUnread, t.shownUnread, itemId, value); });
}

void Item::State::setStarred(std::string_view itemId, std::int64_t value) {
    auto& t = tables();
    synchronized(t.lock, [&] { record(t.pendingStarred, t.shownStarred, itemId, value); });
}

void Item::State::postDidChange(std::vector<std::string> itemIds) {
    platform::NotificationCenter::defaultCenter().post(
        std::string(kItemStateDidChangeNotification),
        std::make_shared<const std::vector<std::string>>(std::move(itemIds)));
}

std::optional<std::int64_t> Item::State::pendingUnread(std::string_view forId) {
    auto& t = tables();
    return synchronized(t.lock, [&]() -> std::optional<std::int64_t> {
        auto pending = lookUp(t.pendingUnread, forId);
        return pending ? std::optional(pending->value) : std::nullopt;
    });
}

std::optional<std::int64_t> Item::State::pendingStarred(std::string_view forId) {
    auto& t = tables();
    return synchronized(t.lock, [&]() -> std::optional<std::int64_t> {
        auto pending = lookUp(t.pendingStarred, forId);
        return pending ? std::optional(pending->value) : std::nullopt;
    });
}

std::optional<std::int64_t> Item::State::shownUnread(std::string_view forId) {
    auto& t = tables();
    return synchronized(t.lock, [&] { return lookUp(t.shownUnread, forId); });
}

std::optional<std::int64_t> Item::State::shownStarred(std::string_view forId) {
    auto& t = tables();
    return synchronized(t.lock, [&] { return lookUp(t.shownStarred, forId); });
}

std::int64_t Item::State::isUnread(const Item& item) {
    auto& t = tables();
    const auto id = item.id();
    return synchronized(t.lock, [&] { return shownValue(t.pendingUnread, t.shownUnread, id, item.unread()); });
}

std::int64_t Item::State::isStarred(const Item& item) {
    auto& t = tables();
    const auto id = item.id();
    return synchronized(t.lock, [&] { return shownValue(t.pendingStarred, t.shownStarred, id, item.starred()); });
}

void Item::State::markRead(const std::vector<std::string>& ids) {
    auto& t = tables();
    synchronized(t.lock, [&] {
        for (const auto& id : ids)
            record(t.pendingUnread, t.shownUnread, id, 0);
    });
}

void Item::State::clear(std::string_view forId) {
    auto& t = tables();
    const std::string id(forId);
    synchronized(t.lock, [&] {
        t.pendingUnread.erase(id);
        t.shownUnread.erase(id);
        t.pendingStarred.erase(id);
        t.shownStarred.erase(id);
    });
}

void Item::State::forgetCommittedUnread(const std::vector<std::string>& ids, std::int64_t unread, bool pendingToo) {
    auto& t = tables();
    synchronized(t.lock, [&] {
        for (const auto& id : ids) {
            if (auto found = t.shownUnread.find(id); found != t.shownUnread.end() && found->second == unread)
                t.shownUnread.erase(found);
            if (!pendingToo)
                continue;
            if (auto found = t.pendingUnread.find(id); found != t.pendingUnread.end() && found->second.value == unread)
                t.pendingUnread.erase(found);
        }
    });
}

void Item::State::beginEditPhase(std::string_view accountId) {
    auto& t = tables();
    synchronized(t.lock, [&] { t.editPhaseStarted[std::string(accountId)] = t.sequence; });
}

void Item::State::clearPrefix(std::string_view accountId) {
    auto& t = tables();
    // The slash keeps account "X/4" from clearing the items of account "X/42".
    const std::string prefix = std::string(accountId) + "/";
    synchronized(t.lock, [&] {
        auto mark = t.editPhaseStarted.find(std::string(accountId));
        const auto before = mark == t.editPhaseStarted.end() ? t.sequence : mark->second;
        if (mark != t.editPhaseStarted.end())
            t.editPhaseStarted.erase(mark);
        for (auto* table : {&t.pendingUnread, &t.pendingStarred}) {
            for (auto entry = table->begin(); entry != table->end();) {
                if (entry->first.compare(0, prefix.size(), prefix) == 0 && entry->second.recorded <= before)
                    entry = table->erase(entry);
                else
                    ++entry;
            }
        }
    });
}

void Item::State::discardForTesting() {
    auto& t = tables();
    synchronized(t.lock, [&] {
        t.pendingUnread.clear();
        t.pendingStarred.clear();
        t.shownUnread.clear();
        t.shownStarred.clear();
        t.editPhaseStarted.clear();
    });
}

} // namespace tarvel
