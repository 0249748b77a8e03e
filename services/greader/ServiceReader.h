#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/greader/ServiceConnectorReaderBaseAuth.h"
#include "services/greader/ServiceConnectorReaderBaseAuth_AuthController.h"
#include "sync/CoreKeychain_Item.h"

namespace tarvel::services::greader {

// A Reader API server the user names. The account's extId is the server's normalised address, which is also the
// API's base and part of the keychain item, so that two servers with the same user name stay apart. Writes carry
// the token "T", item ids go to the server as 16 hex digits and labels are "user/-/label/<name>".
// Thread: as the connector base; the address is fixed at creation.
class ServiceReader : public ServiceConnectorReaderBaseAuth {
public:
    static constexpr std::string_view kServiceId = "Reader";

    explicit ServiceReader(const User& user);

    // "com.tarvelapp.<service id> (<server>)" of the user name.
    static CoreKeychain::Item keychainItem(std::string_view serviceId, std::string_view server, std::string account);

    const std::optional<std::string>& userApiEndPoint() const { return m_userApiEndPoint; }

    bool usesWriteToken() const override { return true; }
    std::string apiBaseURL() const override; // userApiEndPoint() + "reader/api/0/"
    bool convertsItemIdParameters() const override { return true; }
    std::string labelId(std::string_view name) const override; // "user/-/label/<name>"
    // The item of the account's server.
    std::optional<CoreKeychain::Item> credentialsItem() const override;

private:
    const std::optional<std::string> m_userApiEndPoint;
};

// The sign-in screen of a named server: the "server" row, normalised before the login, names the addresses; it is
// read-only when an account signs in again, so the account is found again by its extId. A server of one's own
// signs in with a user name as often as with an address, and its user row says so. Thread: main.
class ServiceReaderAuthController : public ServiceConnectorReaderBaseAuth::AuthController {
public:
    ServiceReaderAuthController(std::optional<std::string> userid, Completion handler);

    std::shared_ptr<Service> service() const override { return serviceRow(ServiceReader::kServiceId); }

    std::string loginURL() const override;    // serverUrl() + "accounts/ClientLogin"
    std::string userInfoURL() const override; // serverUrl() + "reader/api/0/user-info"
    // The token in the item of the server; false, writing nothing, without the Service row, the server or either
    // part of the credentials.
    bool saveCredentials() override;

    bool hasServerRow() const override { return true; }

protected:
    void login() override;
    void fillAccountData() override;
};

} // namespace tarvel::services::greader
