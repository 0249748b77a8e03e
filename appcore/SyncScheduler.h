#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <memory>

namespace tarvel {
class User;
} // namespace tarvel

namespace tarvel::app {

// Decides which accounts sync by themselves and how: once after the launch, after the machine wakes, and on eight
// repeating timers, one per interval an account may choose ("syncing.interval", in minutes). A sync is full (the
// connector's whole run) or edits only (the pending local changes are sent, nothing is fetched); deleted accounts
// get neither. Wake comes from logind's PrepareForSleep(false) on the system bus.
//
// Thread: main; the timers fire on main (on platform::Clock::current()) and the bus's signal arrives there. Made by
// the shell and kept for the program; whatever it posted holds it weakly.
class SyncScheduler final : public std::enable_shared_from_this<SyncScheduler> {
public:
    struct Timer {
        int seconds;
        int minutes;
    };
    static constexpr std::array<Timer, 8> kTimers = {
        {{300, 5}, {900, 15}, {1800, 30}, {3600, 60}, {7200, 120}, {10800, 180}, {21600, 360}, {43200, 720}}};
    // The interval that syncs fully after every wake and never at launch or on a timer.
    static constexpr std::int64_t kIntervalAfterWake = -99;

    static std::shared_ptr<SyncScheduler> create();
    ~SyncScheduler();
    SyncScheduler(const SyncScheduler&) = delete;
    SyncScheduler& operator=(const SyncScheduler&) = delete;

    // On the next turn of the main loop: a full sync for every account but the sharing-only ones and those synced by
    // hand (a negative interval), which send their edits; then sets didStartLaunchSyncs.
    void startLaunchSyncs();
    // A full sync for the accounts that ask for one after wake ("syncing.on-wake", or the interval -99), edits for
    // the rest.
    void syncAfterWake();
    // A timer's tick, its payload the minutes: a full sync for the accounts of that interval, edits for the rest. A
    // payload that is not an integer starts nothing.
    void timerFired(const std::any& minutes);
    // The eight repeating timers, in the order of kTimers; once.
    void scheduleTimers();
    // Subscribes to logind's sleep signal; without a system bus there are no syncs after wake, which is logged.
    // Returns whether it subscribed.
    bool observeWake();

    // One account's sync for an interval in minutes: sharing-only accounts send edits; a full sync when the stored
    // interval equals it, when it is 0 (the launch) and the account has a schedule, or when it is -99 (a wake) and
    // the account syncs on wake; edits otherwise. So the launch is the interval 0 and a wake the interval -99.
    static void syncIfDue(const User& user, std::int64_t interval);

private:
    SyncScheduler() = default;
    void scheduleTimer(Timer timer);

    bool m_timersScheduled = false;
    struct Bus;
    std::unique_ptr<Bus> m_bus; // GDBus details stay in the source
};

} // namespace tarvel::app
