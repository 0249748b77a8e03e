#include <any>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/ArticleOpener.h"
#include "app/UrlRouter.h"
#include "app/tests/OpeningTestSupport.h"
#include "appcore/AppState.h"
#include "appcore/Flags.h"
#include "appcore/ListGlobals.h"
#include "corekit/animation/Animator_Configuration.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "store/Item.h"
#include "store/Stream_Object.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"

namespace tarvel::app {
namespace {

using namespace std::chrono_literals;

// The router over a stand-in root, opener and sign-in; the log holds what reached each of them.
class UrlRouterTest : public ::testing::Test {
protected:
    UrlRouter makeRouter() {
        UrlRouter::Environment env;
        env.root = [this]() -> RootAccess* { return hasRoot ? &root : nullptr; };
        env.rootIsReady = [this] { return ready; };
        env.whenRootReady = [this](std::function<void()> work) { readyHandler = std::move(work); };
        env.openArticle = [this](std::string_view id, RootAccess&) { root.log.push_back("open " + std::string(id)); };
        env.oauthCallback = [this](std::string_view url) {
            root.log.push_back("oauth " + std::string(url));
            return true;
        };
        env.importFile = folder.path() / "com.tarvelapp.import";
        return UrlRouter(std::move(env));
    }

    test::TempDir folder;
    test::FakeRoot root;
    bool hasRoot = true;
    bool ready = true;
    std::function<void()> readyHandler;
};

TEST_F(UrlRouterTest, EachRuleSendsItsLinksToOnePlaceAndTheRestAreIgnored) {
    struct Case {
        const char* url;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"tarvel:abc", {}}, // fewer than 11 characters
        {"tarvel5://", {}},
        {"tarvel:abcd", {"subscribe tarvel:abcd"}},
        {"feed:", {"subscribe feed:"}}, // any length
        {"feed://example.com/rss", {"subscribe feed://example.com/rss"}},
        {"tarvel4://example.com/feed", {"subscribe tarvel4://example.com/feed"}},
        {"tarvel5://article/Local/a/1", {"open Local/a/1"}},
        {"tarvel5://article/", {"open "}},
        {"tarvel5://oauth/feedly?code=1&state=2", {"oauth tarvel5://oauth/feedly?code=1&state=2"}},
        {"tkit4://oauth/inoreader?code=1", {"oauth tkit4://oauth/inoreader?code=1"}},
        {"tarvel5://oauth/bad url", {"subscribe tarvel5://oauth/bad url"}}, // no URL: a subscription after all
        {"https://example.com/feed", {}},
        {"tkit4://elsewhere", {}},
        {"", {}},
    };
    auto router = makeRouter();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        root.log.clear();
        router.route(c.url);
        EXPECT_EQ(root.log, c.log);
    }
}

TEST_F(UrlRouterTest, ThePreviousVersionsFinishedExportIsAnnounced) {
    int posted = 0;
    auto observation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kDidExportFromTarvel4), [&](const platform::Notification&) { ++posted; });
    auto router = makeRouter();
    router.route("tarvel5://import");
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(root.log.empty());
}

TEST_F(UrlRouterTest, WithoutARootNothingOpensAndNothingWaits) {
    hasRoot = false;
    auto router = makeRouter();
    router.route("tarvel5://article/Local/a/1");
    router.route("feed://example.com/rss");
    hasRoot = true;
    ready = false;
    EXPECT_FALSE(readyHandler);
    EXPECT_TRUE(root.log.empty());
}

TEST_F(UrlRouterTest, BeforeTheRootIsReadyTheLatestArticleAndTheLatestSubscriptionBothWait) {
    ready = false;
    auto router = makeRouter();
    router.route("tarvel5://article/Local/a/1");
    router.route("feed://example.com/one");
    router.route("tarvel5://article/Local/a/2");
    router.route("feed://example.com/two");
    EXPECT_TRUE(root.log.empty());
    ASSERT_TRUE(readyHandler);

    ready = true;
    std::exchange(readyHandler, {})();
    EXPECT_EQ(root.log, (std::vector<std::string>{"open Local/a/2", "subscribe feed://example.com/two"}));

    root.log.clear();
    router.route("tarvel5://article/Local/a/3");
    EXPECT_EQ(root.log, (std::vector<std::string>{"open Local/a/3"})) << "once ready, at once";
    EXPECT_FALSE(readyHandler);
}

