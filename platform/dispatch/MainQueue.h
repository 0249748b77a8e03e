#pragma once

#include <functional>

namespace tarvel::platform {

// The main queue: closures that run on the thread iterating the default GMainContext (GTK's main loop), one at a
// time and strictly in posting order across all posting threads. Thread: any.
class MainQueue final {
public:
    using Closure = std::function<void()>;

    MainQueue() = delete;

    // Never runs the closure inline, even when called on the main thread: it runs after what was posted before.
    static void async(Closure closure);
    // Queues the closure once the delay has passed on Clock::current(); a delay of zero or less is async().
    static void asyncAfter(double seconds, Closure closure);
    // Runs the closure on the main thread and returns when it has finished; called from inside the main loop (where
    // waiting could only deadlock) it runs the closure at once. A thread that will iterate the main context later
    // but does not now must not call it: it would wait for itself.
    static void sync(Closure closure);
    // Whether the calling thread is the one iterating the default context right now.
    static bool isCurrent();

    // While one lives on a thread, sync() from that thread is a bug (an assertion in debug builds): blocks that
    // main itself may be waiting for run inside one, so they can never wait for main in turn.
    class WaitForbidden final {
    public:
        WaitForbidden();
        ~WaitForbidden();
        WaitForbidden(const WaitForbidden&) = delete;
        WaitForbidden& operator=(const WaitForbidden&) = delete;
        static bool isActive(); // on the calling thread
    };
};

} // namespace tarvel::platform
