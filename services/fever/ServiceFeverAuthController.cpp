#include "services/fever/ServiceFeverAuthController.h"

#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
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

ServiceFeverAuthController::ServiceFeverAuthController(std::optional<std::string> userid, Completion handler)
    : ServiceConnectorBaseAuthController(std::move(userid), std::move(handler)) {
    // Servers sign in with a user name as often as with an e-mail address.
    setUserLabel(platform::localizedString("User name or email"));
}

std::optional<std::string> ServiceFeverAuthController::fallbackAddress(std::string_view address) {
    if (address.ends_with(".php") || address.ends_with(kAPIPath))
        return std::nullopt;
    return std::string(address) + std::string(kAPIPath);
}

std::optional<ServiceFever::Auth> ServiceFeverAuthController::decodeAuth(const std::optional<std::string>& data,
                                                                         const std::optional<Error>& error) {
    if (error || !data)
        return std::nullopt;
    // The body as it came: a sign-in has nothing to keep from a broken one.
    auto auth = services::decodeBody(*data, &ServiceFever::Auth::from_json);
    if (!auth)
        return std::nullopt;
    return std::move(*auth);
}

void ServiceFeverAuthController::login() {
    const auto email = formValue(kUsernameKey);
    const auto password = formValue(kPasswordKey);
    if (!email || !password || !adoptServerAddress()) {
        loginDidFinish(false, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    ask(*serverUrl(), ServiceFever::apiKey(*email, *password), nullptr);
}

void ServiceFeverAuthController::ask(const std::string& address, const std::string& key,
                                     std::shared_ptr<Answer> first) {
    auto weak = std::weak_ptr<ServiceFeverAuthController>(
        std::static_pointer_cast<ServiceFeverAuthController>(shared_from_this()));
    const auto attempt = loginAttempt();
    keepLoginRequest(
        Write::send(ServiceFever::apiAddress(address, ""), "POST", Write::Parameters{{"api_key", key}}, std::nullopt,
                    [weak, attempt, address, key, first](std::optional<std::string> data,
                                                         std::optional<platform::HTTPURLResponse> response,
                                                         std::optional<Error> error) {
                        platform::MainQueue::async(
                            [weak, attempt, address, key, first,
                             answer = Answer{std::move(data), std::move(response), std::move(error)}]() mutable {
                                if (auto self = weak.lock(); self && self->isCurrentLogin(attempt))
                                    self->answered(address, key, std::move(first), std::move(answer));
                            });
                    }));
}

void ServiceFeverAuthController::answered(const std::string& address, const std::string& key,
                                          std::shared_ptr<Answer> first, Answer answer) {
    auto auth = decodeAuth(answer.data, answer.error);
    if (!first && !auth && (!answer.error || (answer.response && answer.response->statusCode == 404))) {
        // A server's plain address answers with its web pages: no Fever there, so the API's usual place under it
        // is asked once, and kept as the account's address if it answers.
        if (auto fallback = fallbackAddress(address)) {
            ask(*fallback, key, std::make_shared<Answer>(std::move(answer)));
            return;
        }
    }
    if (first && !auth) {
        // Not there either: the person reads what the address they typed answered.
        finishWith(std::nullopt, std::move(*first));
        return;
    }
    if (first) {
        setFormValue(kServerKey, address);
        adoptServerAddress();
    }
    finishWith(std::move(auth), std::move(answer));
}

void ServiceFeverAuthController::finishWith(std::optional<ServiceFever::Auth> auth, Answer answer) {
    auto& [data, response, error] = answer;
    if (error || !data) {
        loginDidFinish(false, std::move(error), std::nullopt, std::move(response));
        return;
    }
    if (!auth) {
        loginDidFinish(false, std::nullopt, std::nullopt, std::move(response));
        return;
    }
    if (auth->auth.intValue == 0) {
        loginDidFinish(false, wrongCredentialsError(), std::nullopt, std::move(response));
        return;
    }
    loginDidFinish(true, std::nullopt, std::move(data), std::move(response));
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
