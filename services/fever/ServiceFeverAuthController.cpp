#include "services/fever/ServiceFeverAuthController.h"

#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "services/fever/ServiceFever.h"
#include "services/fever/ServiceFever_IntOrString.h"
#include "store/Service.h"
#include "sync/ServiceError.h"
#include "sync/Write.h"

namespace tarvel::services::fever {

std::shared_ptr<Service> ServiceFeverAuthController::service() const {
    return serviceRow(ServiceFever::kServiceId);
}

std::string ServiceFeverAuthController::normalizedServer(std::string_view server) const {
    auto address = withScheme(server);
    if (!address.ends_with('/') && !address.ends_with(".php"))
        address += '/';
    return address;
}

void ServiceFeverAuthController::login() {
    const auto email = formValue(kUsernameKey);
    const auto password = formValue(kPasswordKey);
    if (!email || !password || !adoptServerAddress()) {
        loginDidFinish(false, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    auto weak = std::weak_ptr<ServiceFeverAuthController>(
        std::static_pointer_cast<ServiceFeverAuthController>(shared_from_this()));
    Write::send(ServiceFever::apiAddress(*serverUrl(), ""), "POST",
                Write::Parameters{{"api_key", ServiceFever::apiKey(*email, *password)}}, std::nullopt,
                [weak](std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                       std::optional<Error> error) {
                    platform::MainQueue::async([weak, data = std::move(data), response = std::move(response),
                                                error = std::move(error)]() mutable {
                        auto self = weak.lock();
                        if (!self)
                            return;
                        if (error || !data) {
                            self->loginDidFinish(false, std::move(error), std::nullopt, std::move(response));
                            return;
                        }
                        // The body as it came: a sign-in has nothing to keep from a broken one.
                        auto auth = services::decodeBody(*data, &ServiceFever::Auth::from_json);
                        if (!auth) {
                            self->loginDidFinish(false, std::nullopt, std::nullopt, std::move(response));
                            return;
                        }
                        if (auth->auth.intValue == 0) {
                            self->loginDidFinish(false, wrongCredentialsError(), std::nullopt, std::move(response));
                            return;
                        }
                        self->loginDidFinish(true, std::nullopt, std::move(data), std::move(response));
                    });
                });
}

void ServiceFeverAuthController::fillAccountData() {
    userData().extId = serverUrl();
    userData().username = formValue(kUsernameKey);
}

bool ServiceFeverAuthController::saveCredentials() {
    auto account = service();
    const auto& credentials = keychainData();
    if (!account || !serverUrl() || !credentials.username || !credentials.password)
        return false;
    return ServiceFever::keychainItem(*serverUrl(), *credentials.username)
        .savePassword(*credentials.password, true)
        .has_value();
}

} // namespace tarvel::services::fever
