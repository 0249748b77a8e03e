/*
 * Runs the launch work against a temporary store and checks what it leaves behind: the service
 * catalogue, restored accounts, a delayed purge, fetched icons and migrated settings. Tests
 * prepare the store and settings, call launch(), which also waits for the work queued on the
 * reader, the writer and the main queue, and only then look at the results. Delays follow a manual
 * clock that moves when a test advances it. Settings and several flags outlive a test, so the
 * fixture resets them; the version comparison at the end needs none of this.
 */
#include <chrono>
#include <compare>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/LaunchSetup.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Service.h"
#include "store/ServiceCatalogue.h"
#include "store/Settings.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User_Accounts.h"
#include "store/User_Backup.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel::app {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kFontKey = "article.font";

// A launch against a fresh store holding one Feedly account (on a bare service row, as other code might leave it),
// with the delays on a manual clock.
class LaunchSetupTest : public tarvel::test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        clearSettings();
        whatsNewPending.store(false);
        // This flag lasts as long as the process. Left set by an earlier test, it would make the
        // launch in the purge test give way and never purge.
        Store::resetPurgePostedForTesting();
        User::Accounts::resetForTesting();
    }
    void TearDown() override {
        // Queued work may still use the icon fetcher and the store, so it is drained before either
        // is taken away.
        settle();
        LaunchSetup::setIconFetcher({});
        User::Accounts::resetForTesting();
        clearSettings();
        whatsNewPending.store(false);
        ModelTest::TearDown();
    }
    // Removes the keys instead of writing neutral values, because a missing version is itself a
    // case: it means a first launch.
    static void clearSettings() {
        for (auto key : {kVersionKey, kCloudFeedsNeedsUpdateKey, kFontKey, kCrashedOnOpeningRealm})
            settings().removeObject(key);
    }
    // What run() left on the reader and the writer has run, and what that posted to main.
    static void settle() {
        // The empty blocks only wait their turn behind work already queued. The main queue comes
        // last because that work may post to it.
        Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        ASSERT_TRUE(tarvel::test::drainMainQueue());
    }
    void launch() {
        LaunchSetup::run();
        settle();
    }
    // The directory may not exist yet. The unnamed stream closes at the end of its statement, so
    // the text is in the file before launch() looks for it.
    void writeBackupFile(const std::string& text) const {
        auto path = *User::Accounts::backupFilePath();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
    // Deleting an account only sets a flag and the row stays, so rows have to be filtered to find
    // the active ones.
    std::vector<std::string> activeAccountIds() const {
        std::vector<std::string> ids;
        for (const auto& user : database()->query<User>().filter(platform::Field(User::Properties::deleted) == false))
            ids.push_back(user->id());
        return ids;
    }

    platform::ManualClock m_clock;
    // Must follow m_clock, which it is built from and which has to outlive it.
    platform::ClockOverride m_useClock{m_clock};
};

TEST_F(LaunchSetupTest, WritesTheCatalogueOnEveryLaunchAccountsKeepTheirServiceAndTheCrashFlagStaysSet) {
    settings().set(true, kCrashedOnOpeningRealm); // set by the launch before it calls run()
    launch();
    // Changes a row between the launches. The second launch must put the title back, which shows
    // that existing rows are overwritten and not merely missing ones added.
    write([&] { database()->object<Service>("Feedly")->setTitle("Edited"); });
    launch();

    EXPECT_TRUE(settings().boolValue(kCrashedOnOpeningRealm));
    const auto entries = ServiceCatalogue::entries();
    ASSERT_EQ(entries.size(), 19u);
    // As many rows as entries after two launches: nothing was added twice, and the bare Feedly row
    // was filled in, not joined by another.
    EXPECT_EQ(database()->objects<Service>().size(), 19u);
    for (const auto& entry : entries) {
        SCOPED_TRACE(std::string(entry.id));
        auto row = database()->object<Service>(entry.id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->title(), entry.title);
        // The Local service is the exception: its link comes from LaunchSetup and not from the
        // catalogue entry.
        EXPECT_EQ(row->link(), entry.id == "Local" ? LaunchSetup::kLocalLink : entry.link);
        EXPECT_EQ(row->index(), entry.index);
        EXPECT_EQ(row->serviceType(), entry.serviceType);
        EXPECT_EQ(row->listed(), entry.listed);
    }
    // Rewriting the catalogue must keep the link from account to service intact; replacing the row
    // with a new one could leave the account without its service.
    auto user = database()->object<User>(m_user->id());
    ASSERT_TRUE(user && user->service());
    EXPECT_EQ(user->service()->id(), "Feedly");
    EXPECT_EQ(user->service()->title(), "Feedly");
}

