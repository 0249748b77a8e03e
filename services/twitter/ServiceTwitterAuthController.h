#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/oauth/OAuth1.h"
#include "services/twitter/ServiceTwitter_Records.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnectorOAuth.h"

namespace tarvel {

class Service;

// The logic of the Twitter sign-in screen: the OAuth 1.0a flow on the service's page, which it opens through its
// URLHandler, with the callback page's address as the callback. The screen catches the navigation to that address
// and hands it to the OAuth callbacks, so the page itself is never loaded. The account's identity comes from the
// credentials check with the new token; the account is sharing-only, its extId and keychain account the user id.
// The interface layer's screen derives from it and shows the page. Thread: main.
class ServiceTwitterAuthController : public ServiceConnectorOAuth1Controller {
public:
    // An https page with the path "/oauth/twitter.php"; there is no built-in one.
    static constexpr std::string_view kCallbackURLKey = ServiceClientKeys::kTwitterCallbackSetting;

    using ServiceConnectorOAuth1Controller::ServiceConnectorOAuth1Controller;

    // The "Twitter" row of main's connection.
    std::shared_ptr<Service> service() const override;

    // The setting when it is an https address whose path is "/oauth/twitter.php", else none.
    static std::optional<std::string> callbackURL();

    // GET "/1.1/account/verify_credentials.json" on the API origin with the client's new token, decoded into
    // profile(); `failure` gets the client's error or the decoding error.
    virtual void verifyCredentials(const std::shared_ptr<platform::OAuth1>& oauth, std::function<void()> success,
                                   std::function<void(Error)> failure);
    const std::optional<ServiceTwitter::v1_1::Profile>& profile() const { return m_profile; }

protected:
    // Without a consumer key and secret, or without a callback page, the service could only refuse: the sign-in ends
    // at once with an error naming the setting.
    void authorize() override;
    // The profile's id as the external id and the keychain account, its screen name as the user name; sharing-only.
    void fillAccountData() override;

private:
    void failAtOnce(std::string message);

    std::optional<ServiceTwitter::v1_1::Profile> m_profile;
};

} // namespace tarvel
