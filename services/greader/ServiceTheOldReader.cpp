#include "services/greader/ServiceTheOldReader.h"

#include <utility>

#include "services/greader/HostedServiceBases.h"

namespace tarvel::services::greader {

std::string ServiceTheOldReader::apiBaseURL() const {
    return HostedServiceBases::apiBaseURL(HostedServiceBases::Service::theOldReader);
}

ServiceTheOldReaderAuthController::ServiceTheOldReaderAuthController(std::optional<std::string> userid,
                                                                     Completion handler)
    : AuthController(std::move(userid), std::move(handler)) {
}

std::string ServiceTheOldReaderAuthController::loginURL() const {
    return HostedServiceBases::value(HostedServiceBases::Service::theOldReader) + "accounts/ClientLogin";
}

std::string ServiceTheOldReaderAuthController::userInfoURL() const {
    return HostedServiceBases::value(HostedServiceBases::Service::theOldReader) + "reader/api/0/user-info";
}

std::string ServiceTheOldReader::labelId(std::string_view name) const {
    return "user/-/label/" + std::string(name);
}

} // namespace tarvel::services::greader
