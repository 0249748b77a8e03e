/*
 * Checks which accounts the scheduler syncs in full and which it only asks to send their edits, at
 * launch, after a wake and on timer ticks. A recording connector is registered for a test service
 * and writes each start into one process-wide log under the account's external id. A test stores
 * accounts with different settings, triggers a moment, turns the main loop where the work is
 * posted there, and compares the log it takes. Taking empties the log, so every comparison covers
 * only what happened since the last one. The wake is tested twice, by a direct call and through a
 * signal on a private D-Bus daemon.
 */
#include <any>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "appcore/Flags.h"
#include "appcore/SyncScheduler.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnector.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::app {
namespace {

constexpr std::string_view kService = "SchedulerTest";

// What the fake connectors were asked, by account external id: "full" or "edits", in order.
struct SyncLog {
    // Guards the calls. The wake test takes it directly, because it has to look at the calls
    // without emptying them.
    std::mutex lock;
    std::map<std::string, std::vector<std::string>> calls;

    void record(const std::string& userId, std::string kind) {
        std::lock_guard guard(lock);
        // Keeps what follows the first slash: "SchedulerTest/every15" is logged as "every15". An
        // id without a slash would be kept whole, since npos + 1 wraps to 0.
        calls[userId.substr(userId.find('/') + 1)].push_back(std::move(kind));
    }
    std::map<std::string, std::vector<std::string>> take() {
        std::lock_guard guard(lock);
        // Reading and emptying happen under one lock, so a start recorded from another thread
        // lands either in this result or in the next, and is not lost between the two.
        return std::exchange(calls, {});
    }
};

SyncLog& syncLog() {
    static SyncLog log;
    return log;
}

// Records the two kinds of start instead of running anything.
class RecordingConnector final : public ServiceConnector {
public:
    using ServiceConnector::ServiceConnector;
    // Reports a started sync but drops the completion without calling it, so nothing that waits
    // for the end of a sync will run in these tests.
    bool sync(Completion) override {
        syncLog().record(userid(), "full");
        return true;
    }
    void startEditSync() override { syncLog().record(userid(), "edits"); }
};

using Calls = std::map<std::string, std::vector<std::string>>;

class SyncSchedulerTest : public testing::Test {
protected:
    void SetUp() override {
        // The class is registered under the prefix and the service name before a test adds any
        // account, so the connectors made for these accounts are the recording ones.
        ServiceConnector::registerClass(
            std::string(ServiceConnector::kClassPrefix) + std::string(kService),
            [](const User& user) { return ServiceConnector::create<RecordingConnector>(user); });
        // The cached defaults, the launch flag and the log outlive a single test, so each is put
        // back to its starting state here.
        User::Defaults::discardCacheForTesting();
        didStartLaunchSyncs.store(false);
        syncLog().take();
    }
    void TearDown() override {
        tarvel::test::settleRuns();
        // The stored settings of an account sit in the program settings under its full id and
        // would otherwise still be there for a later test that uses the same external id.
        for (const auto& id : m_accounts)
            tarvel::test::TempStore::programSettings()->removeObject(id);
        User::Defaults::discardCacheForTesting();
        didStartLaunchSyncs.store(false);
    }

    // An account of the recording service; interval and on-wake stored only when given.
    void account(const std::string& extId, std::optional<std::int64_t> interval, bool onWake = false,
                 bool sharingOnly = false, bool deleted = false) {
        tarvel::test::addAccount(std::string(kService), extId);
        const auto id = std::string(kService) + "/" + extId;
        m_accounts.push_back(id);
        // The write is waited for, so the account read back below already carries both flags.
        tarvel::test::writeAndWait([&](platform::Database& database) {
            auto user = database.object<User>(id);
            user->setSharingOnly(sharingOnly);
            user->setDeleted(deleted);
        });
        auto user = Store::realm()->object<User>(id);
        auto defaults = User::Defaults::forUser(*user);
        // Without an interval the key stays absent, which is a case of its own: the "on-start"
        // account of the table is synced in full at launch through it.
        if (interval)
            defaults->set(platform::PropertyValue(*interval), User::Defaults::Key::syncingInterval);
        // False is not written, so an account made with false has no stored choice; setOnWake
        // stores either value explicitly.
        if (onWake)
            defaults->set(platform::PropertyValue(true), User::Defaults::Key::syncingOnWake);
    }
    void setOnWake(const std::string& extId, bool onWake) {
        auto user = Store::realm()->object<User>(std::string(kService) + "/" + extId);
        User::Defaults::forUser(*user)->set(platform::PropertyValue(onWake), User::Defaults::Key::syncingOnWake);
    }

