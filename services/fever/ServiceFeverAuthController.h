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

    // The API address as typed: a scheme as every server row gets one, and "/" behind unless it ends in "/" or
    // ".php".
    std::string normalizedServer(std::string_view server) const override;

    bool hasServerRow() const override { return true; }

    // The password in the item of the server; false, writing nothing, without the Service row, the server or either
    // part of the credentials.
    bool saveCredentials() override;

protected:
    // "auth" not 0 signs in, 0 means wrong credentials; an answer that is no Fever JSON ends without an error of
    // its own, so the user reads "An error occurred while trying to log in."; a transport error is handed on.
    void login() override;
    void fillAccountData() override;
};

} // namespace tarvel::services::fever
