#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/foundation/Localization.h"
#include "platform/support/Result.h"

namespace tarvel::app {

class ColumnFactory;
class MainWindow;
class RootColumns;
class SyncScheduler;

// The program's launch and the duties of its application delegate that need no display: the reset offer, the
// launch steps in order, activation, and termination with the account backup. The crash flag is set and on disk
// before the store is configured and is cleared on the main turn after the launch returned, so a crash anywhere in
// the launch is seen by the next start. The main window is handed in, hosted before the root becomes its content.
// Thread: main.
class Launch final : public std::enable_shared_from_this<Launch> {
public:
    enum class ResetAnswer { cancel, reset, closed };
    using ResetAnswered = std::function<void(ResetAnswer)>;

    static constexpr std::string_view kResetTitle = platform::localizable("Do you want to reset Tarvel?");
    static constexpr std::string_view kResetInfo = platform::localizable(
        "Resetting Tarvel will delete all content. Settings and account information are not affected by this. If "
        "you're using a sync service or Cloud Sync, Tarvel will fetch all data again after resetting. If you're using "
        "Local/RSS, your data won't be restored!\n");
    static constexpr std::string_view kResetButton = platform::localizable("Reset Tarvel");
    static constexpr std::string_view kCancelButton = platform::localizable("Cancel");
    static constexpr double kBackupDelay = 1.0; // seconds of quiet after an account change before "users.json"

    // What the launch works with; each empty part has the program's default.
    struct Environment {
        std::shared_ptr<MainWindow> window; // required
        std::shared_ptr<const ColumnFactory> factory;
        // Gives the window its place on screen before it gets the root; nothing without a display.
        std::function<void(const std::shared_ptr<MainWindow>&)> hostWindow;
        // Hides the window while the launch waits for the reset offer or a crashed start (false shows it again).
        std::function<void(bool hidden)> hideWindow;
        // Asks the reset question modally and calls back once with the answer.
        std::function<void(ResetAnswered)> offerReset;
        std::function<Result<>()> resetDatabase;
        // Applies the stored appearance to the root, once it is the window's content.
        std::function<void(RootColumns&)> applyAppearance;
        // The main menus with the shortcut list, after the appearance.
        std::function<void()> installMenus;
        std::shared_ptr<SyncScheduler> scheduler;
        // Runs what can wait until the window's first frame is drawn (the launch syncs); at once by default.
        std::function<void(std::function<void()>)> afterFirstFrame;
        std::function<void()> widgetUpdate;
        bool observeWake = true;
        bool showLauncherBadge = true;
    };

    static std::shared_ptr<Launch> create(Environment environment);
    ~Launch();
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    // Runs the launch now, or one main turn later behind the reset question (offerReset: the user asked for it
    // with --reset) or behind a start that found the crash flag set, whose store opening then asks itself.
    void start(bool offerReset);
    bool isResetting() const { return m_resetting; }
    bool hasLaunched() const { return m_launched; }
    const std::shared_ptr<RootColumns>& root() const { return m_root; }
    const std::shared_ptr<MainWindow>& window() const { return m_env.window; }

    // The application became active or resigned it: the widgets follow, except while a reset is pending.
    void activeDidChange();
    // Termination: writes "users.json" once more. Nothing before the launch ran.
    void shutdown();

private:
    explicit Launch(Environment environment);
    void run();
    void scheduleBackupWrite();

    Environment m_env;
    std::shared_ptr<RootColumns> m_root;
    bool m_resetting = false;
    bool m_launched = false;
    std::uint64_t m_backupGeneration = 0;
};

} // namespace tarvel::app
