#include "services/greader/ServiceFreshRSS.h"

#include <utility>

#include "platform/foundation/Localization.h"

namespace tarvel::services::greader {

std::optional<std::string> ServiceFreshRSS::feedId(std::string_view streamId) const {
    // FreshRSS answers "feed/14"; a bare number from an older server still gets its prefix.
    if (streamId.starts_with("feed/"))
        return std::string(streamId);
    return "feed/" + std::string(streamId);
}

ServiceFreshRSSAuthController::ServiceFreshRSSAuthController(std::optional<std::string> userid, Completion handler)
    : ServiceReaderAuthController(std::move(userid), std::move(handler)) {
    setUserLabel(platform::localizedString("User name"));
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

std::optional<std::string> ServiceFreshRSSAuthController::formNote() const {
    // The first bullet is followed by a no-break space, the second by a plain one.
    return "\n" +
           platform::localizedString("Please make sure that you have enabled the API in your FreshRSS instance by:") +
           "\n\u2022\u00a0" + platform::localizedString("Setting an \"API password\"") + "\n\u2022 " +
           platform::localizedString("Enabling \"Allow API Access\"") + "\n\n" +
           platform::localizedString("Also, Tarvel won't trigger a refresh of your feeds when syncing. This has to be "
                                     "set up on the server (see FreshRSS documentation).");
}

} // namespace tarvel::services::greader
