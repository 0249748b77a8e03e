/*
 * Starts the accounts' syncs at launch, after a wake and on repeating timers. Each trigger becomes
 * a number of minutes (0 for the launch, -99 for a wake, 5 to 720 for a timer) and walks the
 * accounts that are not deleted, handing each to syncIfDue(), which chooses between a full sync
 * and sending edits. Callbacks given to the main queue, the clock and the bus hold the scheduler
 * weakly, so it must be owned by a shared_ptr, which create() sees to.
 */
#include "appcore/SyncScheduler.h"

#include <string>

#include <gio/gio.h>

#include "appcore/Flags.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "sync/ServiceConnector.h"

namespace tarvel::app {
namespace {

using platform::Field;

constexpr const char* kLogin1Name = "org.freedesktop.login1";
constexpr const char* kLogin1Path = "/org/freedesktop/login1";
constexpr const char* kLogin1Manager = "org.freedesktop.login1.Manager";

// The accounts that are not deleted, in database order, on main's own connection: the syncs start from main.
template <typename Body> void forEachActiveAccount(Body body) {
    auto users = Store::realm()->query<User>().filter(Field(User::Properties::deleted) == false);
    for (const auto& user : users)
        body(*user);
}

// An any_cast matches the exact type held and converts nothing, so both int (what the timers pass)
// and std::int64_t are tried; a string, a double or an empty value gives nullopt.
std::optional<std::int64_t> integerPayload(const std::any& value) {
    if (const auto* i = std::any_cast<int>(&value))
        return *i;
    if (const auto* l = std::any_cast<std::int64_t>(&value))
        return *l;
    return std::nullopt;
}

} // namespace

struct SyncScheduler::Bus {
    GDBusConnection* connection = nullptr; // one reference
    guint subscription = 0;

    // Unsubscribing needs the connection, so it comes before the reference is dropped. It also
    // makes GLib run the destroy notify that frees the weak pointer given at subscription.
    ~Bus() {
        if (connection) {
            if (subscription)
                g_dbus_connection_signal_unsubscribe(connection, subscription);
            g_object_unref(connection);
        }
    }
};

std::shared_ptr<SyncScheduler> SyncScheduler::create() {
    // The constructor is private, out of std::make_shared's reach, hence the plain new.
    return std::shared_ptr<SyncScheduler>(new SyncScheduler);
}

// Defined here, where Bus is complete, because the unique_ptr must see the whole type to delete
// it.
SyncScheduler::~SyncScheduler() = default;

void SyncScheduler::syncIfDue(const User& user, std::int64_t interval) {
    auto connector = userConnector(user);
    if (user.sharingOnly()) {
        connector->startEditSync();
        return;
    }
    auto defaults = User::Defaults::forUser(user);
    const auto stored = defaults->integer(User::Defaults::Key::syncingInterval);
    // A stored 30 syncs fully on the 30-minute tick and at launch (30 >= 1), but sends edits on
    // the 15-minute tick. A stored -99 equals the wake's interval and fails both launch tests.
    const bool full = stored == interval || (stored >= 1 && interval == 0) ||
                      (interval == kIntervalAfterWake && defaults->boolValue(User::Defaults::Key::syncingOnWake));
    if (full)
        connector->sync({}); // refused while a run is going, which is fine: that run fetches already
    else
        connector->startEditSync();
}

void SyncScheduler::startLaunchSyncs() {
    platform::MainQueue::async([weak = weak_from_this()] {
        if (!weak.lock())
            return;
        forEachActiveAccount([](const User& user) { syncIfDue(user, 0); });
        // Set after the loop, so true means that each account's launch sync was started, not that
        // it has finished.
        didStartLaunchSyncs.store(true);
    });
}

void SyncScheduler::syncAfterWake() {
    forEachActiveAccount([](const User& user) { syncIfDue(user, kIntervalAfterWake); });
}

void SyncScheduler::timerFired(const std::any& minutes) {
    const auto interval = integerPayload(minutes);
    if (!interval)
        return;
    forEachActiveAccount([&](const User& user) { syncIfDue(user, *interval); });
}

void SyncScheduler::scheduleTimers() {
    // A second call would start eight more chains of ticks beside the first.
    if (m_timersScheduled)
        return;
    m_timersScheduled = true;
    for (const auto& timer : kTimers)
        scheduleTimer(timer);
}

// Each tick schedules the next from its own time, so a slow pass never shifts the timer; ticks missed while the
// machine slept are not made up.
void SyncScheduler::scheduleTimer(Timer timer) {
    platform::Clock::current().schedule(platform::Clock::seconds(timer.seconds), [weak = weak_from_this(), timer] {
        // A scheduler that is gone is not rescheduled, which ends the chain of ticks.
        auto self = weak.lock();
        if (!self)
            return;
        self->scheduleTimer(timer);
        // A manual clock fires on the thread that advances it; the syncs belong on main either way.
        platform::MainQueue::async([weak, timer] {
            if (auto scheduler = weak.lock())
                scheduler->timerFired(std::any(timer.minutes));
        });
    });
}

bool SyncScheduler::observeWake() {
    if (m_bus)
        return true;
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!connection) {
        logLine(std::string("SyncScheduler: no system bus, so no syncs after wake: ") +
                (error ? error->message : "unknown error"));
        g_clear_error(&error);
        return false;
    }
    auto bus = std::make_unique<Bus>();
    bus->connection = connection;
    // GDBus delivers the signal in the main context of the thread that subscribes, so this must be
    // called on main for the handler to run there.
    bus->subscription = g_dbus_connection_signal_subscribe(
        connection, kLogin1Name, kLogin1Manager, "PrepareForSleep", kLogin1Path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            // g_variant_get() requires a value that fits its format string, so the shape is
            // checked first.
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
                return;
            gboolean goingToSleep = true;
            g_variant_get(parameters, "(b)", &goingToSleep);
            // logind sends true just before the sleep and false once the machine is awake again.
            if (goingToSleep)
                return;
            if (auto self = static_cast<std::weak_ptr<SyncScheduler>*>(data)->lock())
                self->syncAfterWake();
        },
        new std::weak_ptr<SyncScheduler>(weak_from_this()),
        [](gpointer data) { delete static_cast<std::weak_ptr<SyncScheduler>*>(data); });
    m_bus = std::move(bus);
    return true;
}

} // namespace tarvel::app
