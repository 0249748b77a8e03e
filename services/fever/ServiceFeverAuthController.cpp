#include "services/fever/ServiceFeverAuthController.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "services/fever/ServiceFever-IntOrString.h"
#include "services/fever/ServiceFever.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/ServiceError.h"
#include "sync/Write.h"

namespace tarvel::services::fever {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char wanted, char seen) { return std::tolower(static_cast<unsigned char>(seen)) == wanted; });
}

} // namespace

std::shared_ptr<Service> ServiceFeverAuthController::service() const {
    return serviceRow(ServiceFever::kServiceId);
}

std::string ServiceFeverAuthController::normalizedServer(std::string_view server) {
    std::string address(server);
    if (!startsWithIgnoringCase(address, "http://") && !startsWithIgnoringCase(address, "https://"))
        address = "http://" + address;
    if (!address.ends_with('/') && !address.ends_with(".php"))
        address += '/';
    return address;
}

std::string ServiceFeverAuthController::prefilledServer() const {
    if (!userid())
        return {};
    // The screen's own connection: sign-in screens live on main.
    auto account = Store::realm()->object<User>(*userid());
    return account ? account->extId() : std::string();
}

bool ServiceFeverAuthController::shouldEnable(std::string_view rowKey) const {
    return !(rowKey == kServerKey && userid());
}

bool ServiceFeverAuthController::isValid() const {
    auto server = formValue(kServerKey);
    return server && !server->empty() && ServiceConnectorBaseAuthController::isValid();
}

std::optional<std::string> ServiceFeverAuthController::serverAddress() const {
    auto server = formValue(kServerKey);
    if (!server)
        return std::nullopt;
    return normalizedServer(*server);
}

void ServiceFeverAuthController::login() {
    const auto server = formValue(kServerKey);
    const auto email = formValue(kUsernameKey);
    const auto password = formValue(kPasswordKey);
    if (!server || !email || !password) {
        loginDidFinish(false, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    m_serverUrl = normalizedServer(*server);
    setFormValue(kServerKey, *m_serverUrl);
    auto weak = std::weak_ptr<ServiceFeverAuthController>(
        std::static_pointer_cast<ServiceFeverAuthController>(shared_from_this()));
    Write::send(ServiceFever::apiAddress(*m_serverUrl, ""), "POST",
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
    userData().extId = m_serverUrl;
    userData().username = formValue(kUsernameKey);
}

bool ServiceFeverAuthController::saveCredentials() {
    auto account = service();
    const auto& credentials = keychainData();
    if (!account || !m_serverUrl || !credentials.username || !credentials.password)
        return false;
    return ServiceFever::keychainItem(*m_serverUrl, *credentials.username)
        .savePassword(*credentials.password, true)
        .has_value();
}

} // namespace tarvel::services::fever
