#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/greader/ServiceConnectorReaderBaseAuth.h"
#include "services/greader/ServiceConnectorReaderBaseAuth_AuthController.h"

namespace tarvel::services::greader {

// FeedHQ, a hosted Reader API service at its fixed address (HostedServiceBases): writes carry the token "T".
// Thread: as the connector base.
class ServiceFeedHQ final : public ServiceConnectorReaderBaseAuth {
public:
    static constexpr std::string_view kServiceId = "FeedHQ";
    using ServiceConnectorReaderBaseAuth::ServiceConnectorReaderBaseAuth;

    std::string apiBaseURL() const override;
    bool usesWriteToken() const override { return true; }
};

// Its sign-in screen. Thread: main.
class ServiceFeedHQAuthController final : public ServiceConnectorReaderBaseAuth::AuthController {
public:
    ServiceFeedHQAuthController(std::optional<std::string> userid, Completion handler);

    std::shared_ptr<Service> service() const override { return serviceRow(ServiceFeedHQ::kServiceId); }
    std::string loginURL() const override;
    std::string userInfoURL() const override;
};

} // namespace tarvel::services::greader
