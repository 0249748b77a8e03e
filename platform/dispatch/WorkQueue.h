#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tarvel::platform {

// Runs operations on background threads, in the order added, at most maxConcurrentOperations() at a time; the limit
// may change while operations run (lowered, the running ones finish and no new one starts until fewer run). Thread:
// any (m_lock), except that an operation must not destroy or wait for its own queue.
class WorkQueue final {
public:
    using Operation = std::function<void()>;

    explicit WorkQueue(int maxConcurrentOperations = defaultMaxConcurrentOperations());
    // Cancels what has not started and waits for the running operations.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // The process-wide queue for steps that only need to leave the calling thread; never destroyed.
    static WorkQueue& background();
    static int defaultMaxConcurrentOperations(); // the number of processors this process may run on

    void add(Operation operation);
    void setMaxConcurrentOperations(int limit); // below 1 counts as 1
    int maxConcurrentOperations() const;
    int operationCount() const; // waiting and running
    // Drops the operations that have not started; running ones finish.
    void cancelAll();
    void waitUntilAllFinished();
    // Whether everything finished before the time-out.
    bool waitUntilAllFinished(std::chrono::milliseconds timeout);

private:
    struct Pool; // the GLib thread pool stays in WorkQueue.cpp
    static void work(void* data, void* queue);
    void startWorkersLocked();
    void runWorker();

    mutable std::mutex m_lock;
    std::condition_variable m_idle;
    std::deque<Operation> m_waiting; // m_lock
    int m_limit;                     // m_lock
    int m_workers = 0;               // m_lock; pool tasks started and not yet returned
    int m_running = 0;               // m_lock; operations running now
    std::unique_ptr<Pool> m_pool;
};

} // namespace tarvel::platform
