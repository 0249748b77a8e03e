#include "services/newsblur/ServiceNewsBlurAuthController.h"

#include <string>
#include <utility>

#include "platform/oauth/OAuthCallbacks.h"
#include "services/common/JSONDecoding.h"
#include "services/common/OAuth2ProfileSignIn.h"
#include "store/Service.h"

namespace tarvel {

namespace {

std::string_view urlWithoutQuery(std::string_view url) {
    return url.substr(0, url.find_first_of("?#"));
}

} // namespace

std::shared_ptr<Service> ServiceNewsBlurAuthController::service() const {
    return serviceRow(ServiceNewsBlur::kServiceId);
}

bool ServiceNewsBlurAuthController::takeRedirect(std::string_view url) {
    const auto redirect = ServiceNewsBlur::redirectURL();
    if (urlWithoutQuery(url) != urlWithoutQuery(redirect))
        return false;
    (void)platform::OAuthCallbacks::handle(url); // none waiting: a second copy, or an answer after a cancel
    return true;
}

void ServiceNewsBlurAuthController::authorize() {
    auto client = ServiceNewsBlur::makeOAuth();
    client->setURLHandler(makeURLHandler());
    setClient(client);
    services::authorizeWithProfile(
        *this, ServiceNewsBlur::redirectURL(), "", {},
        [](ServiceConnectorOAuthController& screen, std::function<void()> success, std::function<void(Error)> failure) {
            auto& self = static_cast<ServiceNewsBlurAuthController&>(screen);
            self.loadProfile(self.client(), std::move(success), std::move(failure));
        });
}

void ServiceNewsBlurAuthController::loadProfile(const std::shared_ptr<platform::OAuth2>& oauth,
                                                std::function<void()> success, std::function<void(Error)> failure) {
    auto weak = std::weak_ptr<ServiceNewsBlurAuthController>(
        std::static_pointer_cast<ServiceNewsBlurAuthController>(shared_from_this()));
    oauth->client()->request(
        platform::OAuthClient::Request{
            .url = ServiceNewsBlur::apiBase() + "social/load_user_profile", .method = "GET", .checkTokenExpiry = true},
        [weak, success = std::move(success),
         failure = std::move(failure)](platform::OAuthResult<platform::OAuthClient::Response> answer) {
            if (!answer) {
                failure(answer.error().error());
                return;
            }
            // The status is not looked at: an answer below 400 either decodes or fails as a bad answer.
            auto profile = services::decodeBody(answer->data, &ServiceNewsBlur::UserInfo::from_json);
            if (!profile) {
                failure(std::move(profile.error()));
                return;
            }
            if (auto self = weak.lock())
                self->m_profile = std::move(*profile);
            success();
        });
}

void ServiceNewsBlurAuthController::fillAccountData() {
    std::optional<std::string> id;
    if (m_profile && m_profile->user_id && m_profile->user_profile)
        id = std::to_string(*m_profile->user_id);
    keychainData().username = id;
    userData().extId = id;
    userData().username = m_profile && m_profile->user_profile ? m_profile->user_profile->username : std::nullopt;
}

} // namespace tarvel
