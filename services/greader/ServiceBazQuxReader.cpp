#include "services/greader/ServiceBazQuxReader.h"

#include <utility>

#include "platform/foundation/Localization.h"
#include "services/greader/HostedServiceBases.h"

namespace tarvel::services::greader {

std::string ServiceBazQuxReader::apiBaseURL() const {
    return HostedServiceBases::apiBaseURL(HostedServiceBases::Service::bazQuxReader);
}

ServiceBazQuxReaderAuthController::ServiceBazQuxReaderAuthController(std::optional<std::string> userid,
                                                                     Completion handler)
    : AuthController(std::move(userid), std::move(handler)) {
    setUserLabel(platform::localizedString("Mobile Login"));
}

std::string ServiceBazQuxReaderAuthController::loginURL() const {
    return HostedServiceBases::value(HostedServiceBases::Service::bazQuxReader) + "accounts/ClientLogin";
}

std::string ServiceBazQuxReaderAuthController::userInfoURL() const {
    return HostedServiceBases::value(HostedServiceBases::Service::bazQuxReader) + "reader/api/0/user-info";
}

} // namespace tarvel::services::greader
