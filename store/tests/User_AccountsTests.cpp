#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "store/ConnectorHooks.h"
#include "store/Service.h"
#include "store/User_Accounts.h"
#include "store/User_Backup.h"
#include "store/User_Defaults.h"
#include "store/tests/ObserverTestSupport.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

class UserAccountsTest : public test::ObserverTest {
protected:
    void SetUp() override {
        ObserverTest::SetUp();
        User::Accounts::resetForTesting();
    }
    void TearDown() override {
        User::Accounts::resetForTesting();
        ConnectorHooks::install({});
        User::Defaults::setAccountLookup(nullptr);
        User::Defaults::discardCacheForTesting();
        ObserverTest::TearDown();
    }

    // Starts the live query as the launch does and waits for its first delivery on main.
    void observe(std::optional<std::vector<User::Backup>> restoring = std::nullopt) {
        Store::IO::reader()->performAndWait(
            false, [&](platform::Database& reader) { User::Accounts::observeAccounts(reader, std::move(restoring)); });
        ASSERT_TRUE(test::runMainUntil([] { return User::Accounts::hasDelivered(); }));
    }
    void markDeleted(const std::shared_ptr<User>& user) {
        write([&] { user->setDeleted(true); });
    }
    static User::Backup backup(std::string serviceId, std::string extId, bool sharingOnly = false) {
        return {serviceId + "/" + extId, extId, "name-" + extId, serviceId, "Title " + extId, sharingOnly};
    }
    static std::string fileText(const std::string& path) {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(UserAccountsTest, LookupsSeeOnlyActiveAccounts) {
    EXPECT_FALSE(User::Accounts::hasAccount("Twitter")); // no such service row
    EXPECT_EQ(User::Accounts::twitterAccount(), nullptr);

    auto first = addUser("Reddit", "one");
    auto second = addUser("Reddit", "two");
    EXPECT_EQ(User::Accounts::redditAccount()->id(), first->id());
    markDeleted(first);
    EXPECT_EQ(User::Accounts::redditAccount()->id(), second->id());
    markDeleted(second);
    EXPECT_FALSE(User::Accounts::hasAccount("Reddit"));
}

TEST_F(UserAccountsTest, AReadLaterAccountIsSelectedByItsIdsPrefix) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false},
        {"Feedly/abc", false},
        {"ReadingList/1", true},
        {"Pocket/x", true},
    };
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(id.value_or("none"));
        EXPECT_EQ(User::Accounts::isReadLaterSelected(id), expected);
    }
}

TEST_F(UserAccountsTest, TheLiveQueryKeepsFlagsAndBackupsAndLaysTheBarsOutOnce) {
    addUser("Pocket", "p");
    int layouts = 0;
    User::Accounts::setLayoutHandler([&] { ++layouts; });
    EXPECT_TRUE(User::Accounts::hasPocketAccount()); // first read from the database
    observe();
    EXPECT_EQ(User::Accounts::backups().size(), 2u);
    EXPECT_EQ(User::Accounts::singleAccountServiceIds(), (std::vector<std::string>{"Pocket"}));

    addUser("ReadLater", "r");
    addUser("Instapaper", "i");
    ASSERT_TRUE(test::runMainUntil([] { return User::Accounts::backups().size() == 4; }));
    settle();
    EXPECT_TRUE(User::Accounts::hasInstapaperAccount());
    EXPECT_EQ(User::Accounts::singleAccountServiceIds(),
              (std::vector<std::string>{"ReadLater", "Instapaper", "Pocket"}));
    EXPECT_LE(layouts, 2); // once per delivery, however many flags it changed
    EXPECT_GE(layouts, 1);

    const int before = layouts;
    auto twitter = addUser("Twitter", "t");
    ASSERT_TRUE(test::runMainUntil([] { return User::Accounts::hasTwitterAccount(); }));
    markDeleted(twitter);
    ASSERT_TRUE(test::runMainUntil([] { return !User::Accounts::hasTwitterAccount(); }));
    settle();
    EXPECT_EQ(layouts, before); // not a read-later flag
    EXPECT_EQ(User::Accounts::backups().size(), 4u);
}

