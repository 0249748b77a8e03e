#include "platform/dispatch/RunLoopThread.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <glib.h>
#include <pthread.h>

#include "platform/dispatch/ContextQueue.h"
#include "platform/dispatch/Semaphore.h"

namespace tarvel::platform {

struct RunLoopThread::Loop {
    std::shared_ptr<ContextQueue> queue;
    std::atomic<bool> stopped = false;
    GMainContext* endWaiter = nullptr; // Live::lock; the context stopEvery() waits on, woken as the thread ends
    std::thread::id id;                // written by the thread before the constructor returns, then only read
    std::string name;                  // written before the thread starts, then only read

    Loop() {
        MainContextRef context(g_main_context_new());
        queue = ContextQueue::create(context.get());
    }

    void run(const Closure& setup, Semaphore& ready) {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        id = std::this_thread::get_id();
        GMainContext* context = queue->context();
        g_main_context_push_thread_default(context);
        if (setup)
            setup();
        ready.signal();
        // Iterating by hand rather than g_main_loop_run(), which forgets a quit that comes before it starts.
        while (!stopped.load())
            g_main_context_iteration(context, TRUE);
        g_main_context_pop_thread_default(context);
        end();
    }

    // Every loop whose thread has not left it; never destroyed, since threads end while the process exits.
    struct Live {
        std::mutex lock;
        std::vector<Loop*> loops; // lock
    };
    static Live& live() {
        static auto* live = new Live;
        return *live;
    }

    void end() {
        auto& live = Loop::live();
        std::lock_guard hold(live.lock);
        std::erase(live.loops, this);
        if (endWaiter)
            g_main_context_wakeup(endWaiter);
    }
};

RunLoopThread::RunLoopThread(std::string name, Closure setup)
    : m_name(std::move(name)), m_loop(std::make_shared<Loop>()) {
    {
        auto& live = Loop::live();
        std::lock_guard hold(live.lock);
        live.loops.push_back(m_loop.get());
    }
    Semaphore ready;
    m_loop->name = m_name;
    m_thread = std::thread([loop = m_loop, &setup, &ready] { loop->run(setup, ready); });
    ready.wait();
}

RunLoopThread::~RunLoopThread() {
    stop();
    if (isCurrent())
        m_thread.detach();
    else
        m_thread.join();
}

void RunLoopThread::post(Closure closure) {
    if (!m_loop->stopped.load())
        m_loop->queue->post(std::move(closure));
}

bool RunLoopThread::postAndWait(Closure closure) {
    if (m_loop->stopped.load())
        return false;
    if (isCurrent()) {
        closure();
        return true;
    }
    // The semaphore is signalled when the posted closure is destroyed, after running or when dropped by a stop, so
    // a waiter never outlives the loop.
    struct Done {
        Semaphore semaphore;
        std::atomic<bool> ran = false;
    };
    struct SignalWhenGone {
        std::shared_ptr<Done> done;
        ~SignalWhenGone() { done->semaphore.signal(); }
    };
    auto done = std::make_shared<Done>();
    auto signal = std::shared_ptr<SignalWhenGone>(new SignalWhenGone{done}); // a temporary would signal early
    m_loop->queue->post([closure = std::move(closure), signal = std::move(signal)] {
        closure();
        signal->done->ran = true;
    });
    done->semaphore.wait();
    return done->ran.load();
}

void RunLoopThread::stop() {
    m_loop->stopped = true;
    m_loop->queue->close();
    g_main_context_wakeup(m_loop->queue->context());
}

bool RunLoopThread::isStopped() const {
    return m_loop->stopped.load();
}

bool RunLoopThread::isCurrent() const {
    return std::this_thread::get_id() == m_loop->id;
}

std::vector<std::string> RunLoopThread::stopEvery(std::chrono::milliseconds patience) {
    GMainContext* own = g_main_context_ref_thread_default();
    {
        auto& live = Loop::live();
        std::lock_guard hold(live.lock);
        for (auto* loop : live.loops) {
            loop->endWaiter = own;
            loop->stopped = true;
            loop->queue->close();
            g_main_context_wakeup(loop->queue->context());
        }
    }
    bool outOfPatience = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(patience.count()));
    g_source_set_callback(
        timer,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &outOfPatience, nullptr);
    g_source_attach(timer, own);
    // A loop that ends between the check and the iteration has woken the context, so the iteration returns.
    auto stillRunning = [&] {
        auto& live = Loop::live();
        std::lock_guard hold(live.lock);
        std::vector<std::string> names;
        for (auto* loop : live.loops)
            if (loop->stopped.load()) {
                names.push_back(loop->name);
                if (outOfPatience)
                    loop->endWaiter = nullptr; // this context may go before the thread ends
            }
        return names;
    };
    auto running = stillRunning();
    while (!running.empty() && !outOfPatience) {
        g_main_context_iteration(own, TRUE);
        running = stillRunning();
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    g_main_context_unref(own);
    return running;
}

} // namespace tarvel::platform