TEST_F(UrlRouterTest, TheImportLinkUsesThePreviousVersionsExportUp) {
    auto router = makeRouter();
    const auto file = folder.path() / "com.tarvelapp.import";
    router.route("tarvel4://import"); // no file: nothing to do
    std::ofstream(file, std::ios::binary) << "{\"users\":[]}";
    router.route("tarvel4://import");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(root.log.empty()) << "it opens nothing";
}

TEST_F(UrlRouterTest, OnlyAReadLaterActivityWithATextIdOpensAnything) {
    auto router = makeRouter();
    struct Case {
        const char* name;
        std::string type;
        std::map<std::string, std::any> info;
        bool taken;
    };
    const Case cases[] = {
        {"no id", std::string(kOpenReadLaterItemActivity), {}, false},
        {"a number", std::string(kOpenReadLaterItemActivity), {{"id", std::any(42)}}, false},
        {"a C string", std::string(kOpenReadLaterItemActivity), {{"id", std::any("rec")}}, false},
        {"another activity", "com.example.Other", {{"id", std::any(std::string("rec"))}}, false},
        {"a text id", std::string(kOpenReadLaterItemActivity), {{"id", std::any(std::string("rec7"))}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.log.clear();
        EXPECT_EQ(router.openUserActivity(c.type, c.info), c.taken);
        EXPECT_EQ(root.log,
                  c.taken ? std::vector<std::string>{"open ReadLater/default/rec7"} : std::vector<std::string>{});
    }
}

// The opener over a real store and the stand-in root; time is the test's clock.
class ArticleOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState::shared().discardForTesting();
        auto database = Store::realm();
        user = std::make_shared<User>();
        user->setId("Local/a");
        other = std::make_shared<User>();
        other->setId("Local/b");
        database->write([&] {
            ASSERT_TRUE(database->add(user).has_value());
            ASSERT_TRUE(database->add(other).has_value());
            for (auto [id, unread, starred] : {std::tuple{"Local/a/read", 0, 0}, std::tuple{"Local/a/unread", 1, 0},
                                               std::tuple{"Local/a/starred", 0, 1}}) {
                auto item = std::make_shared<Item>();
                item->setId(id);
                item->setUser(user);
                item->setUnreadColumn(unread);
                item->setStarredColumn(starred);
                ASSERT_TRUE(database->add(item).has_value());
            }
        });
        // A selection saved earlier: only a real opening may replace it.
        auto earlier = std::make_shared<Item>();
        earlier->setId("Local/b/old");
        auto row = Stream::Object::allOf(other, 0);
        AppState::shared().saveUser(other.get());
        AppState::shared().saveStream(&row);
        AppState::shared().saveItem(earlier.get());
        lists::ListGlobals::setSelectedItemId(std::nullopt);
    }
    void TearDown() override {
        test::drainMainQueue();
        AppState::shared().discardForTesting();
        animationsDisabled = false;
        corekit::anim::Animator::Configuration::setForcedDisabled(false);
        AppState::shared().resetSavedState(true);
    }
    void open(std::string_view id) {
        ArticleOpener([this] { ++widgetUpdates; }).openArticle(id, root);
    }
    // The shell's flag that cells and bar items read, and the springs' forced Disabled preset, always together.
    static bool animationsOff() {
        EXPECT_EQ(animationsDisabled.load(), corekit::anim::Animator::Configuration::isForcedDisabled());
        return animationsDisabled;
    }
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        test::drainMainQueue();
    }

    test::TempStore store;
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
    test::FakeRoot root;
    std::shared_ptr<User> user, other;
    int widgetUpdates = 0;
};

TEST_F(ArticleOpenerTest, AnIdNamingNoArticleLeavesTheSavedSelectionAndTheWindowAlone) {
    open("Local/a/bogus");
    open("");
    EXPECT_TRUE(root.log.empty());
    EXPECT_EQ(root.pane.alpha, 1);
    EXPECT_FALSE(animationsOff());
    AppState::shared().discardForTesting(); // read back from the settings, as the next launch would
    EXPECT_EQ(AppState::shared().userId(), "Local/b");
    EXPECT_EQ(AppState::shared().itemId(), "Local/b/old");
    advance(1s);
    EXPECT_EQ(widgetUpdates, 0);
}

