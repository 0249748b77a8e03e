#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "feeds/CoreParser_Feed.h"
#include "platform/oauth/OAuth1.h"
#include "platform/oauth/OAuthError.h"
#include "platform/support/Monitor.h"
#include "services/common/RateLimit.h"
#include "sync/Read.h"
#include "sync/Reader_FeedLink.h"
#include "sync/ServiceConnectorOAuth.h"

namespace tarvel {

// The Twitter web site, secure scheme and host, no trailing slash: tweet, profile, hashtag and timeline addresses
// begin with it.
const std::string& twitterSiteOrigin();
// The service's default profile picture, for users who have none of their own.
const std::string& twitterDefaultAvatarURL();

// "Tarvel.ServiceTwitter": a sharing-only Twitter account. It has no feeds of its own; its OAuth 1.0a authorisation
// serves the local account's Twitter timelines (the feed route installFeedRoute() adds), the Twitter source of the
// add-subscription search (feedLinks) and the avatars of subscription icons and article pages (user()). A request
// the service refuses with 401 asks the user to sign in again and is repeated after a successful sign-in. The
// service's answers decode into the strict records nested here (ServiceTwitter_Records.h).
//
// Thread: as the connector base. load() from any thread, its completion exactly once: on main, where the client
// answers, or at once for an address on neither host; loadSynchronously() from any thread but main.
class ServiceTwitter : public ServiceConnectorOAuth1, public Reader::FeedLinkFinding {
public:
    struct v1_1; // the API 1.1 records, ServiceTwitter_Records.h

    using Parameters = std::map<std::string, std::string>;
    using LoadCompletion = std::function<void(Read::Outcome outcome)>;

    static constexpr std::string_view kServiceId = "Twitter";
    static constexpr std::string_view kAPIOriginKey = "service-hosts.twitter.api-origin";
    static constexpr std::string_view kDefaultAPIOrigin = "https://api.twitter.com";
    // A since value younger than this (five days) asks the search, which reaches further back than the timeline.
    static constexpr double kFreshSince = 432000;

    // The connector as "Tarvel.ServiceTwitter" and its sign-in logic as "Tarvel.ServiceTwitterAuthController".
    static void registerClass();
    // The local account's route for Twitter timelines: loaded through the first Twitter account, or after a sign-in
    // when there is none, and read as a search answer or a tweet list.
    static void installFeedRoute();

    // The setting when it is an acceptable service address (https, or http to this machine), else the service's
    // own; no trailing "/".
    static std::string twitterAPIOrigin();
    // The client of the connector and of the sign-in: the application's consumer key and secret and the three
    // endpoints on the API origin.
    static std::shared_ptr<platform::OAuth1> makeOAuth();
    // The home timeline or one user's: the site's host ("www." allowed) and a path of one name.
    static bool isTimelineURL(std::string_view url);
    // The feed record of a timeline or search answer for the feed address `url`: the kept tweets in the answer's
    // order, the newest one's id as tarvel_since. An answer of neither form fails with the error of the form it
    // looks like: an object the search answer's, anything else the tweet list's.
    static Result<CoreParser::Feed> parseTwitterTimeline(std::string_view bytes, const std::string& url);

    explicit ServiceTwitter(const User& user); // use ServiceConnector::create

    // An API address goes as it is, with the parameters; a timeline address becomes the request of its route: the
    // home timeline, or for a user the search while the "since" value is fresh (unless the user's tweets are
    // protected, a check made off main only) and otherwise the user timeline. "since" itself is never sent. An
    // address on neither host completes with nothing at all, and nothing is requested.
    virtual void load(const std::string& url, Parameters parameters, LoadCompletion completion);
    // The same load, waiting without a time limit (a re-authorisation may take the user's time). On main it
    // answers at once with an error: the alert it may need runs there.
    virtual Read::Outcome loadSynchronously(const std::string& url, Parameters parameters);
    // Asks the user to sign in again: the alert "Twitter: Request Failed"; "Sign In" joins the open sign-in of the
    // account, or opens one, and reports its outcome; "Later" reports false. Main.
    virtual void requestReauthorization(std::function<void(bool signedIn)> completion);
    // The user's avatar in its larger size, or nothing, on the Twitter queue: from the address the tweet renderer
    // cached, else from a user lookup. Never writes the cache. Any thread; the completion on the queue's thread.
    void user(std::string screenName, std::function<void(std::optional<std::string> data)> completion);
    // user() on the first Twitter account's connector; nothing without an account. The image loaders' lookup of a
    // Twitter profile address. Any thread; the completion never on the caller's.
    static void firstAccountAvatar(const std::string& screenName,
                                   std::function<void(std::optional<std::string> data)> completion);
    // The home timeline for "/home", else the user the service knows by the typed name ("@" dropped), spelt as the
    // service spells it. Main; the completion never carries an error, an unknown user gives an empty list.
    void feedLinks(std::string text, Reader::FeedLinksCompletion completion) override;

    const std::string& base_v1_1() const { return m_base; } // the API origin followed by "/1.1/"

    // Screen name to avatar address, exactly as the service sends them. The tweet renderer writes it and the avatar
    // lookup reads it, each access under lock(); it lives as long as the process and is never cleared.
    using AvatarCache = std::unordered_map<std::string, std::string>;
    static AvatarCache& avatarCache(); // lock()
    static const LockObject& lock();

private:
    struct Request {
        std::string url;
        Parameters parameters;
    };
    Request timelineRequest(const std::string& url, Parameters parameters);
    bool isProtected(const std::string& screenName);
    // The signed GET, repeated unchanged after a successful re-authorisation. Completes exactly once.
    void signedGet(Request request, LoadCompletion completion);
    void didFail(Request request, platform::OAuthError error, LoadCompletion completion);
    std::weak_ptr<ServiceTwitter> weakTwitter();

    const std::string m_apiHost;
    const std::string m_base;
    // Twitter's window: "x-rate-limit-remaining" requests until the time "x-rate-limit-reset" (seconds since 1970).
    services::RateLimit m_rateLimit{"Twitter", "x-rate-limit-remaining", "x-rate-limit-reset",
                                    services::RateLimit::Reset::secondsSince1970};
};

} // namespace tarvel
