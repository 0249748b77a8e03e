#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/greader/ServiceConnectorReaderBaseAuth.h"
#include "services/greader/ServiceConnectorReaderBaseAuth_AuthController.h"

namespace tarvel::services::greader {

// The Old Reader, a hosted Reader API service at its fixed address (HostedServiceBases): item ids stay hex, labels are
// "user/-/label/<name>" and a feed sits in one folder at most. Thread: as the connector base.
class ServiceTheOldReader final : public ServiceConnectorReaderBaseAuth {
public:
    static constexpr std::string_view kServiceId = "TheOldReader";
    using ServiceConnectorReaderBaseAuth::ServiceConnectorReaderBaseAuth;

    std::string apiBaseURL() const override;
    bool convertsItemIdsFromHex() const override { return false; } // its item ids stay in their hex form
    std::string labelId(std::string_view name) const override;     // "user/-/label/<name>"
    bool allowsMultipleFolders() const override { return false; }  // one folder per feed
};

// Its sign-in screen. Thread: main.
class ServiceTheOldReaderAuthController final : public ServiceConnectorReaderBaseAuth::AuthController {
public:
    ServiceTheOldReaderAuthController(std::optional<std::string> userid, Completion handler);

    std::shared_ptr<Service> service() const override { return serviceRow(ServiceTheOldReader::kServiceId); }
    std::string loginURL() const override;
    std::string userInfoURL() const override;
};

} // namespace tarvel::services::greader
