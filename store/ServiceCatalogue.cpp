#include "store/ServiceCatalogue.h"

#include <array>
#include <memory>

#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Check.h"
#include "store/Service.h"

namespace tarvel {
namespace {

// "ImporFromTarvelFour" is spelled as the accounts of earlier versions name it.
constexpr std::array<ServiceCatalogue::Entry, 19> kEntries = {{
    {"ImporFromTarvelFour", "Tarvel 4", platform::localizable("Add accounts from Tarvel 4"), 0, -1, false},
    {"Local", platform::localizable("Feeds"), "", 0, 1, true},
    {"Cloud", platform::localizable("Feeds"), "Cloud Sync", 100, 0, true},
    {"ReadLater", platform::localizable("Read Later"), "Cloud Sync", 101, 0, true},
    {"Pocket", "Pocket", "getpocket.com", 200, 2, true},
    {"Instapaper", "Instapaper", "instapaper.com", 201, 2, true},
    {"Reddit", "Reddit", "reddit.com", 900, 2, false},
    {"Twitter", "Twitter", "twitter.com", 901, 2, false},
    {"Feedbin", "Feedbin", "feedbin.com", 300, 3, true},
    {"Feedly", "Feedly", "feedly.com", 301, 3, true},
    {"FeedWrangler", "Feed Wrangler", "feedwrangler.net", 302, 3, true},
    {"FeedHQ", "FeedHQ", "feedhq.org", 303, 3, true},
    {"NewsBlur", "NewsBlur", "newsblur.com", 304, 3, true},
    {"TheOldReader", "The Old Reader", "theoldreader.com", 305, 3, true},
    {"Inoreader", "Inoreader", "inoreader.com", 306, 3, true},
    {"BazQuxReader", "BazQux Reader", "bazqux.com", 307, 3, true},
    {"FreshRSS", "FreshRSS", "freshrss.org", 400, 4, true},
    {"Reader", "Reader", platform::localizable("Self-hosted, Google Reader API"), 498, 4, true},
    {"Fever", "Fever", platform::localizable("Self-hosted, Fever API"), 499, 4, true},
}};

} // namespace

std::span<const ServiceCatalogue::Entry> ServiceCatalogue::entries() {
    return kEntries;
}

void ServiceCatalogue::write(platform::Database& database, std::string_view localLink) {
    TARVEL_CHECK(database.isInWriteTransaction());
    for (const Entry& entry : kEntries) {
        auto service = std::make_shared<Service>();
        service->setId(entry.id);
        service->setTitle(entry.title);
        service->setLink(entry.id == "Local" ? localLink : entry.link);
        service->setIndex(entry.index);
        service->setServiceType(entry.serviceType);
        service->setListed(entry.listed);
        database.addOrUpdate(service);
    }
}

} // namespace tarvel
