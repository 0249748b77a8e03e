#include "services/greader/ServiceFeedHQ.h"

#include <utility>

#include "services/greader/HostedServiceBases.h"

namespace tarvel::services::greader {

std::string ServiceFeedHQ::apiBaseURL() const {
    return HostedServiceBases::apiBaseURL(HostedServiceBases::Service::feedHQ);
}

ServiceFeedHQAuthController::ServiceFeedHQAuthController(std::optional<std::string> userid, Completion handler)
    : AuthController(std::move(userid), std::move(handler)) {
}

std::string ServiceFeedHQAuthController::loginURL() const {
    return HostedServiceBases::value(HostedServiceBases::Service::feedHQ) + "accounts/ClientLogin";
}

std::string ServiceFeedHQAuthController::userInfoURL() const {
    return HostedServiceBases::value(HostedServiceBases::Service::feedHQ) + "reader/api/0/user-info";
}

} // namespace tarvel::services::greader
