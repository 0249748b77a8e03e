#include "platform/cloud/Database.h"

#include "platform/cloud/Backend.h"
#include "platform/cloud/Operation.h"
#include "platform/dispatch/RunLoopThread.h"
#include "platform/dispatch/Semaphore.h"

namespace tarvel::cloud {

void postToCloudWorker(std::function<void()> closure) {
    // Never destroyed: operations may still be queued while the program ends.
    static auto* worker = new platform::RunLoopThread("Tarvel.Cloud");
    worker->post(std::move(closure));
}

void Database::add(std::shared_ptr<Operation> operation) {
    postToCloudWorker([self = shared_from_this(), operation = std::move(operation)] { self->perform(*operation); });
}

void Database::installFaultPlan(std::shared_ptr<FaultPlan> plan) {
    std::lock_guard lock(m_lock);
    m_plan = std::move(plan);
}

std::shared_ptr<FaultPlan> Database::faultPlan() const {
    std::lock_guard lock(m_lock);
    return m_plan;
}

bool Database::delayAndCheckNetwork() {
    auto plan = faultPlan();
    if (!plan)
        return true;
    if (auto latency = plan->latency(); latency > platform::Clock::Duration::zero()) {
        platform::Semaphore never;
        auto& clock = platform::Clock::current();
        clock.wait(never, clock.now() + latency);
    }
    return !plan->isNetworkOff();
}

void Database::perform(Operation& operation) {
    if (operation.isCancelled()) {
        operation.finish(CloudError::make(CloudErrorCode::operationCancelled));
        return;
    }
    if (!delayAndCheckNetwork()) {
        operation.finish(CloudError::make(CloudErrorCode::networkUnavailable));
        return;
    }
    auto plan = faultPlan();
    if (plan)
        if (auto fault = plan->takeOperationFault(operation.kind(), operation.recordCount())) {
            operation.finish(*fault);
            return;
        }
    const AccountState account = m_backend->account();
    if (account.status != AccountStatus::available) {
        if (account.error) {
            operation.finish(*account.error);
            return;
        }
        operation.finish(CloudError::make(account.status == AccountStatus::temporarilyUnavailable
                                              ? CloudErrorCode::accountTemporarilyUnavailable
                                              : CloudErrorCode::notAuthenticated));
        return;
    }
    operation.run(*m_backend, plan.get());
}

} // namespace tarvel::cloud
