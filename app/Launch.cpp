#include "app/Launch.h"

#include <chrono>
#include <memory>

#include "app/ColumnFactory.h"
#include "app/MainWindow.h"
#include "app/RootColumns.h"
#include "appcore/Flags.h"
#include "appcore/LaunchSetup.h"
#include "appcore/SyncScheduler.h"
#include "appcore/WidgetData.h"
#include "corekit/base/Appearance.h"
#include "corekit/launcherbadge/LauncherBadge.h"
#include "lists/MeasuredSizes.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "platform/ui/MainThread.h"
#include "store/MemoryRelease.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User_Accounts.h"
#include "store/User_Backup.h"

namespace tarvel::app {
namespace {

constexpr std::chrono::seconds kCheckpointAtQuitWait{2};
// What the start freed (most of it the toolkit's shader compiling) goes back to the system once the launch's own
// follow-ups, the purge 5 s in among them, have run and the program has gone quiet (a long list's first load and
// measuring can outlast them), with the connections' caches and their maps' entries of the objects that load read
// (at 250,000 articles some 36 MB a list kept until a sync's end); a sync's end gives back what it freed itself.
constexpr double kReturnMemoryAfterFirstFrame = 8;

Launch::Environment withDefaults(Launch::Environment env) {
    if (!env.factory)
        env.factory = ColumnFactory::shared();
    if (!env.hostWindow)
        env.hostWindow = [](const std::shared_ptr<MainWindow>&) {};
    if (!env.hideWindow)
        env.hideWindow = [](bool) {};
    if (!env.offerReset)
        env.offerReset = [](Launch::ResetAnswered answered) { answered(Launch::ResetAnswer::closed); };
    if (!env.resetDatabase)
        env.resetDatabase = [] { return Store::resetDatabase(); };
    if (!env.installMenus)
        env.installMenus = [] {};
    if (!env.applyAppearance)
        env.applyAppearance = [](RootColumns& root) { root.apply(corekit::Appearance::light()); };
    if (!env.scheduler)
        env.scheduler = SyncScheduler::create();
    if (!env.afterFirstFrame)
        env.afterFirstFrame = [](std::function<void()> run) { run(); };
    if (!env.widgetUpdate)
        env.widgetUpdate = [] { WidgetData::update(); };
    return env;
}

void writeBackups() {
    if (auto written = User::Accounts::writeBackupFile(); !written)
        logLine("users.json: " + written.error().message);
}

} // namespace

std::shared_ptr<Launch> Launch::create(Environment environment) {
    return std::shared_ptr<Launch>(new Launch(std::move(environment)));
}

Launch::Launch(Environment environment) : m_env(withDefaults(std::move(environment))) {
}

Launch::~Launch() {
    if (m_launched)
        User::Accounts::setBackupsChangeHandler(nullptr);
}

void Launch::start(bool offerReset) {
    TARVEL_UI_ASSERT_MAIN();
    const bool crashedLastTime = platform::UserDefaults::standard()->boolValue(kCrashedOnOpeningRealm);
    if (!offerReset && !crashedLastTime) {
        run();
        return;
    }
    // The window stays hidden and the restoration covers the columns until the deferred launch has run.
    m_resetting = true;
    launchDeferredForReset = true;
    m_env.hideWindow(true);
    const auto finish = [weak = weak_from_this()] {
        platform::MainQueue::async([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->run();
            self->m_env.hideWindow(false);
            self->m_resetting = false;
        });
    };
    if (!offerReset) {
        // The store's own crash alert asks when the launch first opens it.
        finish();
        return;
    }
    platform::MainQueue::async([weak = weak_from_this(), finish] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_env.offerReset([weak, finish](ResetAnswer answer) {
            auto inner = weak.lock();
            if (!inner)
                return;
            // Only the explicit button deletes the content; closing the question is a cancel.
            if (answer == ResetAnswer::reset)
                if (auto reset = inner->m_env.resetDatabase(); !reset)
                    logLine("reset: " + reset.error().message);
            finish();
        });
    });
}

void Launch::run() {
    if (m_launched)
        return;
    m_launched = true;
    if (auto armed = Store::armOpeningCrashGuard(); !armed)
        logLine("crash guard: " + armed.error().message);
    Store::setUpConfiguration();
    LaunchSetup::run();
    platform::MainQueue::async([] { Store::clearOpeningCrashFlag(); });

    // The backup file follows the account list between launches, so a crash cannot bring deleted accounts back.
    User::Accounts::setBackupsChangeHandler([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->scheduleBackupWrite();
    });

    auto& window = m_env.window;
    setCurrentBackingScale(window->backingScaleFactor());
    // Hosted first, so the root's view takes the host's size when it becomes the content.
    m_env.hostWindow(window);
    m_root = RootColumns::create(m_env.factory);
    window->setContentViewController(m_root);
    m_env.applyAppearance(*m_root);
    // The menus validate against the root and its theme as they are built.
    m_env.installMenus();

    if (m_env.observeWake)
        (void)m_env.scheduler->observeWake();
    m_env.afterFirstFrame([scheduler = m_env.scheduler] {
        scheduler->startLaunchSyncs();
        MemoryRelease::shared().afterQuiet(kReturnMemoryAfterFirstFrame);
    });
    m_env.scheduler->scheduleTimers();
    if (m_env.showLauncherBadge)
        (void)corekit::LauncherBadge::shared();
}

void Launch::scheduleBackupWrite() {
    const auto generation = ++m_backupGeneration;
    platform::Clock::current().schedule(platform::Clock::seconds(kBackupDelay), [weak = weak_from_this(), generation] {
        platform::MainQueue::async([weak, generation] {
            if (auto self = weak.lock(); self && self->m_backupGeneration == generation)
                writeBackups();
        });
    });
}

void Launch::activeDidChange() {
    if (!m_resetting && m_launched)
        m_env.widgetUpdate();
}

void Launch::shutdown() {
    if (!m_launched)
        return;
    ++m_backupGeneration; // a pending debounced write would only repeat this one
    writeBackups();
    if (auto saved = lists::MeasuredSizes::shared()->save(); !saved)
        logLine("row sizes: " + saved.error().detail);
    // The store's log goes into its file behind the writes still queued. Waited for a bounded time only: a queued
    // block may itself wait on this thread.
    auto done = std::make_shared<platform::Semaphore>();
    Store::IO::writer()->perform(false, [done](platform::Database& database) {
        database.checkpoint();
        done->signal();
    });
    done->waitFor(kCheckpointAtQuitWait);
}

} // namespace tarvel::app
