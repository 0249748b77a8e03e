#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "feeds/CoreParser.h"
#include "feeds/SocialFeedRoute.h"
#include "services/common/JSONDecoding.h"
#include "services/twitter/ServiceTwitter.h"
#include "services/twitter/ServiceTwitter_Records.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "sync/ServiceError.h"

// The local account's Twitter timelines: recognised by their address, loaded through the first Twitter account with
// the feed's since value, and read as a search answer or a tweet list, one entry per kept tweet.

namespace tarvel {

namespace {

using v1_1 = ServiceTwitter::v1_1;

// The first Twitter account's load, none without an account.
std::optional<SocialFeedRoute::Load> accountLoad() {
    auto account = User::Accounts::twitterAccount();
    if (!account)
        return std::nullopt;
    auto twitter = std::dynamic_pointer_cast<ServiceTwitter>(userConnector(*account));
    if (!twitter)
        return std::nullopt;
    // The load holds the connector: a re-authorisation in the middle of it needs the connector alive.
    return [twitter](const std::string& url, const std::optional<std::string>& since) {
        ServiceTwitter::Parameters parameters;
        if (since)
            parameters["since"] = *since;
        return twitter->loadSynchronously(url, std::move(parameters));
    };
}

void connect(SocialFeedRoute::Connected connected) {
    if (auto load = accountLoad()) {
        connected(std::move(*load));
        return;
    }
    ServiceConnector::authorize(std::string("Service") + std::string(ServiceTwitter::kServiceId),
                                [connected = std::move(connected)](Result<std::string> signedIn) {
                                    if (signedIn)
                                        if (auto load = accountLoad()) {
                                            connected(std::move(*load));
                                            return;
                                        }
                                    connected(fail(unableToSignInError()));
                                });
}

// The entry of the greatest timestamp, the first of equals (absent counts as 0).
const CoreParser::Feed::Entry* newestFirst(const std::vector<CoreParser::Feed::Entry>& entries) {
    const CoreParser::Feed::Entry* newest = nullptr;
    for (const auto& entry : entries)
        if (!newest || entry.timestamp.value_or(0) > newest->timestamp.value_or(0))
            newest = &entry;
    return newest;
}

} // namespace

void ServiceTwitter::installFeedRoute() {
    SocialFeedRoutes::install(SocialFeedRoute{
        .name = std::string(kServiceId),
        .matches = &ServiceTwitter::isTimelineURL,
        .queue = &CoreParser::twitterQueue,
        .connect = &connect,
        .parse = &ServiceTwitter::parseTwitterTimeline,
    });
}

Result<CoreParser::Feed> ServiceTwitter::parseTwitterTimeline(std::string_view bytes, const std::string& url) {
    auto json = services::parseJSON(bytes);
    if (!json)
        return fail(std::move(json.error()));
    // A search answer, else a timeline's list; an answer of neither form is refused as the form it looks like.
    auto tweets = v1_1::Search::from_json(*json).transform([](v1_1::Search search) { return search.statuses; });
    if (!tweets && !json->is_object())
        tweets = services::decodeArray(*json, &v1_1::Tweet::from_json);
    if (!tweets)
        return fail(std::move(tweets.error()));

    CoreParser::Feed feed(url);
    feed.home_page_url = url;
    feed.feed_url = url;
    std::vector<CoreParser::Feed::Entry> items;
    items.reserve(tweets->size());
    for (const auto& tweet : *tweets)
        if (auto entry = tweet->feedEntry(url))
            items.push_back(std::move(*entry));
    feed.items = std::move(items);
    feed.complete();
    feed.title.reset();
    if (const auto* newest = newestFirst(*feed.items); newest && newest->timestamp && newest->id)
        feed.tarvel_since = newest->id;
    return feed;
}

} // namespace tarvel
