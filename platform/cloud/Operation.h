#pragma once

#include <atomic>
#include <cstddef>

#include "platform/cloud/CloudError.h"
#include "platform/cloud/FaultPlan.h"

namespace tarvel::cloud {

class Backend;

// One request to a database, set up with its inputs and callbacks, then handed to Database::add, which runs it on
// the cloud worker thread ("Tarvel.Cloud"); every callback runs there, in the order the operation names them, and
// the completion last, exactly once. Thread: set up on one thread before add; cancel from any.
class Operation {
public:
    virtual ~Operation() = default;
    Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Any thread: an operation not yet started completes with 20 (cancelled) and does nothing; a running one stops
    // at its next record and completes with 20 after what it has delivered.
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    virtual OperationKind kind() const = 0;

protected:
    friend class Database;
    // The records it sends, for the plan's record limit.
    virtual std::size_t recordCount() const { return 0; }
    // Worker thread. The plan is null unless a test installed one.
    virtual void run(Backend& backend, FaultPlan* plan) = 0;
    // Worker thread: completes with the error and delivers nothing.
    virtual void finish(const CloudError& error) = 0;

private:
    std::atomic<bool> m_cancelled = false;
};

} // namespace tarvel::cloud
