#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "store/User_Defaults.h"
#include "store/testsupport/SettingsTestHome.h"

namespace tarvel {
namespace {

using platform::NotificationCenter;
using platform::PropertyValue;
using Key = User::Defaults::Key;
using namespace std::chrono_literals;

// Every post of the given names, in the order they arrived.
class Posts final {
public:
    explicit Posts(const std::vector<std::string>& names) {
        for (const auto& name : names)
            m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(name, [this](const auto& notification) {
                std::lock_guard guard(m_lock);
                m_seen.push_back(notification.name);
            }));
    }
    std::vector<std::string> seen() const {
        std::lock_guard guard(m_lock);
        return m_seen;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_seen;
    std::vector<NotificationCenter::Observation> m_tokens;
};

std::vector<std::string> bothNames(const std::string& userId, Key key) {
    return {User::Defaults::notificationName(userId, key), User::Defaults::globalNotificationName(key)};
}

std::optional<PropertyValue::Dictionary> stored(const std::string& userId) {
    return platform::UserDefaults::standard()->dictionary(userId);
}

class UserDefaultsTest : public testing::Test {
protected:
    void SetUp() override {
        test::settingsTestHome();
        User::Defaults::discardCacheForTesting();
        User::Defaults::setAccountLookup(nullptr);
    }
    void TearDown() override { User::Defaults::setAccountLookup(nullptr); }

