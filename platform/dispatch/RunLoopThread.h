#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarvel::platform {

// A named thread with a GMainContext of its own (its thread default) that runs posted closures one at a time in
// posting order and blocks while idle; what Store::IO builds on. Thread: post, stop and ask from any thread. The
// owner destroys it; closures still waiting then are dropped.
class RunLoopThread final {
public:
    using Closure = std::function<void()>;

    // Starts the thread, runs setup on it and returns once setup has returned. The OS keeps only the first 15
    // bytes of the name.
    explicit RunLoopThread(std::string name, Closure setup = {});
    // Stops, then joins; destroyed from its own thread (a closure dropping the last owner) it lets the thread end by
    // itself once the running closure returns.
    ~RunLoopThread();
    RunLoopThread(const RunLoopThread&) = delete;
    RunLoopThread& operator=(const RunLoopThread&) = delete;

    // Dropped once stopped.
    void post(Closure closure);
    // Returns after the closure has run, and whether it ran: false when the thread stopped first. From the thread
    // itself the closure runs at once, inside this call.
    bool postAndWait(Closure closure);
    // The loop ends as soon as the running closure (if any) returns; what still waits is dropped.
    void stop();
    bool isStopped() const;
    bool isCurrent() const;
    // Stops every loop of the process and returns once each has left its running closure, meanwhile running the
    // calling thread's default context, for a closure that waits on it; after the patience, the names of those still
    // running. For a test program's end, whose temporary home and static objects would otherwise go while a store
    // thread still writes into them.
    static std::vector<std::string> stopEvery(std::chrono::milliseconds patience);
    const std::string& name() const { return m_name; }

private:
    struct Loop; // the GLib details stay in RunLoopThread.cpp
    std::string m_name;
    std::shared_ptr<Loop> m_loop; // shared with the thread, which may outlive this object
    std::thread m_thread;
};

} // namespace tarvel::platform
