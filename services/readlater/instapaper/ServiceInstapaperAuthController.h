#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/oauth/OAuth1.h"
#include "platform/oauth/OAuthError.h"
#include "sync/ServiceConnectorBaseAuthController.h"

namespace tarvel {
class Service;
} // namespace tarvel

namespace tarvel::services::instapaper {

// The logic of the Instapaper sign-in form: the user name and password go once, in the signed body of the xAuth
// access-token request, for a token and its secret; "account/verify_credentials" signed with that token names the
// user id, which becomes the account's extId and its keychain account. The keychain item holds the credential JSON
// with the consumer key and secret left "" (the connector puts the application's back when it reads the item); the
// form's copy of the password is emptied once that request is answered, and it is stored nowhere. The base makes the
// account, with the typed name as its user name. The interface layer's form derives from it. Thread: main.
class ServiceInstapaperAuthController : public ServiceConnectorBaseAuthController {
public:
    using ServiceConnectorBaseAuthController::ServiceConnectorBaseAuthController;

    // The "Instapaper" row of main's connection.
    std::shared_ptr<Service> service() const override;
    // The credential under the user id, device only; whether it was written.
    bool saveCredentials() override;

    const std::optional<std::string>& userId() const { return m_userId; }
    // The signing client of the last attempt; none before the first.
    const std::shared_ptr<platform::OAuth1>& oauth() const { return m_oauth; }

    // The error the user sees for a failed request: 401 and 403 are the wrong password, a token answer without its
    // token "Unable to sign in.", anything else the client's own error.
    static Error loginError(const platform::OAuthError& error);

protected:
    void login() override;
    void fillAccountData() override;

private:
    void verifyCredentials();
    void loginDidFail(const platform::OAuthError& error);
    void wipePassword();

    std::shared_ptr<platform::OAuth1> m_oauth;
    std::optional<std::string> m_userId;
};

} // namespace tarvel::services::instapaper
