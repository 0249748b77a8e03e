#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "feeds/CoreParser.h"
#include "feeds/SocialFeedRoute.h"
#include "services/common/JSONDecoding.h"
#include "services/reddit/ServiceReddit.h"
#include "services/reddit/ServiceReddit_Listing.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "sync/ServiceError.h"

// The local account's Reddit listings: recognised by their address, loaded through the first Reddit account and
// read as a Listing, one entry per post.

namespace tarvel {

namespace {

// The first Reddit account's load, none without an account.
std::optional<SocialFeedRoute::Load> accountLoad() {
    auto account = User::Accounts::redditAccount();
    if (!account)
        return std::nullopt;
    auto reddit = std::dynamic_pointer_cast<ServiceReddit>(userConnector(*account));
    if (!reddit)
        return std::nullopt;
    // The load holds the connector: a re-authorisation in the middle of it needs the connector alive.
    return
        [reddit](const std::string& url, const std::optional<std::string>&) { return reddit->loadSynchronously(url); };
}

void connect(SocialFeedRoute::Connected connected) {
    if (auto load = accountLoad()) {
        connected(std::move(*load));
        return;
    }
    ServiceConnector::authorize(std::string("Service") + std::string(ServiceReddit::kServiceId),
                                [connected = std::move(connected)](Result<std::string> signedIn) {
                                    if (signedIn)
                                        if (auto load = accountLoad()) {
                                            connected(std::move(*load));
                                            return;
                                        }
                                    connected(fail(unableToSignInError()));
                                });
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// A user's listing has the user's page, in the listing's order, as its home page.
std::string homePage(const std::string& url) {
    if (!url.starts_with(redditSiteOrigin() + "/user/"))
        return url;
    auto parts = split(url, '/');
    const auto order = parts.back();
    parts.pop_back();
    if (!parts.empty() && parts.back() == "submitted")
        parts.pop_back();
    std::string home;
    for (std::size_t index = 0; index < parts.size(); ++index)
        home += (index ? "/" : "") + parts[index];
    return home + "?sort=" + order;
}

} // namespace

void ServiceReddit::installFeedRoute() {
    SocialFeedRoutes::install(SocialFeedRoute{
        .name = std::string(kServiceId),
        .matches = &ServiceReddit::matchesFeedURL,
        .queue = &CoreParser::redditQueue,
        .connect = &connect,
        .parse = &ServiceReddit::parseRedditListing,
    });
}

Result<CoreParser::Feed> ServiceReddit::parseRedditListing(std::string_view bytes, const std::string& url) {
    auto listing = services::decodeBody(bytes, &Listing::from_json);
    if (!listing)
        return fail(std::move(listing.error()));
    CoreParser::Feed feed(url);
    feed.home_page_url = homePage(url);
    feed.feed_url = url;
    // Every child is taken as a post, whatever its kind.
    std::vector<CoreParser::Feed::Entry> items;
    items.reserve(listing->data.children.size());
    for (const auto& child : listing->data.children)
        items.push_back(child.data->feedEntry(url));
    feed.items = std::move(items);
    feed.complete();
    feed.title.reset();
    return feed;
}

} // namespace tarvel
