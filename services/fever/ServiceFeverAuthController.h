#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sync/ServiceConnectorBaseAuthController.h"

namespace tarvel {
class Service;
} // namespace tarvel

namespace tarvel::services::fever {

// The logic of the Fever sign-in form: the server's address, the e-mail address and the password are checked with
// one "?api" call carrying the API key before the base creates the account, whose extId is the normalised address.
// The keychain item of that address keeps the password, never the key. The "server" row starts with the account's
// address when it signs in again, and is then read-only, so the account is found again by its extId. The interface
// layer's form hosts it. Thread: main.
class ServiceFeverAuthController : public ServiceConnectorBaseAuthController {
public:
    using ServiceConnectorBaseAuthController::ServiceConnectorBaseAuthController;

    // The "Fever" row of main's connection.
    std::shared_ptr<Service> service() const override;

    // The API address as typed: "http://" in front unless it begins with "http://" or "https://" in any letter
    // case, and "/" behind unless it ends in "/" or ".php". A normalised address comes back unchanged, so a stored
    // extId signs in again as it is.
    static std::string normalizedServer(std::string_view server);
    // The normalised address of the last sign-in attempt.
    const std::optional<std::string>& serverUrl() const { return m_serverUrl; }

    bool hasServerRow() const override { return true; }
    std::string prefilledServer() const override;
    bool shouldEnable(std::string_view rowKey) const override;
    // Server, e-mail and password all hold text; spaces count.
    bool isValid() const override;

    // The password in the item of the server; false, writing nothing, without the Service row, the server or either
    // part of the credentials.
    bool saveCredentials() override;

protected:
    // "auth" not 0 signs in, 0 means wrong credentials; an answer that is no Fever JSON ends without an error of
    // its own, so the user reads "An error occurred while trying to log in."; a transport error is handed on.
    void login() override;
    void fillAccountData() override;
    // The address the login will use, so that a bare host name, which becomes "http://", is confirmed too.
    std::optional<std::string> serverAddress() const override;

private:
    std::optional<std::string> m_serverUrl;
};

} // namespace tarvel::services::fever
