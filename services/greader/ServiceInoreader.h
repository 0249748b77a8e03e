#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/greader/ServiceConnectorReaderBaseAuth.h"
#include "services/greader/ServiceConnectorReaderBaseAuth_AuthController.h"

namespace tarvel::services::greader {

// Inoreader, a hosted Reader API service at its fixed address (HostedServiceBases): the application's "AppId" and
// "AppKey" go with every API request and the user-info, never with ClientLogin. Thread: as the connector base.
class ServiceInoreader final : public ServiceConnectorReaderBaseAuth {
public:
    static constexpr std::string_view kServiceId = "Inoreader";
    using ServiceConnectorReaderBaseAuth::ServiceConnectorReaderBaseAuth;

    std::string apiBaseURL() const override;
    // "AppId" and "AppKey" on every API request.
    std::optional<Headers> extraHeaders() const override;
};

// Its sign-in screen. Thread: main.
class ServiceInoreaderAuthController final : public ServiceConnectorReaderBaseAuth::AuthController {
public:
    ServiceInoreaderAuthController(std::optional<std::string> userid, Completion handler);

    std::shared_ptr<Service> service() const override { return serviceRow(ServiceInoreader::kServiceId); }
    std::string loginURL() const override;
    std::string userInfoURL() const override;
    std::optional<Headers> extraHeaders() const override; // user-info only; ClientLogin goes without
};

} // namespace tarvel::services::greader
