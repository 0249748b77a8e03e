/*
 * Checks what a launch brings back from the settings: the pinned column, the widths, and the
 * account, row and article that the columns are asked to restore. A test saves state, either
 * through the columns or by writing the keys directly, then calls relaunch() and show(), and reads
 * the result from the new root. The settings outlast relaunch(), which is what makes this a
 * restart. A guard flag is set on disk during the restoration and cleared at its end, so finding
 * it set at launch means that the last one was cut short.
 */
#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/RootTestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Layer.h"
#include "store/Stream.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel::app {
namespace {

// The largest double stands for "no width of its own" in the saved values; it is stored for a
// column that follows the window.
constexpr double kNoWidth = std::numeric_limits<double>::max();

class RestorationTest : public test::RootTest {
protected:
    void pinNow(const std::string& id) { root->pin(root->viewController(id), nullptr, false); }
    double widthOf(const std::string& id) { return root->viewController(id)->width(); }
};

TEST_F(RestorationTest, ThePinnedColumnAndTheWidthsComeBackAfterARestart) {
    show(1000, AppLayout::Regular);
    // None of these equal the widths of 150, 250 and 350 that the columns have with nothing saved,
    // so a restoration that did nothing could not pass.
    column("users").setWidth(170);
    column("streams").setWidth(260);
    column("items").setWidth(380);
    pinNow("items");
    root->layout();
    EXPECT_EQ(settings().string("app.state.controller"), "items");

    relaunch();
    show(1000, AppLayout::Regular);
    EXPECT_EQ(pinnedId(), "items");
    EXPECT_EQ(widthOf("users"), 170);
    EXPECT_EQ(widthOf("streams"), 260);
    EXPECT_EQ(widthOf("items"), 380);
    EXPECT_FALSE(settings().boolValue("crashed.on.restoring.state")) << "cleared once the restoration ended";
}

TEST_F(RestorationTest, APinnedBrowserComesBackAsTheArticleAndNothingSavedPinsTheAccounts) {
    show(340, AppLayout::Single);
    EXPECT_EQ(pinnedId(), "users") << "no saved column";
    pinNow("browser");
    // The browser is saved under the article's id, so the next launch pins the article instead.
    EXPECT_EQ(settings().string("app.state.controller"), "article");

    relaunch();
    show(340, AppLayout::Single);
    EXPECT_EQ(pinnedId(), "article");

    relaunch();
    // The key has to be written between relaunch() and show(), as the new root reads it when it
    // appears.
    settings().set(std::string("folder"), "app.state.controller");
    show(340, AppLayout::Single);
    EXPECT_EQ(pinnedId(), "users") << "a column that is not on the stack pins nothing; the layout keeps its first";
}

TEST_F(RestorationTest, WidthsThatFollowTheWindowAreSavedAsNoWidth) {
    struct Case {
        AppLayout layout;
        double users, streams, items;
    };
    // Single lets all three columns follow the window, Compact only the items, and Full none of
    // them.
    for (const auto& c : {Case{AppLayout::Single, kNoWidth, kNoWidth, kNoWidth},
                          Case{AppLayout::Compact, 150, 250, kNoWidth}, Case{AppLayout::Full, 150, 250, 350}}) {
        SCOPED_TRACE(rawValue(c.layout));
        show(1000, c.layout);
        EXPECT_EQ(settings().doubleValue("app.state.controller.users"), c.users);
        EXPECT_EQ(settings().doubleValue("app.state.controller.streams"), c.streams);
        EXPECT_EQ(settings().doubleValue("app.state.controller.items"), c.items);
        // The saved widths stay for the next round: Compact starts from the three kNoWidth values
        // that Single left and must still come out at 150 and 250.
        relaunch();
    }

    // Three kinds of saved value: the no-width mark, a string, and an integer. The first two fall
    // back to the column's own width and the third is taken as 400.
    settings().set(kNoWidth, "app.state.controller.users");
    settings().set(std::string("wide"), "app.state.controller.streams");
    settings().set(std::int64_t{400}, "app.state.controller.items");
    show(1000, AppLayout::Full);
    EXPECT_EQ(widthOf("users"), 150) << "no width saved";
    EXPECT_EQ(widthOf("streams"), 250) << "not a number";
    EXPECT_EQ(widthOf("items"), 400) << "a whole number is a width too";
}

TEST_F(RestorationTest, AGuardLeftByACrashedRestorationStartsFromNothingInMemoryToo) {
    settings().set(true, "crashed.on.restoring.state");
    settings().set(std::string("Feedly/a"), "app.state.user");
    settings().set(std::string("i1"), "app.state.item");
    settings().set(std::string("items"), "app.state.controller");
    settings().set(300.0, "app.state.controller.users");
    // Reading the ids first puts them into the shared AppState, so the test can tell whether the
    // reset reaches memory as well as the settings.
    ASSERT_EQ(AppState::shared().userId(), "Feedly/a") << "read before the root is made";
    ASSERT_EQ(AppState::shared().itemId(), "i1");

    show(1000, AppLayout::Full);
    EXPECT_FALSE(AppState::shared().userId());
    EXPECT_FALSE(AppState::shared().itemId());
    EXPECT_FALSE(settings().hasValue("app.state.user"));
    EXPECT_FALSE(settings().hasValue("app.state.item"));
    EXPECT_EQ(pinnedId(), "users") << "the saved column went with the rest";
    EXPECT_EQ(widthOf("users"), 150);
    // Empty ids alone would not show that no restore was tried; the log does.
    EXPECT_TRUE(std::find(log.begin(), log.end(), "users: restore account Feedly/a") == log.end());
    EXPECT_FALSE(settings().boolValue("crashed.on.restoring.state")) << "this restoration ended";
}

TEST_F(RestorationTest, TheReadyHandlerRunsOnceAfterTheRestorationAndTheLastStoredWins) {
    settings().set(std::string("streams"), "app.state.controller");
    // The root is built by hand instead of through show(), so that handlers can be set before it
    // appears and becomes ready.
    root = RootColumns::create(factory);
    std::vector<std::string> ran;
    root->setReadyHandler([&] { ran.push_back("first"); });
    // The handler reads the pinned column while it runs, so the logged "second streams" shows that
    // pinning came first.
    root->setReadyHandler([&] { ran.push_back("second " + pinnedId()); });
    root->view()->setFrame(ui::Rect(0, 0, 340, 800));
    EXPECT_FALSE(root->isReady());
    window = MainWindow::create(ui::Rect(0, 0, 340, 800));
    window->setContentViewController(root);
    EXPECT_TRUE(root->isReady());
    EXPECT_EQ(ran, std::vector<std::string>{"second streams"}) << "after the saved column was pinned";

    root->layout();
    // Taking the root out of the window and putting it back makes it appear a second time; the
    // handler must not run again.
    window->setContentViewController(nullptr);
    window->setContentViewController(root);
    EXPECT_EQ(ran.size(), 1u) << "the next appearance restores nothing";
    root->setReadyHandler([&] { ran.push_back("late"); });
    EXPECT_EQ(ran.back(), "late") << "a root already ready runs it at once";
}

TEST_F(RestorationTest, TheCoverOfADeferredLaunchStaysUntilTheColumnsAreRestoredThenFades) {
    // This must be set before the root is created, because the cover is already in place before
    // there is a window.
    launchDeferredForReset = true;
    root = RootColumns::create(factory);
    root->view()->setFrame(ui::Rect(0, 0, 800, 600));
    // Kept in a variable because restoreOverlay() turns null once the columns are restored, and
    // the fade has to be followed after that.
    const auto cover = root->restoreOverlay();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->superview(), root->view());
    EXPECT_EQ(cover->layer()->zPosition(), 99);
    EXPECT_EQ(cover->frame(), root->view()->bounds());

