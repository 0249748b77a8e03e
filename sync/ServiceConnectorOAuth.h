/*
 * Gives the OAuth connector and sign-in page a client of a definite type, while their logic stays
 * in bases that hold it as an OAuthBase pointer. Each template accepts its own client type and
 * casts the base's pointer back to it. The aliases at the end fix the pairs for OAuth 2 and OAuth
 * 1.
 */
#pragma once

#include <memory>

#include "platform/oauth/OAuth1.h"
#include "platform/oauth/OAuth2.h"
#include "sync/ServiceConnectorOAuthBase.h"
#include "sync/ServiceConnectorOAuthControllerBase.h"

namespace tarvel {

// The OAuth connector and sign-in page over one client type: the same logic, with the client at its own type.
template <typename Client> class ServiceConnectorOAuthOver : public ServiceConnectorOAuthBase {
public:
    ServiceConnectorOAuthOver(const User& user, std::shared_ptr<Client> oauth)
        : ServiceConnectorOAuthBase(user, std::move(oauth)) {}
    // Unchecked at run time; it holds because the constructor takes a Client and the base's
    // pointer is const.
    std::shared_ptr<Client> client() const { return std::static_pointer_cast<Client>(oauth()); }
};

template <typename Client> class ServiceConnectorOAuthControllerOver : public ServiceConnectorOAuthControllerBase {
public:
    using ServiceConnectorOAuthControllerBase::ServiceConnectorOAuthControllerBase;
    // Null until a client is set. The cast is valid only while setClient(), not the inherited
    // setOAuth() with another type, supplies it.
    std::shared_ptr<Client> client() const { return std::static_pointer_cast<Client>(oauth()); }
    void setClient(std::shared_ptr<Client> client) { setOAuth(std::move(client)); }
};

using ServiceConnectorOAuth = ServiceConnectorOAuthOver<platform::OAuth2>;
using ServiceConnectorOAuth1 = ServiceConnectorOAuthOver<platform::OAuth1>;
using ServiceConnectorOAuthController = ServiceConnectorOAuthControllerOver<platform::OAuth2>;
using ServiceConnectorOAuth1Controller = ServiceConnectorOAuthControllerOver<platform::OAuth1>;

} // namespace tarvel