TEST_F(LaunchSetupTest, RestoresTheBackedUpAccountsOnlyIntoAStoreWithoutActiveOnes) {
    const std::string twoAccounts = User::Backup::encode({
        {"Feedbin/a", "a", "ann", "Feedbin", "Work", false},
        {"Pocket/b", "b", "bob", "Pocket", "Later", true},
    });
    struct Case {
        const char* name;
        std::optional<std::string> file;
        bool keepActiveAccount;
        std::vector<std::string> expected;
    };
    // The third row is JSON cut off in the middle: the launch must carry on and restore nothing,
    // just as when there is no file.
    const Case cases[] = {
        {"two accounts into an empty store", twoAccounts, false, {"Feedbin/a", "Pocket/b"}},
        {"an active account is there", twoAccounts, true, {"Feedly/abc"}},
        {"a broken file", std::string("[{\"id\": "), false, {}},
        {"no file", std::nullopt, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own store, which lives until the end of the loop body, and the
        // accounts state is reset so that a restore in one case cannot affect the next. m_user is
        // replaced to belong to the new store.
        tarvel::test::TempStore store;
        User::Accounts::resetForTesting();
        m_user = addUser("Feedly", "abc");
        // The row remains, only flagged, so the restore has to look for active accounts and not
        // for an empty table.
        if (!c.keepActiveAccount)
            write([&] { m_user->setDeleted(true); });
        if (c.file)
            writeBackupFile(*c.file);
        launch();
        settle(); // the restore posted from the reader's block
        EXPECT_EQ(activeAccountIds(), c.expected);
    }
}

TEST_F(LaunchSetupTest, PurgesDeletedObjectsFiveSecondsLaterUnlessAPurgeWasPostedMeanwhile) {
    auto deletedItem = [&](std::string_view extId) {
        auto item = makeItem(extId, 1000);
        item->setDeleted(true);
        write([&] { EXPECT_TRUE(database()->add(item).has_value()); });
        return item->id();
    };
    // Main's own connection: a block posted to an executor now would make the purge give way.
    auto exists = [&](const std::string& id) { return database()->object<Item>(id) != nullptr; };

    const auto first = deletedItem("1");
    launch();
    // Stops 100 ms short of the five seconds to show that the purge is not early; the next step
    // completes 4900 + 100 = 5000 ms.
    m_clock.advance(4900ms);
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    EXPECT_FALSE(Store::purgePosted());
    m_clock.advance(100ms);
    ASSERT_TRUE(tarvel::test::drainMainQueue()); // the delayed block posts the purge
    EXPECT_TRUE(Store::purgePosted());
    // Posted is not begun: wait for the purge's effect, not merely for no purge running.
    EXPECT_TRUE(tarvel::test::runMainUntil([&] { return !exists(first) && !Store::isPurging(); }));

    // A later launch in this process finds a purge posted already and leaves the article to the next process.
    const auto second = deletedItem("2");
    launch();
    // The full delay does pass this time, so it is the purge posted earlier, not the clock, that
    // keeps the second article in place.
    m_clock.advance(5s);
    settle();
    EXPECT_FALSE(Store::isPurging());
    EXPECT_TRUE(exists(second));
}

TEST_F(LaunchSetupTest, PrefetchesTheIconOfEveryListedSubscriptionWithALink) {
    write([&] {
        // Only "listed" and "second" are both listed and have a link, so two of the four feeds
        // should reach the fetcher.
        const std::pair<const char*, std::optional<const char*>> feeds[] = {{"listed", "https://a.example/"},
                                                                            {"no-link", std::nullopt},
                                                                            {"unlisted", "https://c.example/"},
                                                                            {"second", "https://d.example/"}};
        for (const auto& [extId, link] : feeds) {
            auto stream = Streamable::fetchOrCreate<Feed>(m_user, extId, true, *database());
            // The id is a char pointer here; wrapping it in a string_view compares the text and
            // not the addresses.
            stream->setListed(std::string_view(extId) != "unlisted");
            stream->setLink(link ? std::optional<std::string_view>(*link) : std::nullopt);
            ASSERT_TRUE(database()->add(stream->representedObject()).has_value());
            ASSERT_TRUE(database()->add(stream).has_value());
        }
    });
    std::vector<std::pair<std::string, bool>> fetched; // on the writer, read after it has settled
    LaunchSetup::setIconFetcher([&](const std::string& link, bool force) { fetched.emplace_back(link, force); });
    launch();
    // The false in each pair is the force argument, so a launch asks for icons without forcing the
    // fetch.
    EXPECT_EQ(fetched, (std::vector<std::pair<std::string, bool>>{{"https://a.example/", false},
                                                                  {"https://d.example/", false}}));
}

TEST_F(LaunchSetupTest, TheVersionCheckMigratesOnlyFromVersionsBeforeFiveThree) {
    struct Case {
        std::optional<std::string> stored; // none: a first launch
        std::optional<std::string> font;
        bool needsUpdate;
        bool whatsNew;
        std::optional<std::string> fontAfter;
        std::vector<std::string> notifications;
    };
    // Read from the program, so the row for an unchanged version stays right when the version
    // number moves on.
    const std::string running(appVersion());
    const std::vector<std::string> fontChange = {"Settings.DidChangeNotification.article.font",
                                                 "Settings.DidChangeNotification.article.any"};
    // Any stored version other than the running one, or none, asks for the feeds update. The news
    // and the font change are narrower: 4.2.5 and 5.2 get them, while 4.2.4, 5.3 and later do not.
    // 5.10 would wrongly count as older than 5.3 if compared as text. Only "San Francisco" becomes
    // "Default"; another font stays, and a missing one is not filled in.
    const Case cases[] = {
        {std::nullopt, "San Francisco", true, false, "San Francisco", {}},
        {running, "San Francisco", false, false, "San Francisco", {}},
        {"5.3", "San Francisco", true, false, "San Francisco", {}},
        {"4.2.4", "San Francisco", true, false, "San Francisco", {}},
        {"5.2", "San Francisco", true, true, "Default", fontChange},
        {"5.2", "Georgia", true, true, "Georgia", {}},
        {"5.2", std::nullopt, true, true, std::nullopt, {}},
        {"4.2.5", "San Francisco", true, true, "Default", fontChange},
        {"5.10", "San Francisco", true, false, "San Francisco", {}},
        {"10.0", "San Francisco", true, false, "San Francisco", {}},
        {"5.3.0", "San Francisco", true, false, "San Francisco", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("first launch"));
        clearSettings();
        whatsNewPending.store(false);
        if (c.stored)
            settings().set(*c.stored, kVersionKey);
        if (c.font)
            settings().set(*c.font, kFontKey);
        std::vector<std::string> posted;
        // Registered after the font is stored, so the list holds only what the launch posts. Both
        // observers share it, which also fixes the order: the font's own notification first, then
        // the general one.
        auto fontObserver = Settings::addObserver(
            Settings::Key::articleFont, [&](const auto& notification) { posted.push_back(notification.name); });
        auto anyObserver = Settings::addObserver(
            Settings::Key::anyArticleSetting, [&](const auto& notification) { posted.push_back(notification.name); });

        launch();
        // Holds for a first launch too, so the next launch finds the running version and has
        // nothing to migrate.
        EXPECT_EQ(settings().string(kVersionKey), running);
        EXPECT_EQ(settings().boolValue(kCloudFeedsNeedsUpdateKey), c.needsUpdate);
        EXPECT_EQ(whatsNewPending.load(), c.whatsNew);
        EXPECT_EQ(settings().string(kFontKey), c.fontAfter);
        EXPECT_EQ(posted, c.notifications);
    }
}

TEST(LaunchSetupVersions, CompareNumericallyComponentByComponent) {
    struct Case {
        const char* a;
        const char* b;
        std::strong_ordering order;
    };
    // Components compare as numbers, so 5.10 beats 5.3 because 10 > 3. Missing components count as
    // zero, which makes 5.3 equal to 5.3.0, and leading zeros do not matter.
    const Case cases[] = {
        {"5.10", "5.3", std::strong_ordering::greater},
        {"10.0", "5.3", std::strong_ordering::greater},
        {"5.2.9", "5.3", std::strong_ordering::less},
        {"5.3", "5.3.0", std::strong_ordering::equal},
        {"05.3", "5.3", std::strong_ordering::equal},
        {"", "5.3", std::strong_ordering::less},
        {"5.3b", "5.3", std::strong_ordering::greater}, // not a number: "3b" after "3" as text
        {"5.a", "5.b", std::strong_ordering::less},
        {"99999999999999999999.1", "99999999999999999999.0", std::strong_ordering::greater}, // past 64 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(LaunchSetup::compareVersions(c.a, c.b), c.order);
        // Swapping the arguments must reverse the result. With 0 on the left the comparison turns
        // less into greater and the other way round, while equal stays equal.
        EXPECT_EQ(LaunchSetup::compareVersions(c.b, c.a), 0 <=> (c.order <=> 0));
    }
}

} // namespace
} // namespace tarvel::app