    window = MainWindow::create(ui::Rect(0, 0, 800, 600));
    window->setContentViewController(root);
    EXPECT_EQ(root->restoreOverlay(), nullptr);
    frames(600);
    EXPECT_EQ(cover->superview(), nullptr) << "removed once faded";
}

// The account step needs the account in the database.
class RestorationWithStoreTest : public test::RootTest {
protected:
    test::TempStore store;
};

TEST_F(RestorationWithStoreTest, TheSelectionGoesBackIntoTheColumnsWithTheGuardOnDiskMeanwhile) {
    auto database = Store::realm();
    auto user = std::make_shared<User>();
    user->setId("Local/a");
    database->write([&] { ASSERT_TRUE(database->add(user).has_value()); });
    AppState::shared().saveUser(user.get());

    std::optional<bool> guardOnDisk;
    show(1000, AppLayout::Full);
    // The first launch restored the account; look at the next one from the inside.
    relaunch();
    // Set after relaunch() and before show(), so the new root builds its accounts column with the
    // hook in it.
    factory->setMaker("users", [&] {
        auto column = std::make_shared<test::RecordingColumn>("users", 150, log);
        column->onAccountRestore = [&] {
            // A second UserDefaults on the same file shows what has been written to disk, not what
            // the first one holds in memory. The guard has to be there before a column is
            // restored, or a crash in that step would leave no sign.
            const auto onDisk =
                platform::UserDefaults::open(settings().file(), platform::UserDefaults::Sharing::thisProcess);
            guardOnDisk = onDisk->boolValue("crashed.on.restoring.state");
        };
        columns["users"] = column;
        return column;
    });
    show(1000, AppLayout::Full);
    // The optional stays empty if the hook never ran, and then this fails too.
    EXPECT_EQ(guardOnDisk, true);
    std::vector<std::string> restored;
    // The log has other lines as well; those with ": restore " are the steps of the chain, in
    // order.
    std::copy_if(log.begin(), log.end(), std::back_inserter(restored),
                 [](const std::string& line) { return line.find(": restore ") != std::string::npos; });
    EXPECT_EQ(restored,
              (std::vector<std::string>{"users: restore account Local/a", "streams: restore sidebar Local/a"}))
        << "no saved row: the chain ends at the sidebar";
    EXPECT_FALSE(settings().boolValue("crashed.on.restoring.state"));
}

