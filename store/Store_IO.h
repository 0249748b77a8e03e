#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/support/Monitor.h"
#include "store/Store.h"

namespace tarvel {

namespace platform {
class RunLoopThread;
class Semaphore;
} // namespace platform

// One unit of work for an executor: the closure gets the executor's database connection; with transaction set it
// runs inside a write transaction, committed when it returns.
struct Store::Block {
    std::function<void(platform::Database&)> block;
    bool transaction = false;
};

// A serial executor: runs posted blocks one at a time, in posting order, on its own thread, which owns a GMainContext
// and the thread's database connection. The program shares a writer, on which every write runs, and a reader, on
// which the lists load and observe; each article list makes one of its own. The executor also counts what is posted
// and not finished, so that the rest of the program can see how busy the store is. A posted block keeps its executor
// alive until it has run; the last owner gone, the thread ends. Thread: post, sleep and ask from any thread.
class Store::IO final : public std::enable_shared_from_this<Store::IO> {
public:
    using BlockFunction = std::function<void(platform::Database&)>;
    using LoadChangeHandler = std::function<void(std::int64_t waiting)>;
    using Setup = std::function<void(IO&)>;

    // Starts the thread (the OS keeps 15 bytes of its name), opens its connection and runs setup on it; returns once
    // both are done. Setup must not post to the executor it is given.
    static std::shared_ptr<IO> create(std::string threadName, Setup setup = {});
    static const std::shared_ptr<IO>& reader(); // "Tarvel.Realm", kept for the life of the process
    static const std::shared_ptr<IO>& writer(); // "Tarvel.Realm.Writer", kept for the life of the process
    // Blocks posted to any executor and not finished; the purge of deleted objects gives way while it is 2 or more.
    static std::int64_t queuedBlocks();
    // After a burst of work (a whole sync): each executor's connection lets go of what it keeps between transactions,
    // behind the blocks posted before; `then` runs once all have, on the thread of the last.
    static void releaseMemory(std::function<void()> then = {});

    ~IO();
    IO(const IO&) = delete;
    IO& operator=(const IO&) = delete;

    // Posts the block and returns at once. A write also ends a sleep on this executor.
    void perform(bool transaction, BlockFunction block);
    // Returns once the block has run. From this executor's own thread the block runs at once, and a write inside a
    // write block joins the open transaction.
    void performAndWait(bool transaction, BlockFunction block);

    // From inside a write block of this executor: runs onMain on main once that block's transaction has committed,
    // so that what it reads or announces there sees the write. The hop is a block posted behind the writing one,
    // then, when given, one on `via` (the reader, whose lists must have seen the commit too), then main.
    void performOnMainAfterCommit(std::function<void()> onMain, std::shared_ptr<IO> via = nullptr);

    // Blocks the calling thread until the next write is posted here, until wake(), or until the timeout (seconds) has
    // passed on platform::Clock::current(); returns at once while another caller sleeps on this executor.
    void sleep(double timeout);
    void wake(); // a wake with nobody sleeping is not kept for a later sleep

    // Called with every new value of waiting() while the store's count lock is held: for a rise on the posting
    // thread, for a fall on the executor's thread. Handlers cannot be removed.
    void addLoadChangeHandler(LoadChangeHandler handler);
    std::int64_t waiting() const; // blocks posted here that have not finished
    bool isCurrent() const;
    const std::string& name() const { return m_name; }

private:
    explicit IO(std::string name);
    void run(const Block& block);
    void changeLoad(std::int64_t delta);

    const std::string m_name;
    std::unique_ptr<platform::RunLoopThread> m_thread;
    LockObject m_sleeperLock; // guards m_sleeper only; a leaf: the sleeper is signalled after it is released
    std::shared_ptr<platform::Semaphore> m_sleeper; // m_sleeperLock; present while a caller sleeps
    // A deque, so that a handler registering another one does not move the handler that is running.
    std::deque<LoadChangeHandler> m_loadChangeHandlers; // countLock()
    std::int64_t m_waiting = 0;                         // countLock()
};

} // namespace tarvel
