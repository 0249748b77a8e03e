#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/oauth/OAuth2.h"
#include "services/reddit/ServiceReddit_Listing.h"
#include "sync/ServiceConnectorOAuth.h"

namespace tarvel {

class Service;

// The logic of the Reddit sign-in screen: the authorisation-code flow on the service's page, which it opens through
// its URLHandler, with a fresh `state` the client checks on the answer and "duration" = "permanent", so the token
// comes with a refresh token. The account's identity is not in the token answer: the profile is loaded with the new
// token before the account is made, which is sharing-only. The interface layer's screen derives from it and shows
// the page. Thread: main.
class ServiceRedditAuthController : public ServiceConnectorOAuthController {
public:
    using ServiceConnectorOAuthController::ServiceConnectorOAuthController;

    // The "Reddit" row of main's connection.
    std::shared_ptr<Service> service() const override;

    // GET "/api/v1/me" on the API origin with the client's new token (its expiry checked first) and the
    // User-Agent, decoded into profile(); `failure` gets the client's error or the decoding error.
    virtual void fetchProfile(const std::shared_ptr<platform::OAuth2>& oauth, std::function<void()> success,
                              std::function<void(Error)> failure);
    const std::optional<ServiceReddit::Me>& profile() const { return m_profile; }

protected:
    // Without a client id the service's page could only refuse: the sign-in ends at once with an error naming the
    // setting.
    void authorize() override;
    // The profile's id as the external id and the keychain account, its name as the user name; sharing-only.
    void fillAccountData() override;

private:
    std::optional<ServiceReddit::Me> m_profile;
};

} // namespace tarvel
