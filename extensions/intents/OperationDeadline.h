#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace tarvel::cloud {
class Operation;
struct CloudError;
} // namespace tarvel::cloud

namespace tarvel::intents {

// The race between one record-store operation's answer and its time-out (CloudLater::kTimeout on
// platform::Clock::current()): whichever claims first wins, so a handler answers once even when a late answer
// comes after the time-out. Thread: any (an atomic).
class OperationDeadline final {
public:
    // Schedules the time-out: unless the answer has claimed by then, the operation is cancelled and `onTimeout` runs
    // (on the clock's thread).
    static std::shared_ptr<OperationDeadline> arm(const std::shared_ptr<cloud::Operation>& operation,
                                                  std::function<void()> onTimeout);
    // True for the first claim only; the answer calls it before acting.
    bool claim() { return !m_claimed.exchange(true); }

private:
    std::atomic<bool> m_claimed = false;
};

// The reason of a failed record-store operation, for the answer's "reason": the cause the user can act on when the
// writer's messages name one, else the record store's own code.
std::string storeFailureReason(const cloud::CloudError& error);

} // namespace tarvel::intents
