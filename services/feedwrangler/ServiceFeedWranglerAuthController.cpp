#include "services/feedwrangler/ServiceFeedWranglerAuthController.h"

#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "services/feedwrangler/ServiceFeedWrangler.h"
#include "store/Service.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceError.h"
#include "sync/Write.h"

namespace tarvel {

Result<ServiceFeedWranglerAuthController::LoginData>
ServiceFeedWranglerAuthController::LoginData::from_json(const services::JSON& value) {
    LoginData record;
    services::RecordDecoder members(value);
    members.set(record.access_token, services::optionalString(value, "access_token"));
    return members.finish(std::move(record));
}

std::shared_ptr<Service> ServiceFeedWranglerAuthController::service() const {
    return serviceRow(ServiceFeedWrangler::kServiceId);
}

std::string ServiceFeedWranglerAuthController::clientKey() {
    return ServiceClientKeys::value(ServiceClientKeys::Key::feedWranglerClientKey);
}

void ServiceFeedWranglerAuthController::login() {
    const auto username = formValue(kUsernameKey);
    const auto password = formValue(kPasswordKey);
    if (!username || !password) {
        loginDidFinish(false, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    // A token from an earlier attempt must not sign this one in.
    m_loginData.reset();
    auto weak = std::weak_ptr<ServiceFeedWranglerAuthController>(
        std::static_pointer_cast<ServiceFeedWranglerAuthController>(shared_from_this()));
    const Write::Parameters parameters{{"email", *username}, {"password", *password}, {"client_key", clientKey()}};
    const auto attempt = loginAttempt();
    keepLoginRequest(Write::send(
        ServiceFeedWrangler::apiBase() + "users/authorize", "POST", parameters, std::nullopt,
        [weak, attempt](std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                        std::optional<Error> error) {
            platform::MainQueue::async([weak, attempt, data = std::move(data), response = std::move(response),
                                        error = std::move(error)]() mutable {
                auto self = weak.lock();
                if (!self || !self->isCurrentLogin(attempt))
                    return;
                if (!error && data) {
                    auto decoded = services::decodeBody(*data, &LoginData::from_json);
                    if (decoded)
                        self->m_loginData = std::move(*decoded);
                    else
                        error = std::move(decoded.error());
                }
                if (!error && self->m_loginData && self->m_loginData->access_token) {
                    self->loginDidFinish(true, std::nullopt, std::nullopt, std::nullopt);
                    return;
                }
                if (response && response->statusCode == 200)
                    error = wrongCredentialsError();
                self->loginDidFinish(false, std::move(error), std::nullopt, std::nullopt);
            });
        }));
}

void ServiceFeedWranglerAuthController::fillAccountData() {
    keychainData().password = m_loginData ? m_loginData->access_token : std::nullopt;
}

} // namespace tarvel
