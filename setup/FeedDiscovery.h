#pragma once

#include <memory>
#include <string_view>

#include "feeds/Reader_FeedDiscovery.h"

namespace tarvel::setup {

// How the search page finds the feeds behind a typed text: the program's discovery, or a double in the tests.
// Thread: main.
class FeedDiscovery {
public:
    virtual ~FeedDiscovery() = default;
    virtual void discoverFeeds(std::string_view text, Reader::FeedSource source,
                               Reader::FeedLinksCompletion completion) = 0;

    // The program's discovery (Reader::discoverFeeds) unless a test installed its own.
    static std::shared_ptr<FeedDiscovery> shared();
    static void setShared(std::shared_ptr<FeedDiscovery> discovery); // none brings the program's back
};

} // namespace tarvel::setup
