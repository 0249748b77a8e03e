#include "setup/FeedDiscovery.h"

#include <string>

namespace tarvel::setup {
namespace {

class ReaderDiscovery final : public FeedDiscovery {
public:
    void discoverFeeds(std::string_view text, Reader::FeedSource source,
                       Reader::FeedLinksCompletion completion) override {
        Reader::discoverFeeds(text, source, std::move(completion));
    }
};

std::shared_ptr<FeedDiscovery>& installed() {
    static std::shared_ptr<FeedDiscovery> discovery;
    return discovery;
}

} // namespace

std::shared_ptr<FeedDiscovery> FeedDiscovery::shared() {
    if (!installed())
        installed() = std::make_shared<ReaderDiscovery>();
    return installed();
}

void FeedDiscovery::setShared(std::shared_ptr<FeedDiscovery> discovery) {
    installed() = std::move(discovery);
}

} // namespace tarvel::setup
