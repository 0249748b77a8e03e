#include "services/greader/ServiceReader.h"

#include <utility>

#include "platform/foundation/Localization.h"
#include "store/Service.h"
#include "store/User.h"
#include "sync/ServiceConnectorAuthenticating.h"

namespace tarvel::services::greader {

ServiceReader::ServiceReader(const User& user) : ServiceConnectorReaderBaseAuth(user), m_userApiEndPoint(user.extId()) {
}

CoreKeychain::Item ServiceReader::keychainItem(std::string_view serviceId, std::string_view server,
                                               std::string account) {
    return accountKeychainItem(std::string(serviceId) + " (" + std::string(server) + ")", std::move(account));
}

std::string ServiceReader::apiBaseURL() const {
    return m_userApiEndPoint.value_or(std::string()) + "reader/api/0/";
}

std::string ServiceReader::labelId(std::string_view name) const {
    return "user/-/label/" + std::string(name);
}

std::optional<CoreKeychain::Item> ServiceReader::credentialsItem() const {
    auto account = user();
    auto service = account ? account->service() : nullptr;
    if (!service)
        return std::nullopt;
    return keychainItem(service->id(), account->extId(), account->username());
}

ServiceReaderAuthController::ServiceReaderAuthController(std::optional<std::string> userid, Completion handler)
    : AuthController(std::move(userid), std::move(handler)) {
    setUserLabel(platform::localizedString("User name or email"));
}

std::string ServiceReaderAuthController::loginURL() const {
    return serverUrl().value_or(std::string()) + "accounts/ClientLogin";
}

std::string ServiceReaderAuthController::userInfoURL() const {
    return serverUrl().value_or(std::string()) + "reader/api/0/user-info";
}

bool ServiceReaderAuthController::saveCredentials() {
    auto account = service();
    const auto& credentials = keychainData();
    if (!account || !serverUrl() || !credentials.username || !credentials.password)
        return false;
    return ServiceReader::keychainItem(account->id(), *serverUrl(), *credentials.username)
        .savePassword(*credentials.password, true)
        .has_value();
}

void ServiceReaderAuthController::login() {
    if (!adoptServerAddress()) {
        loginDidFinish(false, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    AuthController::login();
}

void ServiceReaderAuthController::fillAccountData() {
    AuthController::fillAccountData();
    userData().extId = serverUrl();
}

} // namespace tarvel::services::greader
