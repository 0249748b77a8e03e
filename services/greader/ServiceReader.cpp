#include "services/greader/ServiceReader.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/ServiceConnectorAuthenticating.h"

namespace tarvel::services::greader {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char wanted, char seen) { return std::tolower(static_cast<unsigned char>(seen)) == wanted; });
}

} // namespace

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

std::string ServiceReaderAuthController::normalizedServer(std::string_view server) const {
    std::string address(server);
    if (!startsWithIgnoringCase(address, "http://") && !startsWithIgnoringCase(address, "https://"))
        address = "http://" + address;
    if (!address.ends_with('/'))
        address += '/';
    return address;
}

std::string ServiceReaderAuthController::loginURL() const {
    return m_serverUrl.value_or(std::string()) + "accounts/ClientLogin";
}

std::string ServiceReaderAuthController::userInfoURL() const {
    return m_serverUrl.value_or(std::string()) + "reader/api/0/user-info";
}

bool ServiceReaderAuthController::saveCredentials() {
    auto account = service();
    const auto& credentials = keychainData();
    if (!account || !m_serverUrl || !credentials.username || !credentials.password)
        return false;
    return ServiceReader::keychainItem(account->id(), *m_serverUrl, *credentials.username)
        .savePassword(*credentials.password, true)
        .has_value();
}

std::string ServiceReaderAuthController::prefilledServer() const {
    if (!userid())
        return {};
    // The screen's own connection: sign-in screens live on main.
    auto account = Store::realm()->object<User>(*userid());
    return account ? account->extId() : std::string();
}

bool ServiceReaderAuthController::shouldEnable(std::string_view rowKey) const {
    return !(rowKey == kServerKey && userid());
}

bool ServiceReaderAuthController::isValid() const {
    auto server = formValue(kServerKey);
    return server && !server->empty() && AuthController::isValid();
}

std::optional<std::string> ServiceReaderAuthController::serverAddress() const {
    auto server = formValue(kServerKey);
    if (!server)
        return std::nullopt;
    return normalizedServer(*server);
}

void ServiceReaderAuthController::login() {
    auto server = formValue(kServerKey);
    if (!server) {
        loginDidFinish(false, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    m_serverUrl = normalizedServer(*server);
    setFormValue(kServerKey, *m_serverUrl);
    AuthController::login();
}

void ServiceReaderAuthController::fillAccountData() {
    AuthController::fillAccountData();
    userData().extId = m_serverUrl;
}

} // namespace tarvel::services::greader
