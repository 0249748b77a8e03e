/*
 * Keeps one settings dictionary per account, cached by account id and saved whole in the
 * platform's user defaults under that id. The first forUser() for an account loads the stored
 * dictionary, adds the defaults of its service, saves, and announces them after the cache lock is
 * released. Writes pass through setForRawKey(), which sends a change made on an uncached instance
 * to the cached one or to the stored dictionary. Where both locks are held here, the cache lock is
 * taken before the instance's own. Version numbers keep an older copy from overwriting a newer one
 * in storage.
 */
#include "store/User_Defaults.h"

#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/foundation/UserDefaults.h"
#include "platform/support/Check.h"
#include "store/Service.h"
#include "store/User.h"

namespace tarvel {
namespace {

using platform::NotificationCenter;
using platform::PropertyValue;
using Key = User::Defaults::Key;

// Indexed by the numeric value of Key, so the rows must stand in the order of its enumerators.
// These strings are also the keys in the saved dictionaries: renaming one leaves values stored
// under the old name unread.
constexpr std::string_view kRawValues[] = {
    "sharing-only",
    "syncing.interval",
    "syncing.on-wake",
    "syncing.max-archive",
    "syncing.skip-server-refresh",
    "image-caching.unread",
    "image-caching.starred",
    "icon.badge",
    "reading.mark",
    "reading.on-scroll",
    "subscriptions.sort",
    "syncing.force-full",
    "list.tags-in-starred",
};
// Catches a missing or extra row as long as listTagsInStarred is the last enumerator. It does not
// notice two rows that changed places.
static_assert(std::size(kRawValues) == static_cast<std::size_t>(Key::listTagsInStarred) + 1);

constexpr std::string_view kNotificationPrefix = "User.Defaults.DidChangeNotification.";

// Keeps everything: what a missing archive length means when no default was registered for it.
constexpr std::int64_t kKeepEverything = -1;

// One default of a service's settings class: written when the key holds no value. The Feedly class instead moves a
// stored interval of 5 minutes, which its settings page does not offer, to 15, at every first load.
struct Step {
    Key key;
    PropertyValue value;
    // When set, an absent value is left absent; only a stored 5 is replaced.
    bool replacesFiveMinutes = false;
};
using Steps = std::vector<Step>;

// The settings classes by name ("Settings" followed by the service id), each with its defaults in order. A fixed
// table: a service id read from data only ever selects one of these rows.
const std::map<std::string, const Steps*, std::less<>>& settingsClasses() {
    // The rows are static because the map holds pointers to them for the rest of the run.
    static const Steps feeds{{Key::syncingMaxArchive, 30}, {Key::iconBadge, true}, {Key::sortSubscriptions, 2}};
    static const Steps feedly{{Key::syncingMaxArchive, 30},
                              {Key::iconBadge, true},
                              {Key::syncingInterval, 15, true},
                              {Key::sortSubscriptions, 2}};
    static const Steps readLater{{Key::readingMark, 1}, {Key::syncingInterval, 0}, {Key::syncingMaxArchive, -1}};
    // An empty list registers nothing, and integer() then falls through to kKeepEverything for the
    // archive length.
    static const Steps none;
    static const std::map<std::string, const Steps*, std::less<>> classes{
        {"SettingsReaderAPI", &feeds},    {"SettingsReader", &feeds},         {"SettingsFreshRSS", &feeds},
        {"SettingsInoreader", &feeds},    {"SettingsTheOldReader", &feeds},   {"SettingsFeedHQ", &feeds},
        {"SettingsBazQuxReader", &feeds}, {"SettingsFeedWrangler", &feeds},   {"SettingsFeedbin", &feeds},
        {"SettingsFever", &feeds},        {"SettingsCloud", &feeds},          {"SettingsNewsBlur", &feeds},
        {"SettingsLocal", &feeds},        {"SettingsFeedly", &feedly},        {"SettingsReadLater", &readLater},
        {"SettingsPocket", &readLater},   {"SettingsInstapaper", &readLater}, {"SettingsTwitter", &none},
        {"SettingsReddit", &none},
    };
    return classes;
}

const Steps* stepsFor(const std::optional<std::string>& serviceId) {
    if (!serviceId)
        return nullptr;
    const auto& classes = settingsClasses();
    // The id "Feedly" selects "SettingsFeedly". The match is exact, including case, and an id
    // without a row yields null, which callers treat as having no defaults.
    auto found = classes.find("Settings" + *serviceId);
    return found == classes.end() ? nullptr : found->second;
}

// Settings values are property-list numbers: a boolean reads as 0 or 1, and 0 or 1 read as a boolean.
std::optional<bool> asBool(const PropertyValue& value) {
    if (auto flag = value.boolValue())
        return flag;
    // Any other number is no boolean: a stored 2 counts as no value, so boolValue() falls back to
    // its default.
    if (auto number = value.integerValue(); number && (*number == 0 || *number == 1))
        return *number == 1;
    return std::nullopt;
}

std::optional<std::int64_t> asInteger(const PropertyValue& value) {
    if (auto number = value.integerValue())
        return number;
    if (auto flag = value.boolValue())
        return *flag ? 1 : 0;
    // Only whole doubles convert: 15.0 gives 15, 1.5 gives nothing. The upper bound is exclusive
    // because 2^63 is a valid double but one more than the largest int64. NaN fails the first
    // comparison and infinity the range check.
    if (auto number = value.doubleValue();
        number && std::trunc(*number) == *number && *number >= -0x1p63 && *number < 0x1p63)
        return static_cast<std::int64_t>(*number);
    return std::nullopt;
}

using Cache = std::unordered_map<std::string, std::shared_ptr<User::Defaults>>;

Cache& cache() {
    static Cache entries; // User::Defaults::lock()
    // The returned reference may be used only while the lock stays held, so callers do all their
    // work on the map inside one synchronized block.
    TARVEL_CHECK(User::Defaults::lock().isHeldByCurrentThread());
    return entries;
}

std::mutex s_lookupLock;
User::Defaults::AccountLookup s_lookup; // s_lookupLock

std::optional<User::Defaults::Account> lookUpAccount(std::string_view userId) {
    User::Defaults::AccountLookup lookup;
    {
        std::lock_guard guard(s_lookupLock);
        // Copied so that the callback runs without s_lookupLock. The mutex is not recursive, and a
        // callback that reached setAccountLookup() or another lookup would otherwise deadlock.
        lookup = s_lookup;
    }
    if (!lookup)
        return std::nullopt;
    return lookup(userId);
}

} // namespace

std::string_view User::Defaults::rawValue(Key key) {
    return kRawValues[static_cast<std::size_t>(key)];
}

void User::Defaults::setAccountLookup(AccountLookup lookup) {
    std::lock_guard guard(s_lookupLock);
    s_lookup = std::move(lookup);
}

const LockObject& User::Defaults::lock() {
    static const LockObject lockObject;
    return lockObject;
}

User::Defaults::Defaults(std::string userId, std::optional<std::string> serviceId)
    : m_userId(std::move(userId)), m_serviceId(std::move(serviceId)) {
}

std::shared_ptr<User::Defaults> User::Defaults::loaded(std::string userId, std::optional<std::string> serviceId) {
    auto defaults = std::make_shared<User::Defaults>(std::move(userId), std::move(serviceId));
    // With nothing stored under the id the dictionary stays empty. No defaults are registered here
    // and the instance is not cached; that is up to lookupOrCreate().
    if (auto stored = platform::UserDefaults::standard()->dictionary(defaults->m_userId))
        defaults->m_data = std::move(*stored);
    return defaults;
}

std::shared_ptr<User::Defaults> User::Defaults::forUser(const User& user) {
    auto service = user.service();
    return forUser(Account{user.id(), service ? std::optional<std::string>(service->id()) : std::nullopt});
}

std::shared_ptr<User::Defaults> User::Defaults::forUser(const Account& user) {
    std::vector<Key> registered;
    // The list is filled only by the call that creates the entry, so finding a cached instance
    // announces nothing.
    auto defaults = synchronized(lock(), [&] { return lookupOrCreate(user, registered); });
    // Announced only now: an observer that loads another account's settings must not find the cache lock held.
    for (auto key : registered)
        defaults->post(key);
    return defaults;
}

// Call with lock() held. The service id counts only when the entry is created: a cached instance
// is returned whatever service is passed now.
std::shared_ptr<User::Defaults> User::Defaults::lookupOrCreate(const Account& user, std::vector<Key>& registered) {
    auto& entries = cache();
    if (auto found = entries.find(user.id); found != entries.end())
        return found->second;
    auto defaults = loaded(user.id, user.serviceId);
    entries.emplace(user.id, defaults); // before the registration, so that lookups made during it find this one
    const Steps* steps = stepsFor(user.serviceId);
    if (!steps)
        return defaults;
    synchronized(*defaults, [&] {
        for (const auto& step : *steps) {
            auto raw = rawValue(step.key);
            auto found = defaults->m_data.find(raw);
            // For a Feedly account with nothing stored, this writes 30, true and 2 and leaves the
            // interval absent. A stored interval of 5 becomes 15, while 10 stays.
            bool write = step.replacesFiveMinutes ? found != defaults->m_data.end() && asInteger(found->second) == 5
                                                  : found == defaults->m_data.end();
            if (!write)
                continue;
            // Uses store() and not set(), which would save once per key and post while the cache
            // lock is held.
            defaults->store(step.value, raw);
            registered.push_back(step.key);
        }
    });
    // One save covers all the steps, and a load that changed nothing writes nothing.
    if (!registered.empty())
        defaults->save();
    return defaults;
}

std::shared_ptr<User::Defaults> User::Defaults::forUserId(std::string_view userId) {
    if (auto account = lookUpAccount(userId))
        return forUser(*account);
    // An unknown account still gets an instance, holding what is stored under the id but outside
    // the cache. current() returns null in that case.
    return loaded(std::string(userId), std::nullopt);
}

std::shared_ptr<User::Defaults> User::Defaults::current(const std::optional<std::string>& currentUserId) {
    if (!currentUserId)
        return nullptr;
    // A cached account is answered without calling the account lookup, and the lookup itself runs
    // outside the cache lock.
    auto cached = synchronized(lock(), [&]() -> std::shared_ptr<User::Defaults> {
        auto& entries = cache();
        auto found = entries.find(*currentUserId);
        return found == entries.end() ? nullptr : found->second;
    });
    if (cached)
        return cached;
    auto account = lookUpAccount(*currentUserId);
    // Another thread may have created the entry since the check above; forUser() looks again under
    // the lock, so both get the same instance.
    return account ? forUser(*account) : nullptr;
}

bool User::Defaults::boolValue(Key key, std::optional<bool> defaultValue) {
    auto stored = synchronized(*this, [&]() -> std::optional<bool> {
        auto found = m_data.find(rawValue(key));
        return found == m_data.end() ? std::nullopt : asBool(found->second);
    });
    // Passing a default makes this read a write: the default is stored and announced when the
    // value is absent or does not convert. Without one, the result is false and nothing is stored.
    if (!stored && defaultValue) {
        set(*defaultValue, key);
        return *defaultValue;
    }
    return stored.value_or(false);
}

std::int64_t User::Defaults::integer(Key key, std::optional<std::int64_t> defaultValue) {
    auto stored = synchronized(*this, [&]() -> std::optional<std::int64_t> {
        auto found = m_data.find(rawValue(key));
        return found == m_data.end() ? std::nullopt : asInteger(found->second);
    });
    if (stored)
        return *stored;
    if (defaultValue) {
        set(*defaultValue, key);
        return *defaultValue;
    }
    // Reached when nothing usable is stored and no default was passed. With service id "Feedbin"
    // the result is 30, with "Twitter" or no service it is -1; neither is stored.
    if (key == Key::syncingMaxArchive) {
        if (const Steps* steps = stepsFor(m_serviceId)) {
            for (const auto& step : *steps) {
                if (step.key == key)
                    return *step.value.integerValue();
            }
        }
        return kKeepEverything;
    }
    return 0;
}

bool User::Defaults::hasValue(Key key) const {
    // Tests presence only, so a value that boolValue() or integer() cannot convert still counts.
    return synchronized(*this, [&] { return m_data.contains(rawValue(key)); });
}

std::optional<PropertyValue> User::Defaults::value(std::string_view rawKey) const {
    return synchronized(*this, [&]() -> std::optional<PropertyValue> {
        auto found = m_data.find(rawKey);
        return found == m_data.end() ? std::nullopt : std::optional<PropertyValue>(found->second);
    });
}

// Passing no value removes the key. The post follows the write, so observers can read the new
// state, and it happens even when the value did not change. setForRawKey() alone announces
// nothing.
void User::Defaults::set(std::optional<PropertyValue> value, Key key) {
    setForRawKey(std::move(value), rawValue(key));
    post(key);
}

void User::Defaults::setForRawKey(std::optional<PropertyValue> value, std::string_view rawKey) {
    // An instance outside the cache (made before its account was stored, say) holds a dictionary that may be
    // stale: saving it whole would undo the cached instance's changes and the registered defaults. Its change goes
    // to the cached instance when there is one, else onto the stored dictionary read afresh.
    std::shared_ptr<Defaults> cached;
    const bool handled = synchronized(lock(), [&] {
        const auto& entries = cache();
        const auto found = entries.find(m_userId);
        // The cached instance itself leaves here and does its write below, after the cache lock is
        // released.
        if (found != entries.end() && found->second.get() == this)
            return false;
        // The uncached instance takes the change too, so its own later reads agree with what it
        // was told to set.
        synchronized(*this, [&] { store(value, rawKey); });
        if (found != entries.end()) {
            cached = found->second;
            return true;
        }
        // Read, changed and written under the cache lock, so two such instances never lose each other's keys.
        auto stored = platform::UserDefaults::standard()->dictionary(m_userId).value_or(PropertyValue::Dictionary{});
        if (value)
            stored.insert_or_assign(std::string(rawKey), *value);
        else
            stored.erase(std::string(rawKey));
        platform::UserDefaults::standard()->set(PropertyValue(std::move(stored)), m_userId);
        return true;
    });
    // Forwarded outside the cache lock. The call on the cached instance normally takes the other
    // branch and saves its full dictionary.
    if (cached)
        cached->setForRawKey(std::move(value), rawKey);
    if (handled)
        return;
    // The change and the snapshot share one hold of the lock, so the version belongs to exactly
    // this content.
    auto [copy, version] = synchronized(*this, [&] {
        store(value, rawKey);
        return std::make_pair(m_data, m_version);
    });
    saveCopy(std::move(copy), version);
}

void User::Defaults::store(const std::optional<PropertyValue>& value, std::string_view rawKey) {
    TARVEL_CHECK(isHeldByCurrentThread());
    if (value)
        m_data.insert_or_assign(std::string(rawKey), *value);
    else if (auto found = m_data.find(rawKey); found != m_data.end())
        m_data.erase(found);
    // Counts even the removal of an absent key; a version only has to grow, not to mark a
    // difference.
    ++m_version;
}

// The caller must keep the lock for as long as it uses the reference, and call save() afterwards
// to have its changes written.
PropertyValue::Dictionary& User::Defaults::data() {
    TARVEL_CHECK(isHeldByCurrentThread());
    ++m_version; // the caller may change it
    return m_data;
}

void User::Defaults::save() {
    // Takes a new version so that the copy is written even if the current one was saved already,
    // for instance before the caller finished changing data().
    auto [copy, version] = synchronized(*this, [&] { return std::make_pair(m_data, ++m_version); });
    saveCopy(std::move(copy), version);
}

void User::Defaults::saveCopy(PropertyValue::Dictionary copy, std::uint64_t version) {
    std::lock_guard guard(m_saveLock);
    // Two threads may reach this in either order; a copy older than the one on disk would undo a change.
    if (version <= m_savedVersion)
        return;
    platform::UserDefaults::standard()->set(PropertyValue(std::move(copy)), m_userId);
    m_savedVersion = version;
}

std::string User::Defaults::notificationName(std::string_view userId, Key key) {
    std::string name(kNotificationPrefix);
    // Account "Feedbin/42" and iconBadge give
    // "User.Defaults.DidChangeNotification.Feedbin/42.icon.badge"; the global name leaves out the
    // id and its dot.
    name.append(userId).append(".").append(rawValue(key));
    return name;
}

std::string User::Defaults::globalNotificationName(Key key) {
    return std::string(kNotificationPrefix).append(rawValue(key));
}

void User::Defaults::post(Key key) const {
    auto& center = NotificationCenter::defaultCenter();
    center.post(notificationName(m_userId, key));
    center.post(globalNotificationName(key));
}

NotificationCenter::Observation User::Defaults::addObserver(Key key, NotificationCenter::Handler handler) {
    // Matched by account id and not by instance, so a change made through another instance of the
    // same account is reported as well.
    return NotificationCenter::defaultCenter().addObserver(notificationName(m_userId, key), std::move(handler));
}

NotificationCenter::Observation User::Defaults::addGlobalObserver(Key key, NotificationCenter::Handler handler) {
    return NotificationCenter::defaultCenter().addObserver(globalNotificationName(key), std::move(handler));
}

void User::Defaults::discardCacheForTesting() {
    // Instances still held elsewhere live on as uncached ones, and their writes then go through
    // the stored dictionary.
    synchronized(lock(), [] { cache().clear(); });
}

} // namespace tarvel
