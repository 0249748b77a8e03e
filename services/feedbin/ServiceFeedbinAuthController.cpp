#include "services/feedbin/ServiceFeedbinAuthController.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "services/feedbin/ServiceFeedbin.h"
#include "store/Service.h"
#include "sync/ServiceError.h"

namespace tarvel {

std::shared_ptr<Service> ServiceFeedbinAuthController::service() const {
    return serviceRow(ServiceFeedbin::kServiceId);
}

void ServiceFeedbinAuthController::login() {
    const auto username = formValue(kUsernameKey);
    const auto password = formValue(kPasswordKey);
    if (!username || !password) {
        loginDidFinish(false, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    auto weak = std::weak_ptr<ServiceFeedbinAuthController>(
        std::static_pointer_cast<ServiceFeedbinAuthController>(shared_from_this()));
    const auto attempt = loginAttempt();
    ServiceFeedbin::get("authentication.json", std::nullopt, std::nullopt, *username, *password,
                        [weak, attempt](Read::Outcome outcome) {
                            platform::MainQueue::async([weak, attempt, outcome = std::move(outcome)]() mutable {
                                auto self = weak.lock();
                                if (!self || !self->isCurrentLogin(attempt))
                                    return;
                                const int status = outcome.response ? outcome.response->statusCode : 0;
                                std::optional<Error> error;
                                if (status == 401)
                                    error = wrongCredentialsError();
                                else if (!outcome.response && outcome.error && *outcome.error != unknownError())
                                    error = std::move(outcome.error); // the transport's, with its own text
                                self->loginDidFinish(status == 200, std::move(error), std::move(outcome.data),
                                                     std::move(outcome.response));
                            });
                        });
}

} // namespace tarvel
