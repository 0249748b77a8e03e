#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/oauth/OAuth2.h"
#include "services/newsblur/ServiceNewsBlur_UserInfo.h"
#include "sync/ServiceConnectorOAuth.h"

namespace tarvel {

class Service;

// The logic of the NewsBlur sign-in screen: the authorisation-code flow on the service's own page, which it opens
// through its URLHandler, with a fresh `state` the client checks on the answer. The account's identity is not in
// the token answer, so the profile is loaded with the new token before the account is made.
//
// The redirect is an https page of our web site, which no desktop scheme routes to us: the interface layer's page
// hands each address it is about to load to takeRedirect(), and the pending flow takes the redirect's answer only
// once, and only with its own state. Thread: main.
class ServiceNewsBlurAuthController : public ServiceConnectorOAuthController {
public:
    using ServiceConnectorOAuthController::ServiceConnectorOAuthController;

    // The "NewsBlur" row of main's connection.
    std::shared_ptr<Service> service() const override;

    // Whether `url` is the redirect page (its query and fragment aside), which the page must then not load; its
    // answer goes to the pending flow, if there is one.
    bool takeRedirect(std::string_view url);

    // GET "social/load_user_profile" signed with the client's new token (its expiry checked first), decoded into
    // profile(); `failure` gets the client's error or the decoding error.
    void loadProfile(const std::shared_ptr<platform::OAuth2>& oauth, std::function<void()> success,
                     std::function<void(Error)> failure);
    const std::optional<ServiceNewsBlur::UserInfo>& profile() const { return m_profile; }

protected:
    void authorize() override;
    // "user_id" in decimal as the external id and the keychain account, the profile's "username" as the user name;
    // without both "user_id" and "user_profile" there is no account.
    void fillAccountData() override;

private:
    std::optional<ServiceNewsBlur::UserInfo> m_profile;
};

} // namespace tarvel
