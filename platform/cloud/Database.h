#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/cloud/FaultPlan.h"

namespace tarvel::cloud {

class Backend;
class Operation;

// A container's private database: operations added here run one at a time, in the order added, on the process's
// cloud worker thread ("Tarvel.Cloud"), against the container's back end, each after the account check (any status
// but available fails it with 9, or 36 while the account is temporarily unavailable). Thread: any.
class Database final : public std::enable_shared_from_this<Database> {
public:
    explicit Database(std::shared_ptr<Backend> backend) : m_backend(std::move(backend)) {}

    void add(std::shared_ptr<Operation> operation);
    // A test's plan of faults; null removes it.
    void installFaultPlan(std::shared_ptr<FaultPlan> plan);
    std::shared_ptr<FaultPlan> faultPlan() const;

    // For the container's account requests, on the worker thread: the plan's latency, and whether its network is off.
    bool delayAndCheckNetwork();

private:
    void perform(Operation& operation);

    std::shared_ptr<Backend> m_backend; // used on the worker thread only
    mutable std::mutex m_lock;
    std::shared_ptr<FaultPlan> m_plan; // m_lock
};

// Posts to the process's cloud worker thread, made on first use and kept for the program.
void postToCloudWorker(std::function<void()> closure);

} // namespace tarvel::cloud
