#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sync/ServiceConnector.h"

namespace tarvel {

// The base of the accounts that sign in with a user name and a password: reads the password back from the
// account's keychain item, and finds the account's form among the registered sign-in screens. Thread: as the
// connector base; loadCredentials() on the thread that asks, reading only.
class ServiceConnectorBaseAuth : public ServiceConnector {
public:
    using ServiceConnector::ServiceConnector;

    // Whether the secret is a password, kept in a synchronizable item; the read-later account that keeps an access
    // token instead answers false.
    virtual bool storesPassword() const { return true; }

    // The password of credentialsItem(). A locked keychain keeps the account signed in without a password; a
    // missing or unreadable item signs it out.
    bool loadCredentials() override;
    // "com.tarvelapp.<service id>" of the account's user name.
    std::optional<CoreKeychain::Item> credentialsItem() const override;
    // The registered screen "<class name>AuthController" when it is a user-name and password form.
    std::shared_ptr<ServiceConnectorAuthenticating>
    makeAuthController(std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) override;
};

} // namespace tarvel
