#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/CoreParser_Feed.h"
#include "platform/support/Result.h"
#include "sync/Read.h"

namespace tarvel {

namespace platform {
class WorkQueue;
}

// A kind of feed address that a service account loads for the local account instead of a plain fetch: a Reddit
// listing, a Twitter timeline. The service libraries install their routes at start-up, so feeds/ never links them;
// an address no route matches is fetched as a plain feed. Thread: the members are called from any thread.
struct SocialFeedRoute {
    // Loads one address through the account it was connected with and waits for the answer; runs on the route's
    // queue and may block it for as long as a re-authorisation takes. `since` is the feed's stored since value.
    using Load = std::function<Read::Outcome(const std::string& url, const std::optional<std::string>& since)>;
    using Connected = std::function<void(Result<Load>)>;

    std::string name; // for logs: "Reddit"
    std::function<bool(std::string_view url)> matches;
    std::function<platform::WorkQueue&()> queue;
    // Finds the account that loads the address, or asks for a sign-in first, and reports a load bound to it or the
    // error that ends the fetch (a cancelled sign-in). Called once per fetch on the parser's thread; `connected`
    // runs once, at once or later on the sign-in's thread.
    std::function<void(Connected connected)> connect;
    // The feed record of an answer, from its bytes and the address alone; a refused answer is the feed's error,
    // and no other document kind is tried.
    std::function<Result<CoreParser::Feed>(std::string_view bytes, const std::string& url)> parse;
};

// The installed routes; the first whose `matches` holds takes an address.
class SocialFeedRoutes final {
public:
    // Replaces an installed route of the same name.
    static void install(SocialFeedRoute route);
    static void uninstall(std::string_view name); // tests
    static std::shared_ptr<const SocialFeedRoute> route(std::string_view url);
};

} // namespace tarvel
