#pragma once

#include <optional>
#include <string>

#include "feeds/CoreParser_Feed.h"
#include "sync/ServiceConnectorStream.h"

namespace tarvel {

// A parse result in the shape the subscription store step reads: the id is the subscription's stored one when
// given, else the feed key of the fetched address; the address is the fetched one. The address a document states
// for itself never lands here: the local account tries it first (see ServiceLocal). Thread: the caller's; borrows
// the result.
class FeedRecord final : public ServiceConnectorFeed {
public:
    explicit FeedRecord(const CoreParser::Feed& feed, std::optional<std::string> extId = std::nullopt)
        : m_feed(feed), m_extId(std::move(extId)) {}

    std::string extId() const override;
    std::string title() const override { return m_feed.title.value_or(""); }
    std::optional<std::string> link() const override { return m_feed.home_page_url; }
    std::optional<std::string> url() const override { return m_feed.tarvel_url; }

private:
    const CoreParser::Feed& m_feed;
    std::optional<std::string> m_extId;
};

} // namespace tarvel