    // One account of each kind the rules tell apart.
    void addTheTable() {
        // The sharing-only flag outweighs the interval: this account gets only edits at every
        // moment, even on the tick of its own 15 minutes.
        account("sharing", 15, false, true);
        // With -99 the full sync comes after a wake, even without the on-wake setting, and the
        // launch sends only edits.
        account("after-wake", -99);
        // With -1 neither the launch nor a timer starts a full sync; a wake does once on-wake is
        // set.
        account("manual", -1);
        account("on-start", std::nullopt);
        account("every15", 15);
        account("hourly", 60);
        // Has both an interval and on-wake, so only its deletion can explain why it is missing
        // from every expected map.
        account("deleted", 15, true, false, true);
    }

    tarvel::test::TempStore m_store;
    // Declared after the store, so it is destroyed before the store it works on.
    std::shared_ptr<SyncScheduler> m_scheduler = SyncScheduler::create();
    std::vector<std::string> m_accounts;
};

// Whole maps are compared, not single accounts, so an account that should be left out, such as the
// deleted one, fails the test as soon as it appears. A list with one entry also shows that no
// account was started twice.
TEST_F(SyncSchedulerTest, EachMomentSyncsTheAccountsItsRulesName) {
    addTheTable();
    const std::vector<std::string> E{"edits"}, F{"full"};

    m_scheduler->startLaunchSyncs();
    EXPECT_TRUE(syncLog().take().empty()) << "the launch syncs wait for the next turn of the main loop";
    EXPECT_FALSE(didStartLaunchSyncs.load());
    tarvel::test::drainMain();
    EXPECT_EQ(
        syncLog().take(),
        (Calls{{"sharing", E}, {"after-wake", E}, {"manual", E}, {"on-start", F}, {"every15", F}, {"hourly", F}}));
    EXPECT_TRUE(didStartLaunchSyncs.load());

    // The log is read straight after the call, without a turn of the main loop: a wake starts its
    // syncs directly, unlike the launch.
    m_scheduler->syncAfterWake();
    EXPECT_EQ(
        syncLog().take(),
        (Calls{{"sharing", E}, {"after-wake", F}, {"manual", E}, {"on-start", E}, {"every15", E}, {"hourly", E}}));

    // Sharing and deleted accounts get the setting too, to show that it lifts neither of them to a
    // full sync.
    for (auto extId : {"sharing", "after-wake", "manual", "on-start", "every15", "hourly", "deleted"})
        setOnWake(extId, true);
    m_scheduler->syncAfterWake();
    EXPECT_EQ(
        syncLog().take(),
        (Calls{{"sharing", E}, {"after-wake", F}, {"manual", F}, {"on-start", F}, {"every15", F}, {"hourly", F}}));

    // Only the account whose interval equals the tick is synced in full; the others send edits
    // although all of them now have on-wake set. The payload is a plain int here and a 64-bit
    // integer below, and both types have to be accepted.
    m_scheduler->timerFired(std::any(15));
    EXPECT_EQ(
        syncLog().take(),
        (Calls{{"sharing", E}, {"after-wake", E}, {"manual", E}, {"on-start", E}, {"every15", F}, {"hourly", E}}));
    m_scheduler->timerFired(std::any(std::int64_t{60}));
    EXPECT_EQ(syncLog().take().at("hourly"), F);

    // The empty payload, the text "15" and the floating-point 15.0 are all refused, so a value
    // that merely looks like 15 does not count as an interval.
    for (const auto& payload : {std::any(), std::any(std::string("15")), std::any(15.0)}) {
        m_scheduler->timerFired(payload);
        EXPECT_TRUE(syncLog().take().empty()) << "a payload that is not an integer starts nothing";
    }
}

TEST_F(SyncSchedulerTest, TheTimersTickEachAtItsOwnInterval) {
    platform::ManualClock clock;
    // The override has to stand before the timers are scheduled, so that they are set on the
    // manual clock and not on the real one.
    platform::ClockOverride installed(clock);
    account("every15", 15);
    account("half-hourly", 30);
    m_scheduler->scheduleTimers();
    m_scheduler->scheduleTimers(); // once only
    EXPECT_EQ(clock.scheduled(), SyncScheduler::kTimers.size());

    clock.advance(std::chrono::minutes(30));
    // The ticks that came due while the clock advanced still need the main loop to start their
    // syncs.
    tarvel::test::drainMain();
    // Ticks: 5, 10, 15, 20, 25, 30 (five minutes), 15, 30 (fifteen), 30 (thirty).
    const auto calls = syncLog().take();
    const auto count = [](const std::vector<std::string>& kinds, const std::string& kind) {
        return std::count(kinds.begin(), kinds.end(), kind);
    };
    // Nine ticks reach each account. The 15-minute account has two of its own, at 15 and 30, and
    // seven from the other timers (six of five minutes, one of thirty).
    EXPECT_EQ(count(calls.at("every15"), "full"), 2);
    EXPECT_EQ(count(calls.at("every15"), "edits"), 7);
    // The 30-minute account has one tick of its own, and eight from the other timers: six of five
    // minutes and two of fifteen.
    EXPECT_EQ(count(calls.at("half-hourly"), "full"), 1);
    EXPECT_EQ(count(calls.at("half-hourly"), "edits"), 8);

    // Twelve hours pass on the clock after the scheduler is gone, which would bring many ticks if
    // a timer had outlived it.
    m_scheduler.reset();
    clock.advance(std::chrono::hours(12));
    tarvel::test::drainMain();
    EXPECT_TRUE(syncLog().take().empty()) << "a scheduler gone starts nothing";
}

// A message bus of the test's own that stands in for the system bus, where anyone may own logind's name.
class PrivateSystemBus final {
public:
    PrivateSystemBus() {
        const auto config = m_folder.path() / "bus.conf";
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the daemon is started with it.
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << m_folder.path().string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "<allow own=\"*\"/></policy></busconfig>\n";
        const std::string configArg = "--config-file=" + config.string();
        // The daemon prints its address to standard output, which is the pipe read below. Without
        // forking, the process id we get is the daemon's own, the one the destructor has to stop.
        const char* args[] = {"dbus-daemon", configArg.c_str(), "--nofork", "--print-address=1", nullptr};
        int out = -1;
        // When the spawn fails, the address stays empty and the process id 0; the test checks the
        // address before it goes on. The child is not reaped by GLib, which leaves the wait to the
        // destructor.
        if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(args), nullptr,
                                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                                      &m_pid, nullptr, &out, nullptr, nullptr))
            return;
        char c = 0;
        // Blocks until the daemon has printed its line, so there is no need to sleep and retry. If
        // it exits first, the read meets the end of the pipe and the address stays empty.
        while (read(out, &c, 1) == 1 && c != '\n')
            m_address.push_back(c);
        close(out);
    }
    ~PrivateSystemBus() {
        if (m_connection)
            g_object_unref(m_connection);
        // The check matters: kill with process id 0 would signal the test's own process group.
        // Waiting for the exit leaves no zombie behind, and the folder member, destroyed after
        // this body, is removed only once the daemon has gone.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& address() const { return m_address; }

    // Takes logind's name on a connection of its own and sends its sleep signal.
    bool actAsLogind() {
        // The message bus flag makes the connection say Hello to the daemon and get a unique name,
        // which it needs before it can ask for another one.
        m_connection =
            g_dbus_connection_new_for_address_sync(m_address.c_str(),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, nullptr);
        if (!m_connection)
            return false;
        // Owning the name matters because a D-Bus subscription that names org.freedesktop.login1
        // as its sender gets only signals from that name's owner.
        GVariant* reply = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.freedesktop.login1", 0u), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (!reply)
            return false;
        g_variant_unref(reply);
        return true;
    }
    // Broadcast without a destination, as logind does: true before the machine sleeps, false after
    // it has woken. The flush sends the signal out before the method returns.
    void prepareForSleep(bool sleeping) {
        g_dbus_connection_emit_signal(m_connection, nullptr, "/org/freedesktop/login1",
                                      "org.freedesktop.login1.Manager", "PrepareForSleep",
                                      g_variant_new("(b)", sleeping), nullptr);
        g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
    }

private:
    tarvel::test::TempDir m_folder;
    GPid m_pid = 0;
    std::string m_address;
    GDBusConnection* m_connection = nullptr;
};

TEST_F(SyncSchedulerTest, AWakeFromLogindSyncsTheAccountsOfTheWakeRule) {
    account("after-wake", -99);
    account("manual", -1);

    PrivateSystemBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    // The bus address is in the environment by now, so the scheduler meets the private bus. It has
    // to subscribe before the signals are sent, since D-Bus does not keep them for later
    // subscribers.
    ASSERT_TRUE(m_scheduler->observeWake());
    ASSERT_TRUE(bus.actAsLogind());

    bus.prepareForSleep(true);
    bus.prepareForSleep(false);
    // Waits until both accounts have an entry. The predicate looks under the lock and does not
    // take the log, since taking it would empty what the comparison below needs.
    ASSERT_TRUE(tarvel::test::runMainUntil([] {
        std::lock_guard guard(syncLog().lock);
        return syncLog().calls.size() == 2;
    }));
    // The signal for going to sleep was sent first, so had it started a pass, the accounts would
    // show a second entry here.
    EXPECT_EQ(syncLog().take(), (Calls{{"after-wake", {"full"}}, {"manual", {"edits"}}}))
        << "one pass, for the wake and not for going to sleep";
    m_scheduler.reset(); // unsubscribes before the bus goes
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

} // namespace
} // namespace tarvel::app