TEST_F(ArticleOpenerTest, AListedArticleIsSelectedInTheListAndSavedUnderTheAccountsAllItemsRow) {
    root.list.listed = {"Local/a/unread"};
    open("Local/a/unread");
    EXPECT_EQ(root.log, (std::vector<std::string>{"select listed Local/a/unread", "reveal"}));
    EXPECT_EQ(root.pane.alpha, 1);
    EXPECT_FALSE(animationsOff());
    auto& state = AppState::shared();
    EXPECT_EQ(state.userId(), "Local/a");
    ASSERT_TRUE(state.streamId());
    EXPECT_EQ(*state.streamId(), Stream::Object::allOf(user, 0).id);
    EXPECT_EQ(state.itemId(), "Local/a/unread");
    EXPECT_EQ(state.filter(), 3) << "left as it was";

    advance(400ms);
    EXPECT_EQ(widgetUpdates, 0);
    advance(100ms);
    EXPECT_EQ(widgetUpdates, 1) << "half a second after the second phase";
}

TEST_F(ArticleOpenerTest, AnUnlistedArticleSwitchesAccountRowAndFilterSoItShows) {
    struct Case {
        const char* id;
        std::int64_t filter;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"Local/a/unread", 1, 2}, // starred filter, unread unstarred article
        {"Local/a/read", 1, 3},   {"Local/a/starred", 1, 1}, {"Local/a/read", 2, 3},
        {"Local/a/unread", 2, 2}, {"Local/a/read", 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " under " + std::to_string(c.filter));
        root.log.clear();
        AppState::shared().setFilter(c.filter);
        open(c.id);
        EXPECT_EQ(AppState::shared().filter(), c.expected);
        EXPECT_EQ(root.log,
                  (std::vector<std::string>{"select account Local/a", "reveal", "select row of Local/a", "reveal",
                                            "show " + std::string(c.id) + " direction 1", "reselect"}));
        EXPECT_EQ(lists::ListGlobals::selectedItemId(), c.id);
        EXPECT_EQ(AppState::shared().itemId(), c.id);
        EXPECT_FALSE(animationsOff());
    }
}

TEST_F(ArticleOpenerTest, AnAccountOrRowTheColumnsCannotSelectStopsTheOpeningWithAnimationsBackOn) {
    root.sidebar.selects = false;
    open("Local/a/read");
    EXPECT_EQ(root.log, (std::vector<std::string>{"select account Local/a", "reveal", "select row of Local/a"}));
    EXPECT_EQ(AppState::shared().userId(), "Local/a");
    EXPECT_FALSE(AppState::shared().itemId());

    root.log.clear();
    root.accounts.selects = false;
    open("Local/a/read");
    EXPECT_EQ(root.log, (std::vector<std::string>{"select account Local/a"}));
    EXPECT_FALSE(animationsOff());
    EXPECT_EQ(root.pane.alpha, 1);
}

TEST_F(ArticleOpenerTest, APingThatNeverAnswersGivesUpAfterTwoSecondsAndPutsTheViewerBack) {
    root.pane.answersPing = false;
    open("Local/a/unread");
    EXPECT_TRUE(animationsOff());
    EXPECT_DOUBLE_EQ(root.pane.alpha, ArticleOpener::kHiddenAlpha);

    advance(1900ms);
    EXPECT_TRUE(animationsOff());
    advance(100ms);
    EXPECT_FALSE(animationsOff());
    EXPECT_EQ(root.pane.alpha, 1);

    ASSERT_TRUE(root.pane.heldPing);
    root.pane.heldPing(); // a late answer
    EXPECT_TRUE(root.log.empty()) << "the opening was given up";
    EXPECT_FALSE(animationsOff());
}

TEST_F(ArticleOpenerTest, WithoutAnArticlePaneTheListStillSelectsTheArticle) {
    root.hasPane = false;
    root.list.listed = {"Local/a/read"};
    open("Local/a/read");
    EXPECT_EQ(root.log, (std::vector<std::string>{"select listed Local/a/read"}));
    EXPECT_EQ(AppState::shared().itemId(), "Local/a/read");
    EXPECT_FALSE(animationsOff());
}

} // namespace
} // namespace tarvel::app
