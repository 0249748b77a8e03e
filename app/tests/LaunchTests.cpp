#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ColumnFactory.h"
#include "app/Launch.h"
#include "app/MainWindow.h"
#include "app/RootColumns.h"
#include "appcore/AppState.h"
#include "appcore/ArticlePaneColumn.h"
#include "appcore/Flags.h"
#include "appcore/SyncScheduler.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "store/User_Backup.h"
#include "store/testsupport/TempStore.h"

namespace tarvel::app {
namespace {

using namespace std::chrono_literals;

// The launch over a fresh store and a window that is never shown; the launch's timers run on the test's clock.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings().removeObject(kCrashedOnOpeningRealm);
        AppState::shared().discardForTesting();
        User::Accounts::resetForTesting();
    }
    void TearDown() override {
        launch.reset();
        test::drainMainQueue();
        User::Accounts::resetForTesting();
        AppState::shared().discardForTesting();
        AppState::shared().resetSavedState(true);
        settings().removeObject(kCrashedOnOpeningRealm);
        launchDeferredForReset = false;
        didStartLaunchSyncs = false;
    }
    static platform::UserDefaults& settings() { return *test::TempStore::programSettings(); }

    Launch::Environment environment() {
        Launch::Environment env;
        env.window = window;
        env.factory = std::make_shared<ColumnFactory>(); // placeholders only
        env.hostWindow = [this](const std::shared_ptr<MainWindow>& hosted) {
            log.push_back(hosted->contentViewController() ? "host after content" : "host");
        };
        env.hideWindow = [this](bool hidden) { log.push_back(hidden ? "hide" : "show"); };
        env.offerReset = [this](Launch::ResetAnswered answered) {
            log.push_back("offer");
            answered(answer);
        };
        env.resetDatabase = [this]() -> Result<> {
            log.push_back("reset");
            return {};
        };
        env.applyAppearance = [this](RootColumns& root) {
            log.push_back(window->contentViewController().get() == &root ? "appearance on the content" : "appearance");
        };
        env.installMenus = [this] {
            log.push_back(std::string("menus, crash flag ") +
                          (settings().boolValue(kCrashedOnOpeningRealm) ? "set" : "clear"));
        };
        env.observeWake = false;
        env.showLauncherBadge = false;
        env.widgetUpdate = [this] { log.push_back("widgets"); };
        return env;
    }
    void startLaunch(bool offerReset = false) {
        launch = Launch::create(environment());
        launch->start(offerReset);
    }
    // The account's id.
    static std::string addAccount(const std::string& extId) {
        std::string id;
        Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
            auto user = std::make_shared<User>(database.object<Service>("Feedly"), extId);
            user->setTitle("Account " + extId);
            (void)database.add(user);
            id = user->id();
        });
        return id;
    }
    static std::string backupText() {
        std::ifstream file(*User::Accounts::backupFilePath());
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static bool backupLists(const std::string& extId) {
        return backupText().find("\"extId\":\"" + extId + "\"") != std::string::npos;
    }

    test::TempStore store;
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
    std::shared_ptr<MainWindow> window = MainWindow::create(ui::Rect(0, 0, 1000, 700));
    std::shared_ptr<Launch> launch;
    std::vector<std::string> log;
    Launch::ResetAnswer answer = Launch::ResetAnswer::closed;
};

TEST_F(LaunchTest, TheProgramsFactoryMakesTheReadingPane) {
    auto column = ColumnFactory::shared()->make("article");
    ASSERT_TRUE(column);
    EXPECT_EQ(column->id(), "article");
    EXPECT_NE(dynamic_cast<ArticlePaneColumn*>(column.get()), nullptr) << "not the placeholder";
}

TEST_F(LaunchTest, TheCrashFlagCoversTheWholeLaunchAndIsClearedOnTheNextMainTurn) {
    startLaunch();
    EXPECT_EQ(log, (std::vector<std::string>{"host", "appearance on the content", "menus, crash flag set"}))
        << "hosted before the root is set, the menus after the theme";
    ASSERT_TRUE(launch->root());
    EXPECT_EQ(window->contentViewController(), launch->root());
    EXPECT_TRUE(settings().boolValue(kCrashedOnOpeningRealm)) << "still inside the launch's main turn";

    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_FALSE(settings().boolValue(kCrashedOnOpeningRealm));
    EXPECT_TRUE(didStartLaunchSyncs) << "the launch syncs run on the next turn too";
}

