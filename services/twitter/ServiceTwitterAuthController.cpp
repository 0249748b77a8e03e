#include "services/twitter/ServiceTwitterAuthController.h"

#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/URLString.h"
#include "services/common/JSONDecoding.h"
#include "services/common/OAuth2Connector.h"
#include "store/Service.h"
#include "sync/ServiceClientKeys.h"

namespace tarvel {

std::shared_ptr<Service> ServiceTwitterAuthController::service() const {
    return serviceRow(ServiceTwitter::kServiceId);
}

std::optional<std::string> ServiceTwitterAuthController::callbackURL() {
    auto value = platform::UserDefaults::standard()->string(std::string(kCallbackURLKey));
    if (!value || !value->starts_with("https://") || urlPath(*value) != "/oauth/twitter.php")
        return std::nullopt;
    return value;
}

void ServiceTwitterAuthController::failAtOnce(std::string message) {
    auto weak = std::weak_ptr<ServiceTwitterAuthController>(
        std::static_pointer_cast<ServiceTwitterAuthController>(shared_from_this()));
    // After create() returned: the screen's holder hears the end, not the constructor's caller.
    platform::MainQueue::async([weak, message = std::move(message)] {
        if (auto self = weak.lock())
            self->authorizationDidFinish(
                false, Error{.domain = std::string(ServiceTwitter::kServiceId), .code = 1, .message = message},
                std::nullopt, std::nullopt, nlohmann::json::object());
    });
}

void ServiceTwitterAuthController::authorize() {
    for (const auto key : {ServiceClientKeys::Key::twitterConsumerKey, ServiceClientKeys::Key::twitterConsumerSecret})
        if (ServiceClientKeys::value(key).empty()) {
            failAtOnce(platform::fillingPlaceholder(
                platform::localizedString(
                    "Twitter sign-in needs the application's consumer key and secret: set \"%@\"."),
                ServiceClientKeys::settingsKey(key)));
            return;
        }
    const auto callback = callbackURL();
    if (!callback) {
        failAtOnce(platform::fillingPlaceholder(
            platform::localizedString("Twitter sign-in needs its callback page, an https address ending in "
                                      "\"/oauth/twitter.php\": set \"%@\"."),
            kCallbackURLKey));
        return;
    }
    auto weak = std::weak_ptr<ServiceTwitterAuthController>(
        std::static_pointer_cast<ServiceTwitterAuthController>(shared_from_this()));
    auto client = ServiceTwitter::makeOAuth();
    client->setURLHandler(makeURLHandler());
    setClient(client);
    client->authorize(*callback, [weak](platform::OAuthResult<platform::OAuthAuthorization> outcome) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!outcome) {
            self->authorizationDidFinish(false, outcome.error().error(), std::nullopt, std::nullopt,
                                         nlohmann::json::object());
            return;
        }
        auto authorization = std::make_shared<platform::OAuthAuthorization>(std::move(*outcome));
        self->verifyCredentials(
            self->client(),
            [weak, authorization] {
                if (auto screen = weak.lock())
                    screen->authorizationDidFinish(true, std::nullopt, std::move(authorization->credential),
                                                   std::move(authorization->response),
                                                   std::move(authorization->parameters));
            },
            [weak](Error error) {
                if (auto screen = weak.lock())
                    screen->authorizationDidFinish(false, std::move(error), std::nullopt, std::nullopt,
                                                   nlohmann::json::object());
            });
    });
}

void ServiceTwitterAuthController::verifyCredentials(const std::shared_ptr<platform::OAuth1>& oauth,
                                                     std::function<void()> success,
                                                     std::function<void(Error)> failure) {
    auto weak = std::weak_ptr<ServiceTwitterAuthController>(
        std::static_pointer_cast<ServiceTwitterAuthController>(shared_from_this()));
    oauth->client()->request(platform::OAuthClient::Request{.url = ServiceTwitter::twitterAPIOrigin() +
                                                                   "/1.1/account/verify_credentials.json",
                                                            .method = "GET",
                                                            .checkTokenExpiry = true},
                             [weak, success = std::move(success), failure = std::move(failure)](
                                 platform::OAuthResult<platform::OAuthClient::Response> answer) {
                                 auto self = weak.lock();
                                 if (!self)
                                     return; // the screen closed: nothing is made and nothing is told
                                 if (!answer) {
                                     failure(services::oauthRequestError(answer.error(), {}));
                                     return;
                                 }
                                 auto profile =
                                     services::decodeBody(answer->data, &ServiceTwitter::v1_1::Profile::from_json);
                                 if (!profile) {
                                     failure(std::move(profile.error()));
                                     return;
                                 }
                                 self->m_profile = std::move(*profile);
                                 success();
                             });
}

void ServiceTwitterAuthController::fillAccountData() {
    const auto id = m_profile ? std::optional(m_profile->id_str) : std::nullopt;
    keychainData().username = id;
    userData().extId = id;
    userData().username = m_profile ? std::optional(m_profile->screen_name) : std::nullopt;
    userData().sharingOnly = true;
}

} // namespace tarvel
