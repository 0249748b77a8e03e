#include "services/common/OAuth2ProfileSignIn.h"

#include <memory>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace tarvel::services {

void authorizeWithProfile(ServiceConnectorOAuthController& screen, std::string redirectURL, std::string scope,
                          platform::OAuthParameters parameters, ProfileLoad loadProfile) {
    auto weak = std::weak_ptr<ServiceConnectorOAuthController>(
        std::static_pointer_cast<ServiceConnectorOAuthController>(screen.shared_from_this()));
    screen.client()->authorize(
        std::move(redirectURL), std::move(scope), std::move(parameters), {},
        [weak, loadProfile = std::move(loadProfile)](platform::OAuthResult<platform::OAuthAuthorization> outcome) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!outcome) {
                self->authorizationDidFinish(false, outcome.error().error(), std::nullopt, std::nullopt,
                                             nlohmann::json::object());
                return;
            }
            auto authorization = std::make_shared<platform::OAuthAuthorization>(std::move(*outcome));
            loadProfile(
                *self,
                [weak, authorization] {
                    if (auto signedIn = weak.lock())
                        signedIn->authorizationDidFinish(true, std::nullopt, std::move(authorization->credential),
                                                         std::move(authorization->response),
                                                         std::move(authorization->parameters));
                },
                [weak](Error error) {
                    if (auto refused = weak.lock())
                        refused->authorizationDidFinish(false, std::move(error), std::nullopt, std::nullopt,
                                                        nlohmann::json::object());
                });
        });
}

} // namespace tarvel::services
