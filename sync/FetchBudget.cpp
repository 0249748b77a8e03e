/*
 * Counts the leases that are out and the bytes they report, and queues requests while there is no
 * room. New requests, returned leases and shrinking byte counts all lead to grantWaiting, which
 * serves the queue from the front. Each lease has its own lock, which is let go before the budget
 * is called, so a grant started from there can use that lease again.
 */
#include "sync/FetchBudget.h"

#include <algorithm>
#include <utility>

#include <glib.h>

namespace tarvel {

namespace {

constexpr std::size_t kSharedBytes = 32 * 1024 * 1024;
constexpr std::size_t kMinimumDocuments = 10;

// The budget whose waiting requests this thread is granting now: a lease given back inside a grant (a fetch whose
// parser is already gone) must not start a second, nested round of grants.
thread_local const FetchBudget* t_granting = nullptr;

std::mutex& sharedLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<FetchBudget>& sharedBudget() {
    // Never destroyed: leases may still be given back while the program exits.
    static auto* budget = new std::shared_ptr<FetchBudget>();
    return *budget;
}

} // namespace

FetchBudget::Lease::~Lease() {
    release();
}

void FetchBudget::Lease::setBytes(std::size_t bytes) {
    std::shared_ptr<FetchBudget> budget;
    std::size_t before = 0;
    {
        std::lock_guard guard(m_lock);
        if (!m_budget)
            return;
        budget = m_budget;
        before = std::exchange(m_bytes, bytes);
    }
    budget->adjustBytes(before, bytes);
}

void FetchBudget::Lease::release() {
    std::shared_ptr<FetchBudget> budget;
    std::size_t bytes = 0;
    {
        std::lock_guard guard(m_lock);
        // Taking the pointer out under the lock makes a second release, or the destructor after a
        // release, do nothing.
        budget = std::move(m_budget);
        m_budget.reset();
        bytes = m_bytes;
    }
    if (budget)
        budget->giveBack(bytes);
}

std::shared_ptr<FetchBudget> FetchBudget::create(Limits limits) {
    // A limit of zero documents is raised to one.
    limits.documents = std::max<std::size_t>(limits.documents, 1);
    return std::shared_ptr<FetchBudget>(new FetchBudget(limits));
}

std::shared_ptr<FetchBudget> FetchBudget::shared() {
    std::lock_guard guard(sharedLock());
    auto& budget = sharedBudget();
    // Four processors give 8, raised to the minimum of 10; sixteen give 32. Setting the shared
    // budget to null makes the next call build a new one here.
    if (!budget)
        budget =
            create({.documents = std::max<std::size_t>(2 * std::max(1u, g_get_num_processors()), kMinimumDocuments),
                    .bytes = kSharedBytes});
    return budget;
}

std::shared_ptr<FetchBudget> FetchBudget::setShared(std::shared_ptr<FetchBudget> budget) {
    std::lock_guard guard(sharedLock());
    return std::exchange(sharedBudget(), std::move(budget));
}

void FetchBudget::request(Grant grant) {
    {
        std::lock_guard guard(m_lock);
        m_waiting.push_back(std::move(grant));
    }
    grantWaiting();
}

std::size_t FetchBudget::outstanding() const {
    std::lock_guard guard(m_lock);
    return m_outstanding;
}

std::size_t FetchBudget::peakOutstanding() const {
    std::lock_guard guard(m_lock);
    return m_peak;
}

std::size_t FetchBudget::waiting() const {
    std::lock_guard guard(m_lock);
    return m_waiting.size();
}

bool FetchBudget::hasRoomLocked() const {
    // Tests what is already out, since the size of the next body is not known yet. With a limit of
    // 100 bytes, 99 in use still admits another lease, and the total may then pass the limit.
    return m_outstanding == 0 || (m_outstanding < m_limits.documents && m_bytes < m_limits.bytes);
}

void FetchBudget::giveBack(std::size_t bytes) {
    {
        std::lock_guard guard(m_lock);
        --m_outstanding;
        // Capped so that the unsigned total cannot wrap below zero.
        m_bytes -= std::min(bytes, m_bytes);
    }
    grantWaiting();
}

void FetchBudget::adjustBytes(std::size_t before, std::size_t after) {
    {
        std::lock_guard guard(m_lock);
        m_bytes = m_bytes - std::min(before, m_bytes) + after;
    }
    // Only a smaller count can make room, so growth starts no round.
    if (after < before)
        grantWaiting();
}

void FetchBudget::grantWaiting() {
    if (t_granting == this)
        return; // the round that is running sees the room this made
    const auto* outer = std::exchange(t_granting, this);
    for (;;) {
        Grant grant;
        {
            std::lock_guard guard(m_lock);
            if (m_waiting.empty() || !hasRoomLocked())
                break;
            grant = std::move(m_waiting.front());
            m_waiting.pop_front();
            // Counted before the lock is released, so that another thread's round sees this lease
            // as taken.
            m_peak = std::max(m_peak, ++m_outstanding);
        }
        // Called without the lock, because the grant may give its lease back or make another
        // request, and both take m_lock.
        grant(Ticket(new Lease(shared_from_this())));
    }
    // Puts back the budget of an enclosing round, if a grant of one budget led to a round of
    // another.
    t_granting = outer;
}

} // namespace tarvel
