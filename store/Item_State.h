#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/support/Monitor.h"
#include "store/Item.h"

namespace tarvel {

// Posted after a recorded change when the recorder asks for it, on the recorder's thread, with a
// std::vector<std::string> holding the changed item ids as object.
inline constexpr std::string_view kItemStateDidChangeNotification = "Item.State.didChangeNotification";

// The process's overrides of articles' read and starred values, by item id. A pending value is a local change the
// account has not yet sent in a successful edit phase, so server state must not overwrite it; a shown value is the
// last value recorded in this process, which the interface draws until the database and the lists catch up.
// Nothing is persisted. Thread: any; every operation holds lock() for its whole duration and posts after leaving it.
class Item::State final {
public:
    State() = delete;

    // Guards the four tables; an observer's lock may be taken inside it, never the other way round.
    static const LockObject& lock();

    // Record a value as pending and shown, then post the notification when asked to.
    static void noteUnread(const Item& item, std::int64_t value, bool post);
    static void noteStarred(const Item& item, std::int64_t value, bool post);
    static void setUnread(std::string_view itemId, std::int64_t value);
    static void setStarred(std::string_view itemId, std::int64_t value);
    static void postDidChange(std::vector<std::string> itemIds);

    static std::optional<std::int64_t> pendingUnread(std::string_view forId);
    static std::optional<std::int64_t> pendingStarred(std::string_view forId);
    static std::optional<std::int64_t> shownUnread(std::string_view forId);
    static std::optional<std::int64_t> shownStarred(std::string_view forId);
    // What the interface shows: the pending value, else the shown one, else the stored one.
    static std::int64_t isUnread(const Item& item);
    static std::int64_t isStarred(const Item& item);

    // 0 as pending and shown for each id; posts nothing.
    static void markRead(const std::vector<std::string>& ids);
    static void clear(std::string_view forId); // every table forgets the item
    // The shown read values of these items that still say `unread`: the store has committed that value and the
    // lists have read it, so the stored value says the same and the table need not keep one entry per article.
    // With `pendingToo`, for an account without a server to protect them from, the pending values that say it too.
    static void forgetCommittedUnread(const std::vector<std::string>& ids, std::int64_t unread, bool pendingToo);

    // Marks the start of an account's edit phase: the next clearPrefix() of the account drops only the pending
    // values recorded before it, so a change made while the phase sends keeps its protection until the next one.
    static void beginEditPhase(std::string_view accountId);
    // Drops the pending values of the account's items (ids starting with the account id and "/"), those recorded
    // before its edit phase began when one was marked; the shown values stay.
    static void clearPrefix(std::string_view accountId);

    static void discardForTesting(); // every table and mark, as a new process starts
};

} // namespace tarvel
