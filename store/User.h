#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objectdb/Object.h"
#include "store/Counter.h"
#include "store/ObjectDataViews.h"
#include "store/TypedDataValues.h"

namespace tarvel {

class Item;
class ObjectData;
class Service;
class Stream;

// Posted by an account's sync run whenever it starts or stops syncing, with the run as object and the account id (a
// std::string) under "id".
inline constexpr std::string_view kUserSyncStateDidChangeNotification = "User.syncStateDidChangeNotification";
// The name of the account counter's notification.
inline constexpr std::string_view kUserCountsDidChangeNotification = "User.CountsDidChangeNotification";

// One account; every stream, item and pending edit of the account points to it. Its id is the service id and the
// external id joined by "/". Besides the row, the type keeps the newest counts of every account (counter()) and the
// time of each account's last sync, so that what the writer records is seen on every thread before it commits.
// Thread: the thread of its database connection; counter() and lastSyncDate() any.
class User final : public platform::Object, public TypedDataValues<User> {
public:
    class Accounts;
    class Observer;
    struct Backup;
    struct FeedBackup;
    struct ItemBackup;
    struct StreamsBackup;

    // The typed values under keys of `data`; these two names are also the object layer's column accessors.
    using TypedDataValues::integer;
    using TypedDataValues::setInteger;

    class Defaults; // one account's settings, store/User_Defaults.h

    struct Properties {
        static constexpr platform::PropertyName id{"id"};
        static constexpr platform::PropertyName extId{"extId"};
        static constexpr platform::PropertyName username{"username"};
        static constexpr platform::PropertyName service{"service"};
        static constexpr platform::PropertyName title{"title"};
        static constexpr platform::PropertyName lastSync{"lastSync"};
        static constexpr platform::PropertyName unreadCount{"unreadCount"};
        static constexpr platform::PropertyName starredCount{"starredCount"};
        static constexpr platform::PropertyName readLaterCount{"readLaterCount"};
        static constexpr platform::PropertyName deleted{"deleted"};
        static constexpr platform::PropertyName sharingOnly{"sharingOnly"};
        static constexpr platform::PropertyName data{"data"};
        static constexpr platform::PropertyName allStreams{"allStreams"};
    };
    static const platform::ObjectSchema& schema();
    User();
    // A new, unsaved account of the service; the caller adds it in a write transaction.
    User(const std::shared_ptr<Service>& service, std::string_view extId);

    static std::string identifier(std::string_view serviceId, std::string_view extId);
    // Whether the calling thread's database holds the account, so that nobody adds it twice.
    static bool exists(const Service& service, std::string_view extId);
    static Counter& counter(); // the process's one counter of account counts
    // The services whose accounts are read-later lists.
    static const std::vector<std::string>& readLaterServiceIds();

    std::string id() const { return Object::string(Properties::id); }
    void setId(std::string_view value) { Object::setString(Properties::id, value); }
    std::string extId() const { return Object::string(Properties::extId); }
    void setExtId(std::string_view value) { Object::setString(Properties::extId, value); }
    std::string username() const { return Object::string(Properties::username); }
    void setUsername(std::string_view value) { Object::setString(Properties::username, value); }
    std::shared_ptr<Service> service() const;
    void setService(const std::shared_ptr<Service>& value);
    std::string title() const { return Object::string(Properties::title); }
    void setTitle(std::string_view value) { Object::setString(Properties::title, value); }
    std::optional<double> lastSync() const { return Object::optionalReal(Properties::lastSync); }
    void setLastSync(std::optional<double> value) { Object::setOptionalReal(Properties::lastSync, value); }
    std::int64_t unreadCount() const { return Object::integer(Properties::unreadCount); }
    void setUnreadCount(std::int64_t value); // also records it in counter()
    std::int64_t starredCount() const { return Object::integer(Properties::starredCount); }
    void setStarredCount(std::int64_t value); // also records it in counter()
    std::int64_t readLaterCount() const { return Object::integer(Properties::readLaterCount); }
    void setReadLaterCount(std::int64_t value) { Object::setInteger(Properties::readLaterCount, value); }
    bool deleted() const { return Object::boolean(Properties::deleted); }
    void setDeleted(bool value) { Object::setBoolean(Properties::deleted, value); }
    bool sharingOnly() const { return Object::boolean(Properties::sharingOnly); }
    void setSharingOnly(bool value) { Object::setBoolean(Properties::sharingOnly, value); }
    platform::List<ObjectData> data() const;
    platform::Backlinks<Stream> allStreams() const;

    // Stores the time of a completed sync (now when none is given), seen by lastSyncDate() on every thread at once.
    void didSync(std::optional<double> at = std::nullopt);
    std::optional<double> lastSyncDate() const;
    Counter::Counts counts() const; // the counter's entries, the stored counts where it has none
    void primeCounter() const;      // the stored counts into the counter where it has no entry yet
    // The account's live articles in the order the article list shows them.
    platform::Results<Item> sortedItems() const;
    // The rows the sidebar lists: tags for read-later accounts instead of feeds, feeds and folders for the others.
    platform::Results<Stream> listedStreams() const;
    std::string countText() const; // under the current article filter
    // Deletes the account's rows, their objects, its pending edits and its data, then the account, and forgets its
    // counts; its articles were marked deleted before and go with the same purge. Inside the given write transaction.
    void purge(platform::Database& database);
    // Removes an account as the user asks: the account and every article of it marked deleted, and the purge of
    // deleted objects started unless one runs. Inside a write transaction on the writer; the completion (optional)
    // runs on main after one more pass of the writer, or at once on main when there is no such account.
    static void markDeleted(std::string_view id, platform::Database& database, std::function<void()> completion);

    // The data key of the articles marked read while their rows scrolled past and not yet sent to the service.
    static constexpr std::string_view kReadOnScrollKey = "read-on-scroll";
    // Takes the ids under kReadOnScrollKey, empties the list and records the articles still held as read edits of
    // the account's connector; with startSync an edit-only sync sends them. The articles' stored values stay as they
    // are, so one kept in an unread list by its marker stays there. Inside a write transaction on the writer;
    // answers how many articles were recorded.
    std::size_t commitReadOnScroll(platform::Database& database, bool startSync);
};

} // namespace tarvel
