#include "platform/dispatch/WorkQueue.h"

#include <algorithm>
#include <utility>

#include <glib.h>
#include <sched.h>

#include "platform/support/Check.h"

namespace tarvel::platform {
namespace {

thread_local const WorkQueue* t_currentQueue = nullptr; // the queue whose operation this thread runs

// The widest the shared background queue gets: steps that block on the network must not hold up the others.
constexpr int kBackgroundLimit = 64;

} // namespace

struct WorkQueue::Pool {
    GThreadPool* pool;
    // Waits until every worker task has returned, so none touches its queue afterwards.
    ~Pool() { g_thread_pool_free(pool, FALSE, TRUE); }
};

WorkQueue::WorkQueue(int maxConcurrentOperations) : m_limit(std::max(1, maxConcurrentOperations)) {
    // Not exclusive and without a limit of its own: GLib lends threads, this queue decides how many run.
    GThreadPool* pool = g_thread_pool_new(work, this, -1, FALSE, nullptr);
    TARVEL_CHECK(pool);
    m_pool = std::unique_ptr<Pool>(new Pool{pool});
}

WorkQueue::~WorkQueue() {
    TARVEL_CHECK(t_currentQueue != this);
    cancelAll();
    m_pool.reset();
}

WorkQueue& WorkQueue::background() {
    static auto* const queue = new WorkQueue(kBackgroundLimit);
    return *queue;
}

int WorkQueue::defaultMaxConcurrentOperations() {
    // The processors this process may run on, which a pinned or confined process has fewer of than the machine
    // (GLib's count is the machine's): fifteen measuring threads on four processors crowded out the writer and the
    // parses that feed it. Read once, as it is asked on every change of the writer's load.
    static const int processors = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
            return CPU_COUNT(&allowed);
        return static_cast<int>(std::max(1u, g_get_num_processors()));
    }();
    return processors;
}

void WorkQueue::add(Operation operation) {
    std::lock_guard guard(m_lock);
    m_waiting.push_back(std::move(operation));
    startWorkersLocked();
}

void WorkQueue::setMaxConcurrentOperations(int limit) {
    std::lock_guard guard(m_lock);
    m_limit = std::max(1, limit);
    startWorkersLocked();
}

int WorkQueue::maxConcurrentOperations() const {
    std::lock_guard guard(m_lock);
    return m_limit;
}

int WorkQueue::operationCount() const {
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_waiting.size()) + m_running;
}

void WorkQueue::cancelAll() {
    std::deque<Operation> dropped;
    {
        std::lock_guard guard(m_lock);
        dropped.swap(m_waiting);
        if (m_running == 0)
            m_idle.notify_all();
    }
    // Destroyed outside the lock: captures may add work again.
}

void WorkQueue::waitUntilAllFinished() {
    TARVEL_CHECK(t_currentQueue != this);
    std::unique_lock guard(m_lock);
    m_idle.wait(guard, [this] { return m_waiting.empty() && m_running == 0; });
}

bool WorkQueue::waitUntilAllFinished(std::chrono::milliseconds timeout) {
    TARVEL_CHECK(t_currentQueue != this);
    std::unique_lock guard(m_lock);
    return m_idle.wait_for(guard, timeout, [this] { return m_waiting.empty() && m_running == 0; });
}

void WorkQueue::startWorkersLocked() {
    // A worker between two operations takes the next one itself, so only the waiting ones beyond those need a new one.
    while (m_workers < m_limit && m_workers - m_running < static_cast<int>(m_waiting.size())) {
        ++m_workers;
        g_thread_pool_push(m_pool->pool, GINT_TO_POINTER(1), nullptr);
    }
}

void WorkQueue::work(void*, void* queue) {
    static_cast<WorkQueue*>(queue)->runWorker();
}

void WorkQueue::runWorker() {
    t_currentQueue = this;
    std::unique_lock guard(m_lock);
    // A worker above the limit leaves after its operation, which is how a lowered limit takes effect.
    while (!m_waiting.empty() && m_workers <= m_limit) {
        Operation operation = std::move(m_waiting.front());
        m_waiting.pop_front();
        ++m_running;
        guard.unlock();
        operation();
        operation = nullptr; // its captures go on this thread, before the queue counts it finished
        guard.lock();
        --m_running;
    }
    --m_workers;
    if (m_waiting.empty() && m_running == 0)
        m_idle.notify_all();
    t_currentQueue = nullptr;
}

} // namespace tarvel::platform