TEST_F(UserAccountsTest, TheBackupFileIsWrittenOnlyOnceTheAccountsAreKnownAndRoundTrips) {
    auto path = *User::Accounts::backupFilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    { std::ofstream(path) << "[]"; }
    { std::ofstream(path, std::ios::trunc) << User::Backup::encode({backup("Feedly", "saved")}); }
    const auto saved = fileText(path);

    ASSERT_TRUE(User::Accounts::writeBackupFile().has_value());
    EXPECT_EQ(fileText(path), saved); // before the first delivery the saved list stays

    write([&] {
        m_user->setUsername("ann");
        m_user->setSharingOnly(true);
    });
    observe();
    ASSERT_TRUE(User::Accounts::writeBackupFile().has_value());
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto read = User::Accounts::readBackupFile();
    ASSERT_TRUE(read.has_value()) << read.error().detail;
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0], (User::Backup{m_user->id(), "abc", "ann", "Feedly", "", true}));
}

TEST_F(UserAccountsTest, ARestoreIsPostedOnlyIntoAStoreWithoutActiveAccounts) {
    std::vector<std::string> synced;
    ConnectorHooks::install({.sync = [&](const User& user) { synced.push_back(user.id()); }});

    observe(std::vector<User::Backup>{backup("Feedly", "new")}); // the store holds an active account
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
    settle();
    EXPECT_EQ(database()->object<User>("Feedly/new"), nullptr);

    User::Accounts::resetForTesting();
    markDeleted(m_user);
    observe(std::vector<User::Backup>{});
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
    settle();
    EXPECT_TRUE(synced.empty()); // an empty list restores nothing
}

TEST_F(UserAccountsTest, ARestoreSkipsUnknownServicesAndIdsTheStoreHoldsThenSyncsWhenTheLaunchHas) {
    addUser("Pocket", "p"); // a service row without an active account after the next line
    markDeleted(database()->object<User>("Pocket/p"));
    markDeleted(m_user);
    bool launched = false;
    std::vector<std::string> synced;
    ConnectorHooks::install({.sync = [&](const User& user) { synced.push_back(user.id()); },
                             .launchSyncsStarted = [&] { return launched; }});

    auto shared = backup("Feedly", "share", true);
    auto stale = backup("Feedly", "abc"); // the deleted account waiting for the purge
    stale.username = "other";
    auto renamed = backup("Pocket", "q");
    renamed.id = "Ignored/id"; // the id is rebuilt from the service and extId
    observe(std::vector<User::Backup>{backup("Gone", "x"), stale, shared, renamed});
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {});

    EXPECT_EQ(database()->object<User>("Gone/x"), nullptr);
    EXPECT_EQ(database()->object<User>("Feedly/abc")->username(), "");
    auto restored = database()->object<User>("Pocket/q");
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->username(), "name-q");
    EXPECT_EQ(restored->title(), "Title q");
    EXPECT_FALSE(restored->deleted());
    EXPECT_TRUE(database()->object<User>("Feedly/share")->sharingOnly());

    test::runMainUntil([] { return false; }, 250ms);
    EXPECT_TRUE(synced.empty()); // waits for the launch's own syncs
    launched = true;
    ASSERT_TRUE(test::runMainUntil([&] { return !synced.empty(); }));
    EXPECT_EQ(synced, (std::vector<std::string>{"Pocket/q"}));
}

TEST_F(UserAccountsTest, RestoredAccountsSyncOnceCommittedWhenTheLaunchHasStartedItsSyncs) {
    markDeleted(m_user);
    std::vector<std::string> synced;
    ConnectorHooks::install({.sync = [&](const User& user) { synced.push_back(user.id()); }});
    observe(std::vector<User::Backup>{backup("Feedly", "new")});
    ASSERT_TRUE(test::runMainUntil([&] { return !synced.empty(); }));
    EXPECT_EQ(synced, (std::vector<std::string>{"Feedly/new"}));
}

TEST_F(UserAccountsTest, TheSettingsFindAnAccountsServiceOnceTheLookupIsInstalled) {
    EXPECT_NE(User::Defaults::forUserId(m_user->id()), User::Defaults::forUserId(m_user->id())); // uncached
    User::Accounts::installSettingsLookup();
    auto defaults = User::Defaults::forUserId(m_user->id());
    EXPECT_EQ(defaults, User::Defaults::forUserId(m_user->id()));
    EXPECT_EQ(defaults, User::Defaults::forUser(*m_user));
}

} // namespace
} // namespace tarvel