    // Unique per test, so that tests run in one process do not share stored settings.
    std::string accountId(std::string_view service) const {
        return std::string(service) + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
    }
};

TEST_F(UserDefaultsTest, FeedlyMovesAStoredFiveMinuteIntervalToFifteenOnly) {
    struct Case {
        std::optional<std::int64_t> storedInterval;
        std::optional<std::int64_t> loadedInterval;
        bool announced;
    };
    const Case cases[] = {{5, 15, true}, {30, 30, false}, {std::nullopt, std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedInterval.value_or(-99));
        auto id = accountId("Feedly") + std::to_string(c.storedInterval.value_or(-99));
        PropertyValue::Dictionary values{{"syncing.max-archive", 7}};
        if (c.storedInterval)
            values.emplace("syncing.interval", *c.storedInterval);
        platform::UserDefaults::standard()->set(values, id);
        Posts posts(bothNames(id, Key::syncingInterval));

        auto defaults = User::Defaults::forUser(User::Defaults::Account{id, "Feedly"});

        EXPECT_EQ(defaults->hasValue(Key::syncingInterval), c.loadedInterval.has_value());
        EXPECT_EQ(defaults->integer(Key::syncingInterval), c.loadedInterval.value_or(0));
        EXPECT_EQ(posts.seen(), c.announced ? bothNames(id, Key::syncingInterval) : std::vector<std::string>{});
        auto saved = stored(id);
        ASSERT_TRUE(saved);
        if (c.loadedInterval) {
            EXPECT_EQ(saved->at("syncing.interval"), PropertyValue(*c.loadedInterval));
        }
        EXPECT_EQ(saved->at("syncing.max-archive"), PropertyValue(7)); // a value the user chose is kept
        EXPECT_EQ(saved->at("icon.badge"), PropertyValue(true));
    }
}

TEST_F(UserDefaultsTest, AFirstLoadRegistersTheServiceDefaultsOnceAndAnnouncesEach) {
    auto id = accountId("Pocket");
    std::vector<std::string> names;
    for (auto key : {Key::readingMark, Key::syncingInterval, Key::syncingMaxArchive})
        for (auto& name : bothNames(id, key))
            names.push_back(name);
    Posts posts(names);

    auto defaults = User::Defaults::forUser(User::Defaults::Account{id, "Pocket"});
    EXPECT_EQ(posts.seen(), names); // in registration order, each key's account name first
    EXPECT_EQ(stored(id),
              (PropertyValue::Dictionary{{"reading.mark", 1}, {"syncing.interval", 0}, {"syncing.max-archive", -1}}));

    EXPECT_EQ(User::Defaults::forUser(User::Defaults::Account{id, "Pocket"}), defaults);
    User::Defaults::discardCacheForTesting(); // a relaunch finds the values and writes nothing
    auto relaunched = User::Defaults::forUser(User::Defaults::Account{id, "Pocket"});
    EXPECT_NE(relaunched, defaults);
    EXPECT_EQ(relaunched->integer(Key::readingMark), 1);
    EXPECT_EQ(posts.seen().size(), names.size());
}

TEST_F(UserDefaultsTest, ServicesWithoutASettingsClassRegisterNothing) {
    for (std::optional<std::string> service :
         {std::optional<std::string>("Twitter"), std::optional<std::string>("Nope"), std::optional<std::string>(),
          std::optional<std::string>("../Local")}) {
        SCOPED_TRACE(service.value_or("no service"));
        auto id = accountId("S") + service.value_or("none");
        auto defaults = User::Defaults::forUser(User::Defaults::Account{id, service});
        EXPECT_FALSE(defaults->hasValue(Key::iconBadge));
        EXPECT_FALSE(stored(id));
    }
}

TEST_F(UserDefaultsTest, RemovingAValueSavesWithoutItAndTheNextLaunchRegistersItAgain) {
    auto id = accountId("Pocket");
    auto defaults = User::Defaults::forUser(User::Defaults::Account{id, "Pocket"});
    Posts posts(bothNames(id, Key::readingMark));

    defaults->set(std::nullopt, Key::readingMark);
    EXPECT_FALSE(defaults->hasValue(Key::readingMark));
    EXPECT_FALSE(stored(id)->contains("reading.mark"));
    EXPECT_EQ(posts.seen(), bothNames(id, Key::readingMark));

    User::Defaults::discardCacheForTesting();
    EXPECT_EQ(User::Defaults::forUser(User::Defaults::Account{id, "Pocket"})->integer(Key::readingMark), 1);
    EXPECT_EQ(stored(id)->at("reading.mark"), PropertyValue(1));
}

TEST_F(UserDefaultsTest, TypedReadsGiveFalseOrZeroForOtherKinds) {
    auto id = accountId("Local");
    platform::UserDefaults::standard()->set(PropertyValue::Dictionary{{"icon.badge", "yes"},
                                                                      {"reading.on-scroll", 1},
                                                                      {"syncing.on-wake", 2},
                                                                      {"reading.mark", true},
                                                                      {"subscriptions.sort", "1"},
                                                                      {"syncing.interval", 15.0}},
                                            id);
    auto defaults = User::Defaults::forUserId(id);
    EXPECT_FALSE(defaults->boolValue(Key::iconBadge));
    EXPECT_TRUE(defaults->boolValue(Key::readingOnScroll));
    EXPECT_FALSE(defaults->boolValue(Key::syncingOnWake));
    EXPECT_EQ(defaults->integer(Key::readingMark), 1);
    EXPECT_EQ(defaults->integer(Key::sortSubscriptions), 0);
    EXPECT_EQ(defaults->integer(Key::syncingInterval), 15);
    EXPECT_FALSE(defaults->boolValue(Key::forceFullSync));
}

TEST_F(UserDefaultsTest, ADefaultGivenToARead) {
    auto id = accountId("Local");
    platform::UserDefaults::standard()->set(PropertyValue::Dictionary{{"icon.badge", "yes"}}, id);
    auto defaults = User::Defaults::forUserId(id);
    Posts posts(bothNames(id, Key::iconBadge));

    EXPECT_TRUE(defaults->boolValue(Key::iconBadge, true)); // the mistyped value is replaced
    EXPECT_EQ(stored(id)->at("icon.badge"), PropertyValue(true));
    EXPECT_EQ(posts.seen(), bothNames(id, Key::iconBadge));
    EXPECT_EQ(defaults->integer(Key::readingMark, 1), 1);
    EXPECT_EQ(defaults->integer(Key::readingMark, 0), 1); // a stored value wins
}

TEST_F(UserDefaultsTest, AMissingArchiveLengthNeverReadsAsPurgeEverything) {
    struct Case {
        std::optional<std::string> service;
        std::int64_t archive;
    };
    const Case cases[] = {{"Inoreader", 30}, {"Instapaper", -1}, {"Reddit", -1}, {std::nullopt, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service.value_or("no service"));
        auto defaults =
            User::Defaults::forUser(User::Defaults::Account{accountId("A") + c.service.value_or(""), c.service});
        defaults->set(std::nullopt, Key::syncingMaxArchive);
        EXPECT_EQ(defaults->integer(Key::syncingMaxArchive), c.archive);
        defaults->set(0, Key::syncingMaxArchive); // chosen by the user: purge
        EXPECT_EQ(defaults->integer(Key::syncingMaxArchive), 0);
    }
    EXPECT_EQ(User::Defaults::forUserId(accountId("Unknown"))->integer(Key::syncingMaxArchive), -1);
}

TEST_F(UserDefaultsTest, ChangesReachTheAccountsObserversAndTheGlobalOnes) {
    auto first = User::Defaults::forUser(User::Defaults::Account{accountId("Local") + "1", std::nullopt});
    auto second = User::Defaults::forUser(User::Defaults::Account{accountId("Local") + "2", std::nullopt});
    int firstCalls = 0;
    int globalCalls = 0;
    auto firstToken = first->addObserver(Key::iconBadge, [&](const auto&) { ++firstCalls; });
    auto globalToken = User::Defaults::addGlobalObserver(Key::iconBadge, [&](const auto&) { ++globalCalls; });
    auto otherKey = first->addObserver(Key::readingMark, [&](const auto&) { ADD_FAILURE() << "another key"; });

    first->set(true, Key::iconBadge);
    first->set(true, Key::iconBadge); // unchanged: saved and announced all the same
    second->set(false, Key::iconBadge);
    EXPECT_EQ(firstCalls, 2);
    EXPECT_EQ(globalCalls, 3);
}

TEST_F(UserDefaultsTest, RawKeysAndUnannouncedChangesAreSavedSilently) {
    auto id = accountId("Local");
    auto defaults = User::Defaults::forUser(User::Defaults::Account{id, std::nullopt});
    Posts posts(bothNames(id, Key::syncingMaxArchive));

    defaults->setForRawKey(true, "section.collapsed.Tag");
    synchronized(*defaults, [&] { defaults->data().insert_or_assign("syncing.max-archive", 14); });
    defaults->save();

    EXPECT_EQ(defaults->value("section.collapsed.Tag"), PropertyValue(true));
    EXPECT_EQ(stored(id), (PropertyValue::Dictionary{{"section.collapsed.Tag", true}, {"syncing.max-archive", 14}}));
    EXPECT_TRUE(posts.seen().empty());
}

TEST_F(UserDefaultsTest, AnAccountOutsideTheDatabaseGetsUncachedSettings) {
    auto id = accountId("Local");
    auto first = User::Defaults::forUserId(id);
    first->set(2, Key::sortSubscriptions);
    auto second = User::Defaults::forUserId(id);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->integer(Key::sortSubscriptions), 2);
    EXPECT_FALSE(User::Defaults::current(id));
    EXPECT_FALSE(User::Defaults::current(std::nullopt));

