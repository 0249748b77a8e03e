#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sync/ServiceConnector.h"

namespace tarvel {

namespace platform {
class OAuthBase;
} // namespace platform

// The base of the accounts that sign in through OAuth: owns the account's OAuth client for the connector's life,
// installs the stored credential into it when the connector is made, writes renewed credentials back, and finds
// the account's OAuth sign-in page among the registered screens. The concrete service passes the client its own
// makeOAuth() built, with the service's endpoints and the application's key and secret (ServiceClientKeys).
//
// The keychain item holds the credential as JSON without the application's key and secret (stored as ""), device
// only. Thread: as the connector base; storeCredential() any.
class ServiceConnectorOAuthBase : public ServiceConnector {
public:
    ServiceConnectorOAuthBase(const User& user, std::shared_ptr<platform::OAuthBase> oauth);

    const std::shared_ptr<platform::OAuthBase>& oauth() const { return m_oauth; }

    // The item of the account's external id. A locked keychain keeps the account signed in without a credential;
    // a missing item or one that does not decode signs it out. A credential held gives the client a new request
    // client that signs with it, carrying the key and secret of the client as it was made.
    bool loadCredentials() override;
    std::optional<CoreKeychain::Item> credentialsItem() const override;
    // The registered screen "<class name>AuthController" when it is an OAuth sign-in page.
    std::shared_ptr<ServiceConnectorAuthenticating>
    makeAuthController(std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) override;
    // A credential the client renewed, so that the next start begins from it; failures are dropped.
    void storeCredential(const platform::OAuthCredential& credential);

private:
    const std::shared_ptr<platform::OAuthBase> m_oauth;
};

} // namespace tarvel
