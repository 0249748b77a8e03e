#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/support/Monitor.h"
#include "store/User.h"

namespace tarvel {

// One account's settings: a dictionary kept in memory, saved whole to the standard settings under the account id
// after every change, and announced by two notifications per change. Loaded once per account per process and
// cached by id, so every part of the program shares one dictionary per account; the first load registers the
// defaults of the account's service.
//
// Thread: any. The cache is guarded by lock(); each instance is the monitor of its own dictionary. lock() may be
// held while an instance is locked, never the other way round. Saving and posting happen after both are released,
// so observers may read and write settings from their handlers.
class User::Defaults final : public Monitor {
public:
    enum class Key {
        sharingOnly, // declared only: the account's sharing-only state is a field of the account
        syncingInterval,
        syncingOnWake,
        syncingMaxArchive,
        syncingSkipServerRefresh,
        imageCachingUnread,  // declared only
        imageCachingStarred, // declared only
        iconBadge,
        readingMark,
        readingOnScroll,
        sortSubscriptions,
        forceFullSync,
        listTagsInStarred,
    };
    static std::string_view rawValue(Key key);

    // What a load needs of an account; the account model passes its id and its service's id.
    struct Account {
        std::string id;
        std::optional<std::string> serviceId; // absent for an account without a service
    };
    // How the store finds an account in the database by id, installed once the account model exists. Until then
    // every id reads as unknown.
    using AccountLookup = std::function<std::optional<Account>(std::string_view userId)>;
    static void setAccountLookup(AccountLookup lookup);

    // The cached settings of the account, loaded and given its service's defaults on first use.
    static std::shared_ptr<Defaults> forUser(const User& user); // on the thread of the user's connection
    static std::shared_ptr<Defaults> forUser(const Account& user);
    // Cached settings when the database holds the account; otherwise fresh settings read from the standard settings,
    // neither cached nor given defaults (writes through them are saved and announced all the same).
    static std::shared_ptr<Defaults> forUserId(std::string_view userId);
    // The settings of the account selected in the interface, whose id the caller passes; absent when there is none
    // or the database does not hold it.
    static std::shared_ptr<Defaults> current(const std::optional<std::string>& currentUserId);

    static const LockObject& lock(); // guards the cache

    const std::string& userId() const { return m_userId; }

    // A value of another kind reads as false or 0. With a default, a missing or mistyped value is replaced by the
    // default, which is saved and announced. A missing "syncing.max-archive" reads as the service's registered
    // default, or -1 (keep everything): 0 would purge every read article.
    bool boolValue(Key key, std::optional<bool> defaultValue = std::nullopt);
    std::int64_t integer(Key key, std::optional<std::int64_t> defaultValue = std::nullopt);
    bool hasValue(Key key) const;
    std::optional<platform::PropertyValue> value(std::string_view rawKey) const; // for keys built at run time

    // Stores (or removes, when absent) and saves; even an unchanged value is saved and announced.
    void set(std::optional<platform::PropertyValue> value, Key key);
    // Stores and saves under a key built at run time ("section.collapsed.Feed"); posts nothing.
    void setForRawKey(std::optional<platform::PropertyValue> value, std::string_view rawKey);

    // For changes that must not be announced (settings received from another device): change data() inside
    // synchronized(*this, ...), then save().
    platform::PropertyValue::Dictionary& data();
    void save();

    // "User.Defaults.DidChangeNotification.<account id>.<key>" and "User.Defaults.DidChangeNotification.<key>",
    // posted in that order with no object and no user info.
    static std::string notificationName(std::string_view userId, Key key);
    static std::string globalNotificationName(Key key);
    [[nodiscard]] platform::NotificationCenter::Observation addObserver(Key key,
                                                                        platform::NotificationCenter::Handler handler);
    [[nodiscard]] static platform::NotificationCenter::Observation
    addGlobalObserver(Key key, platform::NotificationCenter::Handler handler);

    // Empties the cache, as a new process would find it.
    static void discardCacheForTesting();

    Defaults(std::string userId, std::optional<std::string> serviceId); // use forUser() or forUserId()

private:
    static std::shared_ptr<Defaults> lookupOrCreate(const Account& user, std::vector<Key>& registered);
    static std::shared_ptr<Defaults> loaded(std::string userId, std::optional<std::string> serviceId);
    void store(const std::optional<platform::PropertyValue>& value, std::string_view rawKey);
    void saveCopy(platform::PropertyValue::Dictionary copy, std::uint64_t version);
    void post(Key key) const;

    const std::string m_userId;
    const std::optional<std::string> m_serviceId;
    platform::PropertyValue::Dictionary m_data; // this monitor
    std::uint64_t m_version = 0;                // this monitor: counts the changes, so saves land in order
    std::mutex m_saveLock;
    std::uint64_t m_savedVersion = 0; // m_saveLock
};

} // namespace tarvel
