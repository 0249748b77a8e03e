#pragma once

#include <string>
#include <vector>

namespace tarvel::Reader {

// The addresses the readable-page fetch and the feed discovery call; tests point them at a loopback server. Thread:
// any, under a lock.
struct Endpoints {
    std::string tweetEmbed = "https://publish.twitter.com/oembed";
    std::string youtubeSite = "https://www.youtube.com";
    std::vector<std::string> mastodonServers = {"mastodon.social", "mastodon.online", "mstdn.social", "mas.to"};
};
Endpoints endpoints();
void setEndpoints(Endpoints endpoints);

} // namespace tarvel::Reader