TEST_F(RestorationWithStoreTest, EachColumnIsRestoredOnlyOnceTheOneBeforeItAnsweredAndTheSavedColumnIsPinnedAnyway) {
    auto database = Store::realm();
    auto user = std::make_shared<User>();
    user->setId("Local/a");
    auto item = std::make_shared<Item>();
    item->setId("Local/a/i1");
    database->write([&] {
        ASSERT_TRUE(database->add(user).has_value());
        item->setUser(user);
        ASSERT_TRUE(database->add(item).has_value());
    });
    // A row with nothing but its user filled in; it is enough for the chain to go on from the
    // sidebar to the list.
    Stream::Object accountRow;
    accountRow.id.user = "Local/a";
    AppState::shared().saveUser(user.get());
    AppState::shared().saveStream(&accountRow);
    AppState::shared().saveItem(item.get());
    settings().set(std::string("items"), "app.state.controller");

    struct Case {
        const char* refusing; // the column whose restore fails
        std::vector<std::string> chain;
    };
    // The chain stops after the column that refuses, whose own attempt is still logged. The empty
    // name matches no column, so all four accept in the first case; with "streams" refusing, the
    // list and the article are not asked.
    const Case cases[] = {
        {"",
         {"users: restore account Local/a", "streams: restore sidebar Local/a", "items: restore list Local/a/i1",
          "article: restore article Local/a/i1"}},
        {"streams", {"users: restore account Local/a", "streams: restore sidebar Local/a"}},
        {"users", {"users: restore account Local/a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusing);
        relaunch();
        // The id is copied into the maker as a string because the maker runs later, in show(),
        // when this loop variable is gone.
        for (const char* id : {"users", "streams", "items", "article"})
            factory->setMaker(id, [&, id = std::string(id)] {
                auto column = std::make_shared<test::RecordingColumn>(
                    id, id == "article" ? corekit::nav::CoreSizeableViewController::kFlexibleWidth : 200, log);
                column->answers = id != c.refusing;
                columns[id] = column;
                return column;
            });
        show(340, AppLayout::Single);
        std::vector<std::string> restored;
        std::copy_if(log.begin(), log.end(), std::back_inserter(restored),
                     [](const std::string& line) { return line.find(": restore ") != std::string::npos; });
        EXPECT_EQ(restored, c.chain);
        // The pin doesn't depend on the chain: even when the accounts column refuses, the saved
        // column is pinned.
        EXPECT_EQ(pinnedId(), "items");
    }
}

} // namespace
} // namespace tarvel::app
