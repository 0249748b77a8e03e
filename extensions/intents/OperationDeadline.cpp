#include "extensions/intents/OperationDeadline.h"

#include "extensions/readlater/CloudLater.h"
#include "platform/cloud/Operation.h"
#include "platform/dispatch/Clock.h"

namespace tarvel::intents {

std::shared_ptr<OperationDeadline> OperationDeadline::arm(const std::shared_ptr<cloud::Operation>& operation,
                                                          std::function<void()> onTimeout) {
    auto deadline = std::make_shared<OperationDeadline>();
    platform::Clock::current().schedule(ext::CloudLater::kTimeout, [deadline, weakOperation = std::weak_ptr(operation),
                                                                    onTimeout = std::move(onTimeout)] {
        if (!deadline->claim())
            return;
        if (auto running = weakOperation.lock())
            running->cancel();
        onTimeout();
    });
    return deadline;
}

} // namespace tarvel::intents
