#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tarvel {

// Bounds the work that has been fetched but not yet stored. A fetch asks for a lease before it starts and gives it
// back once its result is stored or dropped; while the bound is reached, the next fetch waits in line instead of
// downloading a document only to hold it in memory until the writer has room. A lease is granted while fewer than
// `documents` are out and their bodies add up to less than `bytes`, and always when none is out, so a body larger
// than the whole budget still gets through on its own. Thread: any (m_lock); a grant runs on the thread that asked,
// when there is room at once, else on the thread that gave back the lease that made room.
class FetchBudget final : public std::enable_shared_from_this<FetchBudget> {
public:
    struct Limits {
        std::size_t documents = 0;
        std::size_t bytes = 0;
    };

    // One fetch's share of the budget, given back when the last copy goes or at release(), whichever comes first.
    class Lease final {
    public:
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        // What the fetch brought in; counts against the byte bound until the lease is given back.
        void setBytes(std::size_t bytes);
        void release();

    private:
        friend class FetchBudget;
        explicit Lease(std::shared_ptr<FetchBudget> budget) : m_budget(std::move(budget)) {}
        std::mutex m_lock;
        std::shared_ptr<FetchBudget> m_budget; // m_lock; empty once given back
        std::size_t m_bytes = 0;               // m_lock
    };
    using Ticket = std::shared_ptr<Lease>;
    using Grant = std::function<void(Ticket)>;

    static std::shared_ptr<FetchBudget> create(Limits limits);
    // The budget the refreshes and batched fetches share: twice the fetch queue's width in documents, 32 MB.
    static std::shared_ptr<FetchBudget> shared();
    // Replaces the shared budget (tests); returns the one it replaced.
    static std::shared_ptr<FetchBudget> setShared(std::shared_ptr<FetchBudget> budget);

    // Calls `grant` with a lease as soon as there is room, in the order asked.
    void request(Grant grant);

    Limits limits() const { return m_limits; }
    std::size_t outstanding() const;     // leases out now
    std::size_t peakOutstanding() const; // the most that were ever out at once
    std::size_t waiting() const;         // requests not yet granted

private:
    explicit FetchBudget(Limits limits) : m_limits(limits) {}
    bool hasRoomLocked() const;
    void giveBack(std::size_t bytes);
    void adjustBytes(std::size_t before, std::size_t after);
    void grantWaiting();

    const Limits m_limits;
    mutable std::mutex m_lock;
    std::size_t m_outstanding = 0; // m_lock
    std::size_t m_peak = 0;        // m_lock
    std::size_t m_bytes = 0;       // m_lock
    std::deque<Grant> m_waiting;   // m_lock
};

} // namespace tarvel