TEST_F(LaunchTest, TheLaunchSyncsWaitForTheWindowsFirstFrame) {
    std::function<void()> waiting;
    auto env = environment();
    env.afterFirstFrame = [&](std::function<void()> run) { waiting = std::move(run); };
    launch = Launch::create(std::move(env));
    launch->start(false);
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_FALSE(didStartLaunchSyncs) << "started before the first frame";
    ASSERT_TRUE(waiting);
    waiting();
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_TRUE(didStartLaunchSyncs);
}

TEST_F(LaunchTest, AStartAfterACrashDefersTheLaunchBehindAHiddenWindowWithoutAskingItself) {
    settings().set(true, kCrashedOnOpeningRealm);
    startLaunch();
    EXPECT_TRUE(launch->isResetting());
    EXPECT_TRUE(launchDeferredForReset);
    EXPECT_EQ(log, (std::vector<std::string>{"hide"}));
    launch->activeDidChange();
    EXPECT_EQ(log.size(), 1u) << "no widget export while resetting";

    ASSERT_TRUE(test::runMainUntil([&] { return launch->hasLaunched(); }));
    EXPECT_FALSE(launch->isResetting());
    EXPECT_EQ(log,
              (std::vector<std::string>{"hide", "host", "appearance on the content", "menus, crash flag set", "show"}));
    EXPECT_TRUE(Store::crashedOnLastOpen()) << "the store's opening asks";
}

TEST_F(LaunchTest, TheResetOfferResetsOnlyOnItsResetButton) {
    struct Case {
        Launch::ResetAnswer answer;
        bool resets;
    };
    const Case cases[] = {
        {Launch::ResetAnswer::closed, false},
        {Launch::ResetAnswer::cancel, false},
        {Launch::ResetAnswer::reset, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        log.clear();
        answer = c.answer;
        window = MainWindow::create(ui::Rect(0, 0, 1000, 700));
        startLaunch(true);
        EXPECT_EQ(log, (std::vector<std::string>{"hide"})) << "asked on the next main turn";
        ASSERT_TRUE(test::runMainUntil([&] { return launch->hasLaunched(); }));
        std::vector<std::string> expected{"hide", "offer"};
        if (c.resets)
            expected.push_back("reset");
        for (const char* step : {"host", "appearance on the content", "menus, crash flag set", "show"})
            expected.push_back(step);
        EXPECT_EQ(log, expected);
        launch->shutdown();
        launch.reset();
        ASSERT_TRUE(test::drainMainQueue());
    }
}

TEST_F(LaunchTest, TheAccountBackupFollowsADeletedAccountASecondLaterAndIsWrittenAgainAtShutdown) {
    startLaunch();
    ASSERT_TRUE(test::drainMainQueue());
    addAccount("kept");
    const auto gone = addAccount("gone");
    ASSERT_TRUE(test::runMainUntil([] { return User::Accounts::backups().size() == 2; }));
    clock.advance(1s);
    ASSERT_TRUE(test::runMainUntil([] { return backupLists("gone"); }));

    Store::IO::writer()->performAndWait(
        true, [&](platform::Database& database) { database.object<User>(gone)->setDeleted(true); });
    ASSERT_TRUE(test::runMainUntil([] { return User::Accounts::backups().size() == 1; }));
    ASSERT_TRUE(test::drainMainQueue());
    clock.advance(900ms);
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_TRUE(backupLists("gone")) << "not before a second has passed";
    clock.advance(100ms);
    ASSERT_TRUE(test::runMainUntil([] { return !backupLists("gone"); }));
    EXPECT_TRUE(backupLists("kept"));
    const auto path = *User::Accounts::backupFilePath();
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    std::filesystem::remove(path);
    launch->shutdown();
    EXPECT_TRUE(backupLists("kept")) << "written at once at termination";
    EXPECT_EQ(std::filesystem::file_size(Store::realm()->path().string() + "-wal"), 0u) << "the log left in the file";
}

TEST_F(LaunchTest, ActivationRefreshesTheWidgetsOnceLaunched) {
    startLaunch();
    log.clear();
    launch->activeDidChange();
    EXPECT_EQ(log, (std::vector<std::string>{"widgets"}));
}

} // namespace
} // namespace tarvel::app
