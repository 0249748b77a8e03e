#include "services/greader/ServiceFreshRSS.h"

#include <utility>

namespace tarvel::services::greader {

std::optional<std::string> ServiceFreshRSS::feedId(std::string_view streamId) const {
    return "feed/" + std::string(streamId);
}

ServiceFreshRSSAuthController::ServiceFreshRSSAuthController(std::optional<std::string> userid, Completion handler)
    : ServiceReaderAuthController(std::move(userid), std::move(handler)) {
    setUserLabel("User");
}

std::string ServiceFreshRSSAuthController::normalizedServer(std::string_view server) const {
    auto address = ServiceReaderAuthController::normalizedServer(server);
    if (!address.ends_with("/greader.php/")) {
        if (!address.ends_with("/api/"))
            address += "api/";
        address += "greader.php/";
    }
    return address;
}

} // namespace tarvel::services::greader
