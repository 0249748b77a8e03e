#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "services/greader/ServiceReader.h"

namespace tarvel::services::greader {

// A FreshRSS server: a named server that files a feed in one category, whose default category makes no folder,
// whose dates come from "published" and whose subscriptions are stored as "feed/<id>", the form its quick add
// answers. Thread: as the connector base.
class ServiceFreshRSS final : public ServiceReader {
public:
    static constexpr std::string_view kServiceId = "FreshRSS";
    using ServiceReader::ServiceReader;

    std::set<std::string> ignoredCategories() const override { return {"user/-/label/Uncategorized"}; }
    bool usesPublishedDate() const override { return true; }
    bool allowsMultipleFolders() const override { return false; } // one category a feed; a second "a" moves it
    std::optional<std::string> feedId(std::string_view streamId) const override;
};

// Its sign-in screen: the API sits under "api/greader.php/" of the server. Thread: main.
class ServiceFreshRSSAuthController final : public ServiceReaderAuthController {
public:
    ServiceFreshRSSAuthController(std::optional<std::string> userid, Completion handler);

    std::shared_ptr<Service> service() const override { return serviceRow(ServiceFreshRSS::kServiceId); }
    // As a named server's, then "api/" and "greader.php/" unless the address already ends so.
    std::string normalizedServer(std::string_view server) const override;
    // How the server must be set up: its API enabled, and its own refresh of the feeds.
    std::optional<std::string> formNote() const override;
};

} // namespace tarvel::services::greader
