#include "services/greader/ServiceInoreader.h"

#include <utility>

#include "services/greader/HostedServiceBases.h"
#include "sync/ServiceClientKeys.h"

namespace tarvel::services::greader {

namespace {

// The application's registration at the service, from the settings only: the repository carries no values.
platform::HeaderFields inoreaderApplicationHeaders() {
    return {{"AppId", ServiceClientKeys::value(ServiceClientKeys::Key::inoreaderAppId)},
            {"AppKey", ServiceClientKeys::value(ServiceClientKeys::Key::inoreaderAppKey)}};
}

} // namespace

std::string ServiceInoreader::apiBaseURL() const {
    return HostedServiceBases::apiBaseURL(HostedServiceBases::Service::inoreader);
}

ServiceInoreaderAuthController::ServiceInoreaderAuthController(std::optional<std::string> userid, Completion handler)
    : AuthController(std::move(userid), std::move(handler)) {
}

std::string ServiceInoreaderAuthController::loginURL() const {
    return HostedServiceBases::value(HostedServiceBases::Service::inoreader) + "accounts/ClientLogin";
}

std::string ServiceInoreaderAuthController::userInfoURL() const {
    return HostedServiceBases::value(HostedServiceBases::Service::inoreader) + "reader/api/0/user-info";
}

std::optional<ServiceConnectorReaderBaseAuth::Headers> ServiceInoreader::extraHeaders() const {
    return inoreaderApplicationHeaders();
}

std::optional<ServiceConnectorReaderBaseAuth::AuthController::Headers>
ServiceInoreaderAuthController::extraHeaders() const {
    return inoreaderApplicationHeaders();
}

} // namespace tarvel::services::greader
