#include "store/Store_IO.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/RunLoopThread.h"
#include "platform/dispatch/Semaphore.h"

namespace tarvel {
namespace {

// Guards queuedBlocks and every executor's waiting count and handlers; recursive, so that a handler may post. The
// handlers are the only code that runs inside it: a handler that waited for another thread's post would deadlock.
const LockObject& countLock() {
    static const LockObject lock;
    return lock;
}

std::int64_t s_queuedBlocks = 0; // countLock()

// Every executor made, so that all of them can be asked to let go of their caches; entries of ended ones are
// dropped as executors are made. Never destroyed, like the shared executors.
std::mutex& s_executorsLock = *new std::mutex;
std::vector<std::weak_ptr<Store::IO>>& s_executors = *new std::vector<std::weak_ptr<Store::IO>>; // s_executorsLock

// A day is far beyond any sleep the program takes, and keeps the conversion to the clock's ticks in range.
constexpr double kLongestSleep = 86400.0;

} // namespace

std::shared_ptr<Store::IO> Store::IO::create(std::string threadName, Setup setup) {
    std::shared_ptr<IO> io(new IO(threadName));
    IO* raw = io.get();
    io->m_thread = std::make_unique<platform::RunLoopThread>(std::move(threadName), [raw, &setup] {
        Store::realm(); // opens the new thread's own connection, which its blocks are given
        if (setup)
            setup(*raw);
    });
    std::lock_guard lock(s_executorsLock);
    std::erase_if(s_executors, [](const auto& executor) { return executor.expired(); });
    s_executors.push_back(io);
    return io;
}

void Store::IO::releaseMemory(std::function<void()> then) {
    std::vector<std::shared_ptr<IO>> executors;
    {
        std::lock_guard lock(s_executorsLock);
        for (const auto& executor : s_executors)
            if (auto live = executor.lock())
                executors.push_back(std::move(live));
    }
    if (executors.empty()) {
        if (then)
            then();
        return;
    }
    auto remaining = std::make_shared<std::atomic<std::size_t>>(executors.size());
    auto done = std::make_shared<std::function<void()>>(std::move(then));
    for (const auto& executor : executors)
        executor->perform(false, [remaining, done](platform::Database& database) {
            database.releaseMemory();
            if (remaining->fetch_sub(1) == 1 && *done)
                (*done)();
        });
}

const std::shared_ptr<Store::IO>& Store::IO::reader() {
    // Never destroyed: blocks may still be posted while the process exits.
    static const auto* io = new std::shared_ptr<IO>(create("Tarvel.Realm"));
    return *io;
}

const std::shared_ptr<Store::IO>& Store::IO::writer() {
    static const auto* io = new std::shared_ptr<IO>(create("Tarvel.Realm.Writer"));
    return *io;
}

std::int64_t Store::IO::queuedBlocks() {
    return synchronized(countLock(), [] { return s_queuedBlocks; });
}

Store::IO::IO(std::string name) : m_name(std::move(name)) {
}

// Only reached with nothing queued, since every queued block holds its executor; from the executor's own thread
// (its last block let go of it) the thread ends by itself after that block.
Store::IO::~IO() = default;

void Store::IO::perform(bool transaction, BlockFunction block) {
    if (transaction)
        wake();
    changeLoad(+1);
    m_thread->post([self = shared_from_this(), posted = Block{std::move(block), transaction}] { self->run(posted); });
}

void Store::IO::performAndWait(bool transaction, BlockFunction block) {
    if (transaction)
        wake();
    changeLoad(+1);
    Block posted{std::move(block), transaction};
    if (!m_thread->postAndWait([self = shared_from_this(), &posted] { self->run(posted); }))
        changeLoad(-1); // not run: only a stopped thread refuses, and the count must not stay raised
}

void Store::IO::performOnMainAfterCommit(std::function<void()> onMain, std::shared_ptr<IO> via) {
    perform(false, [onMain = std::move(onMain), via = std::move(via)](platform::Database&) mutable {
        if (!via) {
            platform::MainQueue::async(std::move(onMain));
            return;
        }
        via->perform(false, [onMain = std::move(onMain)](platform::Database&) mutable {
            platform::MainQueue::async(std::move(onMain));
        });
    });
}

void Store::IO::run(const Block& posted) {
    // The executor's own thread's connection, asked per block rather than kept: a thread-local lookup, and it follows
    // the configuration and a reset.
    auto database = Store::realm();
    if (posted.transaction)
        database->write([&] { posted.block(*database); });
    else
        posted.block(*database);
    changeLoad(-1);
}

void Store::IO::changeLoad(std::int64_t delta) {
    synchronized(countLock(), [&] {
        s_queuedBlocks += delta;
        m_waiting += delta;
        const std::int64_t waiting = m_waiting;
        for (std::size_t i = 0, count = m_loadChangeHandlers.size(); i < count; ++i)
            m_loadChangeHandlers[i](waiting);
    });
}

void Store::IO::sleep(double timeout) {
    auto mine = synchronized(m_sleeperLock, [&]() -> std::shared_ptr<platform::Semaphore> {
        if (m_sleeper)
            return nullptr;
        m_sleeper = std::make_shared<platform::Semaphore>(0);
        return m_sleeper;
    });
    if (!mine)
        return;
    // A wake between the two steps has taken the sleeper away or signalled it; either way this does not block.
    if (synchronized(m_sleeperLock, [&] { return m_sleeper == mine; })) {
        const double seconds = std::isnan(timeout) ? 0.0 : std::clamp(timeout, 0.0, kLongestSleep);
        auto& clock = platform::Clock::current();
        clock.wait(*mine, clock.now() + platform::Clock::seconds(seconds));
    }
    synchronized(m_sleeperLock, [&] {
        if (m_sleeper == mine)
            m_sleeper.reset();
    });
}

void Store::IO::wake() {
    auto sleeper = synchronized(m_sleeperLock, [&] { return std::exchange(m_sleeper, nullptr); });
    if (sleeper)
        sleeper->signal();
}

void Store::IO::addLoadChangeHandler(LoadChangeHandler handler) {
    synchronized(countLock(), [&] { m_loadChangeHandlers.push_back(std::move(handler)); });
}

std::int64_t Store::IO::waiting() const {
    return synchronized(countLock(), [&] { return m_waiting; });
}

bool Store::IO::isCurrent() const {
    return m_thread && m_thread->isCurrent();
}

} // namespace tarvel