    User::Defaults::setAccountLookup([id](std::string_view userId) -> std::optional<User::Defaults::Account> {
        if (userId != id)
            return std::nullopt;
        return User::Defaults::Account{id, "Inoreader"};
    });
    auto cached = User::Defaults::forUserId(id);
    EXPECT_EQ(User::Defaults::forUserId(id), cached);
    EXPECT_EQ(User::Defaults::current(id), cached);
    EXPECT_EQ(cached->integer(Key::sortSubscriptions), 2);
    EXPECT_TRUE(cached->boolValue(Key::iconBadge)); // registered on this first cached load
}

// An instance taken before the account was stored writes its own key only: neither the cached instance's changes
// nor the registered defaults are undone, and the cached instance reads the change.
TEST_F(UserDefaultsTest, AnUncachedInstanceWritesOnlyItsOwnKey) {
    auto id = accountId("Local");
    auto early = User::Defaults::forUserId(id);
    auto other = User::Defaults::forUserId(id);
    early->set(true, Key::syncingOnWake);
    other->set(3, Key::sortSubscriptions);
    EXPECT_TRUE(stored(id)->contains("syncing.on-wake")) << "the other uncached instance kept it";

    User::Defaults::setAccountLookup([id](std::string_view userId) -> std::optional<User::Defaults::Account> {
        if (userId != id)
            return std::nullopt;
        return User::Defaults::Account{id, "Local"};
    });
    auto cached = User::Defaults::forUserId(id);
    ASSERT_NE(cached, early);
    cached->set(std::int64_t{60}, Key::syncingInterval);
    Posts posts(bothNames(id, Key::readingMark));
    early->set(1, Key::readingMark);
    EXPECT_EQ(posts.seen(), bothNames(id, Key::readingMark));
    EXPECT_EQ(cached->integer(Key::readingMark), 1);
    const auto saved = stored(id);
    ASSERT_TRUE(saved);
    for (const char* key : {"syncing.on-wake", "subscriptions.sort", "syncing.interval", "reading.mark",
                            "syncing.max-archive", "icon.badge"})
        EXPECT_TRUE(saved->contains(key)) << key;
    EXPECT_EQ(saved->at("syncing.interval").integerValue(), 60);
}

TEST_F(UserDefaultsTest, ConcurrentFirstLoadsShareOneInstanceAndRegisterOnce) {
    auto id = accountId("Feedbin");
    Posts posts(bothNames(id, Key::iconBadge));
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<std::future<std::shared_ptr<User::Defaults>>> loads;
    for (int i = 0; i < kThreads; ++i)
        loads.push_back(std::async(std::launch::async, [&] {
            start.arrive_and_wait();
            return User::Defaults::forUser(User::Defaults::Account{id, "Feedbin"});
        }));
    std::vector<std::shared_ptr<User::Defaults>> results;
    for (auto& load : loads) {
        ASSERT_EQ(load.wait_for(10s), std::future_status::ready);
        results.push_back(load.get());
    }
    for (const auto& result : results)
        EXPECT_EQ(result, results.front());
    EXPECT_EQ(posts.seen(), bothNames(id, Key::iconBadge));
}

TEST_F(UserDefaultsTest, RegistrationObserversRunOutsideTheCacheLock) {
    auto id = accountId("Feedly");
    std::vector<bool> heldDuringPost;
    auto token = NotificationCenter::defaultCenter().addObserver(
        User::Defaults::notificationName(id, Key::iconBadge),
        [&](const auto&) { heldDuringPost.push_back(User::Defaults::lock().isHeldByCurrentThread()); });
    User::Defaults::forUser(User::Defaults::Account{id, "Feedly"});
    EXPECT_EQ(heldDuringPost, std::vector<bool>{false});
}

// Every save copies the dictionary under its monitor while other threads change it, and the last copy saved is the
// newest one.
TEST_F(UserDefaultsTest, TheSavedDictionaryIsTheLatestOneAfterConcurrentWrites) {
    auto id = accountId("Local");
    auto defaults = User::Defaults::forUser(User::Defaults::Account{id, std::nullopt});
    constexpr int kThreads = 4;
    constexpr int kWrites = 100;
    std::latch start(kThreads);
    std::vector<std::future<void>> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.push_back(std::async(std::launch::async, [&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kWrites; ++i)
                defaults->setForRawKey(i, "writer." + std::to_string(t) + "." + std::to_string(i));
        }));
    for (auto& writer : writers)
        ASSERT_EQ(writer.wait_for(30s), std::future_status::ready);

    auto saved = stored(id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, synchronized(*defaults, [&] { return defaults->data(); }));
}

} // namespace
} // namespace tarvel
