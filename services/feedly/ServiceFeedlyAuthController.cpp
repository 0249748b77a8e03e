#include "services/feedly/ServiceFeedlyAuthController.h"

#include <optional>
#include <string>
#include <utility>

#include "services/feedly/ServiceFeedly.h"
#include "store/Service.h"

namespace tarvel {

std::shared_ptr<Service> ServiceFeedlyAuthController::service() const {
    return serviceRow(ServiceFeedly::kServiceId);
}

void ServiceFeedlyAuthController::authorize() {
    auto client = ServiceFeedly::makeOAuth();
    client->setURLHandler(makeURLHandler());
    setClient(client);
    auto weak = std::weak_ptr<ServiceFeedlyAuthController>(
        std::static_pointer_cast<ServiceFeedlyAuthController>(shared_from_this()));
    client->authorize(std::string(ServiceFeedly::kRedirectURL), ServiceFeedly::scope(), {}, {},
                      [weak](platform::OAuthResult<platform::OAuthAuthorization> outcome) {
                          auto self = weak.lock();
                          if (!self)
                              return;
                          if (outcome)
                              self->authorizationDidFinish(true, std::nullopt, std::move(outcome->credential),
                                                           std::move(outcome->response),
                                                           std::move(outcome->parameters));
                          else
                              self->authorizationDidFinish(false, outcome.error().error(), std::nullopt, std::nullopt,
                                                           nlohmann::json::object());
                      });
}

void ServiceFeedlyAuthController::fillAccountData() {
    const auto found = parameters().find("id");
    std::optional<std::string> id;
    if (found != parameters().end() && found->is_string())
        id = found->get<std::string>();
    keychainData().username = id;
    userData().extId = id;
    userData().username = id;
}

} // namespace tarvel
