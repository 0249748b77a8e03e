/*
 * Runs the Reddit sign-in up to the point where the new account can be filled in. authorize()
 * either ends at once with an error posted to the main queue or sets up the OAuth client and
 * starts the shared profile sign-in, which calls fetchProfile() back through a callback.
 * fetchProfile() stores the decoded profile in m_profile and reports success, and
 * fillAccountData() copies that profile into the account's data, so it has to run after the
 * profile has arrived.
 */
#include "services/reddit/ServiceRedditAuthController.h"

#include <string>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "services/common/JSONDecoding.h"
#include "services/common/OAuth2ProfileSignIn.h"
#include "store/Service.h"
#include "sync/ServiceClientKeys.h"

namespace tarvel {

std::shared_ptr<Service> ServiceRedditAuthController::service() const {
    return serviceRow(ServiceReddit::kServiceId);
}

void ServiceRedditAuthController::authorize() {
    // shared_from_this() needs the screen to be owned by a shared_ptr already; without an owner it
    // throws std::bad_weak_ptr. The weak pointer lets the queued block find the screen gone
    // instead of keeping it alive.
    auto weak = std::weak_ptr<ServiceRedditAuthController>(
        std::static_pointer_cast<ServiceRedditAuthController>(shared_from_this()));
    auto client = ServiceReddit::makeOAuth();
    if (ServiceClientKeys::value(ServiceClientKeys::Key::redditClientId).empty()) {
        // After create() returned: the screen's holder hears the end, not the constructor's caller.
        const auto setting = std::string(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::redditClientId));
        platform::MainQueue::async([weak, setting] {
            if (auto self = weak.lock())
                self->authorizationDidFinish(
                    false,
                    Error{.domain = std::string(ServiceReddit::kServiceId),
                          .code = 1,
                          .message = platform::fillingPlaceholder(
                              platform::localizedString("Reddit sign-in needs a client id: set \"%@\" to the "
                                                        "application's Reddit client id."),
                              setting)},
                    std::nullopt, std::nullopt, nlohmann::json::object());
        });
        // Leaves before setClient(), so on this path the screen gets neither this client nor its
        // URL handler.
        return;
    }
    // The handler goes in before the sign-in starts, because the flow opens the service's page
    // through it.
    client->setURLHandler(makeURLHandler());
    setClient(client);
    services::authorizeWithProfile(
        *this, std::string(ServiceReddit::kRedirectURL), std::string(ServiceReddit::kScope),
        {{"duration", "permanent"}},
        [](ServiceConnectorOAuthController& screen, std::function<void()> success, std::function<void(Error)> failure) {
            // The cast relies on the helper handing back the same screen it was given as *this.
            // fetchProfile() is virtual, so a derived screen can replace the loading step.
            auto& self = static_cast<ServiceRedditAuthController&>(screen);
            self.fetchProfile(self.client(), std::move(success), std::move(failure));
        });
}

void ServiceRedditAuthController::fetchProfile(const std::shared_ptr<platform::OAuth2>& oauth,
                                               std::function<void()> success, std::function<void(Error)> failure) {
    auto weak = std::weak_ptr<ServiceRedditAuthController>(
        std::static_pointer_cast<ServiceRedditAuthController>(shared_from_this()));
    oauth->client()->request(platform::OAuthClient::Request{.url = ServiceReddit::redditAPIOrigin() + "/api/v1/me",
                                                            .method = "GET",
                                                            .headers = {{"User-Agent", ServiceReddit::userAgent()}},
                                                            .checkTokenExpiry = true},
                             [weak, success = std::move(success), failure = std::move(failure)](
                                 platform::OAuthResult<platform::OAuthClient::Response> answer) {
                                 auto self = weak.lock();
                                 if (!self)
                                     return; // the screen closed: nothing is made and nothing is told
                                 // Each path from here on calls exactly one of `failure` and
                                 // `success`, and calls it once.
                                 if (!answer) {
                                     failure(services::oauthRequestError(answer.error(), {}));
                                     return;
                                 }
                                 auto profile = services::decodeBody(answer->data, &ServiceReddit::Me::from_json);
                                 if (!profile) {
                                     failure(std::move(profile.error()));
                                     return;
                                 }
                                 // Stored before success() is called: what follows may go straight
                                 // on to fillAccountData(), which reads m_profile. The two failure
                                 // paths above leave it untouched.
                                 self->m_profile = std::move(*profile);
                                 success();
                             });
}

void ServiceRedditAuthController::fillAccountData() {
    // One id feeds both the keychain account and the external id, so the two stay equal. Without a
    // profile both are cleared, as is the user name, rather than set to empty strings.
    const auto id = m_profile ? std::optional(m_profile->id) : std::nullopt;
    keychainData().username = id;
    userData().extId = id;
    userData().username = m_profile ? std::optional(m_profile->name) : std::nullopt;
    userData().sharingOnly = true;
}

} // namespace tarvel
