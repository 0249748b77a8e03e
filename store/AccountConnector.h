#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {

namespace platform {
class Database;
} // namespace platform

class Item;
class User;

// What the store's article changes ask of an account's connector, which belongs to the sync engine above the store:
// queue the user's edits, send them, recount after a bulk change. The sync engine installs the lookup at launch (its
// registry answers through it); until then no account has one, and the store changes only itself. Thread: the
// writer, inside the write transaction of the change, except where marked.
class AccountConnector {
public:
    virtual ~AccountConnector() = default;

    // The value is the one stored: 1 unread (starred), anything else read (not starred), a marker included.
    virtual void recordUnreadEdit(Item& item, std::int64_t unread, platform::Database& database) = 0;
    virtual void recordStarredEdit(Item& item, std::int64_t starred, platform::Database& database) = 0;
    // The items in list order, with the sidebar row id of the list that was marked, if any.
    virtual void recordReadEdits(const std::vector<std::shared_ptr<Item>>& items,
                                 const std::optional<std::string>& streamId, platform::Database& database) = 0;
    virtual void startEditSync() = 0; // any thread: sends the recorded edits, fetches nothing
    // Sets every unread count of the account from its articles; in a write block of its own on the writer.
    virtual void updateUnreadCounts(platform::Database& database) = 0;

    using Lookup = std::function<std::shared_ptr<AccountConnector>(const User& user)>;
    static void install(Lookup lookup); // any thread
    // The account's connector, none before a lookup is installed. Thread: the thread of the account's connection.
    static std::shared_ptr<AccountConnector> forUser(const User& user);
};

} // namespace tarvel
