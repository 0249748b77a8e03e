#pragma once

#include <optional>
#include <string>

#include "feeds/CoreParser-Feed.h"
#include "sync/ServiceConnectorStream.h"

namespace tarvel {

// A parse result in the shape the subscription store step reads: the id is the feed key of the fetched address,
// the address the one the document declares (else the fetched one). Thread: the caller's; borrows the result.
class FeedRecord final : public ServiceConnectorFeed {
public:
    explicit FeedRecord(const CoreParser::Feed& feed) : m_feed(feed) {}

    std::string extId() const override;
    std::string title() const override { return m_feed.title.value_or(""); }
    std::optional<std::string> link() const override { return m_feed.home_page_url; }
    std::optional<std::string> url() const override;

private:
    const CoreParser::Feed& m_feed;
};

} // namespace tarvel
