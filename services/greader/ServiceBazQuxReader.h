#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/greader/ServiceConnectorReaderBaseAuth.h"
#include "services/greader/ServiceConnectorReaderBaseAuth_AuthController.h"

namespace tarvel::services::greader {

// BazQux Reader, a hosted Reader API service at its fixed address (HostedServiceBases): the base's answers throughout;
// the user name row reads "Mobile Login". Thread: as the connector base.
class ServiceBazQuxReader final : public ServiceConnectorReaderBaseAuth {
public:
    static constexpr std::string_view kServiceId = "BazQuxReader";
    using ServiceConnectorReaderBaseAuth::ServiceConnectorReaderBaseAuth;

    std::string apiBaseURL() const override;
};

// Its sign-in screen. Thread: main.
class ServiceBazQuxReaderAuthController final : public ServiceConnectorReaderBaseAuth::AuthController {
public:
    ServiceBazQuxReaderAuthController(std::optional<std::string> userid, Completion handler);

    std::shared_ptr<Service> service() const override { return serviceRow(ServiceBazQuxReader::kServiceId); }
    std::string loginURL() const override;
    std::string userInfoURL() const override;
};

} // namespace tarvel::services::greader
