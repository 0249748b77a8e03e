#include "extensions/intents/OperationDeadline.h"

#include "extensions/readlater/CloudLater.h"
#include "extensions/readlater/ReadLaterMessages.h"
#include "platform/cloud/CloudError.h"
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

std::string storeFailureReason(const cloud::CloudError& error) {
    if (const auto message = ext::storeFailureMessage(error))
        return ext::failureReason(*message);
    if (error.is(cloud::CloudErrorCode::networkFailure))
        return "the record store did not answer";
    const auto name = cloud::codeName(error.code);
    return "the record store failed (" + (name.empty() ? std::to_string(error.code) : std::string(name)) + ")";
}

} // namespace tarvel::intents
