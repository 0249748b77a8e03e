#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/CoreParser_Feed.h"
#include "platform/foundation/Localization.h"
#include "platform/http/HTTPURLResponse.h"
#include "platform/oauth/OAuth2.h"
#include "platform/support/Error.h"
#include "services/common/OAuth2Connector.h"
#include "services/common/RateLimit.h"
#include "sync/Read.h"
#include "sync/Reader_FeedLink.h"
#include "sync/ServiceClientKeys.h"

namespace tarvel {

// "Tarvel.ServiceReddit": a sharing-only Reddit account. It has no feeds of its own; its OAuth 2 authorisation
// serves the local account's Reddit listings (the feed route installFeedRoute() adds) and the Reddit source of the
// add-subscription search (feedLinks). Every request goes through the account's client with the User-Agent the
// service asks for; a request the service refuses for lack of authorisation asks the user to sign in again and is
// repeated after a successful sign-in. The service's answers decode into the strict records nested here
// (ServiceReddit_Listing.h).
//
// Thread: as the connector base. load() from any thread, its completion exactly once, on main (at once on the
// caller's thread for an address that is not the site's); loadSynchronously() from any thread but main.
class ServiceReddit : public services::OAuth2Connector, public Reader::FeedLinkFinding {
public:
    struct Listing;
    struct ListingData;
    struct Link;
    class LinkData;
    struct Embed;
    struct Preview;
    struct Source;
    struct Media;
    struct MediaData;
    struct GalleryData;
    struct MediaMetaData;
    struct About;
    struct AboutData;
    struct Me;

    // A listing's sort order: the title shown for its feed and the last component of its address.
    struct FeedFilter {
        std::string_view title;
        std::string_view ext;
    };
    static constexpr std::array<FeedFilter, 6> kFeedFilters = {
        {{platform::localizable("New"), "new"},
         {platform::localizable("Best"), "best"},
         {platform::localizable("Hot"), "hot"},
         {platform::localizable("Top"), "top"},
         {platform::localizable("Rising"), "rising"},
         {platform::localizable("Controversial"), "controversial"}}};

    static constexpr std::string_view kServiceId = "Reddit";
    static constexpr std::string_view kWebOriginKey = "service-hosts.reddit.web-origin";
    static constexpr std::string_view kAPIOriginKey = "service-hosts.reddit.api-origin";
    static constexpr std::string_view kDefaultWebOrigin = "https://www.reddit.com";
    static constexpr std::string_view kDefaultAPIOrigin = "https://oauth.reddit.com";
    static constexpr std::string_view kRedirectURL = ServiceClientKeys::kRedditRedirect;
    static constexpr std::string_view kScope = "identity read history";

    using LoadCompletion = std::function<void(Read::Outcome outcome)>;

    // The connector as "Tarvel.ServiceReddit" and its sign-in logic as "Tarvel.ServiceRedditAuthController".
    static void registerClass();
    // The local account's route for Reddit listings: loaded through the first Reddit account, or after a sign-in
    // when there is none, and read as a Listing.
    static void installFeedRoute();

    // The settings when they are acceptable service addresses (https, or http to this machine), else the
    // service's own; no trailing "/".
    static std::string redditWebOrigin();
    static std::string redditAPIOrigin();
    // "linux:app.tarvel:<version> (by /u/tarvelapp)", the form the service's API rules ask for.
    static const std::string& userAgent();
    // The client of the connector and of the sign-in: the application's client id, an empty secret sent by HTTP
    // Basic, the endpoints "/api/v1/authorize" and "/api/v1/access_token" on the web origin, response type "code".
    static std::shared_ptr<platform::OAuth2> makeOAuth();
    // A listing of the site in one of the six orders: the last "/"-component of the whole address is the order.
    static bool matchesFeedURL(std::string_view url);
    // The feed record of a listing answer for the feed address `url`.
    static Result<CoreParser::Feed> parseRedditListing(std::string_view bytes, const std::string& url);

    explicit ServiceReddit(const User& user); // use ServiceConnector::create

    // Base + the address's path + ".json?raw_json=1&limit=100": one page of at most 100 posts. An address that is
    // not a Reddit page completes with nothing at all, and nothing is requested.
    virtual void load(const std::string& url, LoadCompletion completion);
    // The same load, waiting without a time limit (a re-authorisation may take the user's time). On main it
    // answers at once with an error: the alert it may need runs there.
    virtual Read::Outcome loadSynchronously(const std::string& url);
    // Asks the user to sign in again: the alert "Reddit: Request Failed"; "Sign In" joins the open sign-in of the
    // account, or opens one, and reports its outcome; "Later" reports false. Main.
    virtual void requestReauthorization(std::function<void(bool signedIn)> completion);
    // The six feeds of a community, a user or a front page; an about lookup titles the first two kinds. Main; the
    // completion never carries an error, an unknown listing gives an empty list.
    void feedLinks(std::string text, Reader::FeedLinksCompletion completion) override;

    const std::string& base() const { return m_base; }

private:
    // The authorised GET of `path` (relative to base) with its failure rule; repeated unchanged after a successful
    // re-authorisation. Completes exactly once.
    void authorizedRequest(std::string path, LoadCompletion completion);
    void didFail(std::string path, platform::OAuthError error, LoadCompletion completion);

    const std::string m_base;
    // Reddit's window: "x-ratelimit-remaining" requests until "x-ratelimit-reset" seconds from now.
    services::RateLimit m_rateLimit{"Reddit", "x-ratelimit-remaining", "x-ratelimit-reset",
                                    services::RateLimit::Reset::secondsFromNow};
};

// "https://" and the bare site domain: the host isRedditURL and every stored Reddit subscription are keyed by, so
// it stays a constant rather than a setting. No trailing "/".
std::string redditSiteOrigin();

} // namespace tarvel
