/*
 * Connects a Twitter account to the reader: it turns web timeline addresses into signed API
 * requests, looks up avatars and finds feeds by name. load() picks the request by host, and
 * signedGet() sends it unless m_rateLimit defers it. A 401 goes through didFail() and the main
 * queue to a sign-in prompt, and the request is sent again once the user has signed in. Request
 * callbacks hold the connector weakly, since it may be gone when the answer arrives.
 * loadSynchronously() adds a blocking wait on top of load() for code off the main thread.
 */
#include "services/twitter/ServiceTwitter.h"

#include <utility>
#include <vector>

#include "feeds/CoreParser.h"
#include "feeds/StringHelpers.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/TextScanner.h"
#include "platform/text/URLString.h"
#include "services/common/JSONDecoding.h"
#include "services/common/OAuth2Connector.h"
#include "services/common/ServiceAddress.h"
#include "services/twitter/ServiceTwitterAuthController.h"
#include "services/twitter/ServiceTwitter_Records.h"
#include "store/Item_Observer.h"
#include "store/NumberParsing.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "sync/ServiceError.h"

namespace tarvel {

namespace {

using platform::MainQueue;
using platform::OAuthClient;
using platform::OAuthError;
using platform::OAuthErrorCode;

// The client's error as the caller sees it: the transport's or the status's, without the answer's body.
Error clientError(const OAuthError& error) {
    return services::oauthRequestError(error, {});
}

// The service refuses a token it no longer takes with 401.
bool needsReauthorization(const OAuthError& error) {
    // tokenExpired counts only when it wraps an underlying error, and both codes need status 401:
    // a requestError with 403 or 429 is an ordinary failure and prompts for no sign-in.
    const bool refused = error.code == OAuthErrorCode::requestError ||
                         (error.code == OAuthErrorCode::tokenExpired && error.underlying.has_value());
    return refused && error.statusCode() == 401;
}

// Keeps empty parts and returns at least one: "900/" gives "900" and "", and an empty text gives
// one empty part.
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

std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    // The search goes on after the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty: it would be found at every position and the loop
    // would not end.
    for (auto found = text.find(from); found != std::string::npos; found = text.find(from, found + to.size()))
        text.replace(found, from.size(), to);
    return text;
}

// The picture at the avatar address in its larger size; nothing for an address that is not one.
std::optional<std::string> avatarData(const std::string& address) {
    // "me_normal.png" is fetched as "me_bigger.png"; an address without "_normal." is fetched as
    // it stands.
    auto url = platform::URL::make(replacingAll(address, "_normal.", "_bigger."));
    if (!url)
        return std::nullopt;
    return Read::get.data(url).data;
}

} // namespace

const std::string& twitterSiteOrigin() {
    static const std::string origin = "https://" + std::string(kTwitterWebHost);
    return origin;
}

const std::string& twitterDefaultAvatarURL() {
    static const std::string address =
        "https://" + std::string(kTwitterImageHost) + "/sticky/default_profile_images/default_profile_normal.png";
    return address;
}

ServiceTwitter::AvatarCache& ServiceTwitter::avatarCache() {
    static auto* cache = new AvatarCache; // never destroyed: parser threads may still write it at exit
    return *cache;
}

// Guards avatarCache(), and like it is never destroyed, so a thread still running at exit can take
// it.
const LockObject& ServiceTwitter::lock() {
    static const auto* object = new LockObject;
    return *object;
}

void ServiceTwitter::registerClass() {
    ServiceConnector::registerClass(std::string(kClassPrefix) + std::string(kServiceId), [](const User& user) {
        return std::static_pointer_cast<ServiceConnector>(ServiceConnector::create<ServiceTwitter>(user));
    });
    ServiceConnector::registerAuthController(
        std::string(kClassPrefix) + std::string(kServiceId) + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            return std::static_pointer_cast<ServiceConnectorAuthenticating>(
                ServiceConnectorOAuthControllerBase::create<ServiceTwitterAuthController>(std::move(userid),
                                                                                          std::move(completion)));
        });
}

std::string ServiceTwitter::twitterAPIOrigin() {
    auto origin = services::serviceAddressSetting(kAPIOriginKey, kDefaultAPIOrigin);
    // Callers append "/oauth/..." or "/1.1/", so slashes at the end of the setting would be
    // doubled.
    while (origin.ends_with('/'))
        origin.pop_back();
    return origin;
}

std::shared_ptr<platform::OAuth1> ServiceTwitter::makeOAuth() {
    // Runs while the base class is still being initialised, so it must not use any member of the
    // connector.
    const auto api = twitterAPIOrigin();
    return platform::OAuth1::create(
        {.consumerKey = ServiceClientKeys::value(ServiceClientKeys::Key::twitterConsumerKey),
         .consumerSecret = ServiceClientKeys::value(ServiceClientKeys::Key::twitterConsumerSecret),
         .requestTokenURL = api + "/oauth/request_token",
         .authorizeURL = api + "/oauth/authorize",
         .accessTokenURL = api + "/oauth/access_token"});
}

bool ServiceTwitter::isTimelineURL(std::string_view url) {
    if (urlHost(url) != kTwitterWebHost)
        return false;
    const auto path = urlPath(url);
    // Takes exactly one segment without a dot: "/home" and "/reader" pass, while "/",
    // "/reader/status/1" and "/a.html" do not.
    return path.size() >= 2 && path.front() == '/' && path.find_first_of("?./", 1) == std::string::npos;
}

// The API origin is fixed at construction: a later change of the setting does not reach this
// connector. m_base ends in a slash, so endpoint names are appended without one.
ServiceTwitter::ServiceTwitter(const User& user)
    : ServiceConnectorOAuth1(user, makeOAuth()), m_apiHost(urlHost(twitterAPIOrigin())),
      m_base(twitterAPIOrigin() + "/1.1/") {
}

// Works only once a shared_ptr owns the connector, so it cannot be called from the constructor.
std::weak_ptr<ServiceTwitter> ServiceTwitter::weakTwitter() {
    return std::static_pointer_cast<ServiceTwitter>(shared_from_this());
}

void ServiceTwitter::load(const std::string& url, Parameters parameters, LoadCompletion completion) {
    const auto host = urlHost(url);
    // An API address is sent with its parameters unchanged, while a web address is first
    // translated to an endpoint. Any other host gets an outcome with neither data nor error, and
    // there the completion runs before load() returns.
    if (host == m_apiHost) {
        signedGet(Request{url, std::move(parameters)}, std::move(completion));
        return;
    }
    if (host != kTwitterWebHost) {
        completion(Read::Outcome{});
        return;
    }
    signedGet(timelineRequest(url, std::move(parameters)), std::move(completion));
}

ServiceTwitter::Request ServiceTwitter::timelineRequest(const std::string& url, Parameters parameters) {
    bool fresh = false;
    // extract() takes "since" out, so it is not sent to the service. "900/1700000000" gives
    // since_id 900 and counts as fresh until kFreshSince seconds after 1700000000. An empty id
    // sets only the freshness, an unreadable time leaves fresh false, and a value without exactly
    // one slash is ignored.
    if (auto since = parameters.extract("since")) {
        const auto parts = split(since.mapped(), '/');
        if (parts.size() == 2) {
            if (!parts[0].empty())
                parameters["since_id"] = parts[0];
            if (const auto loaded = doubleValue(parts[1]))
                fresh = platform::secondsSince1970() < *loaded + kFreshSince;
        }
    }
    parameters["tweet_mode"] = "extended";
    parameters["count"] = "100";
    const auto path = urlPath(url);
    // Tested before the screen name is taken from the path, so "home" is not treated as an
    // account; fresh plays no part here.
    if (path == "/home") {
        parameters["exclude_replies"] = "false";
        parameters["trim_user"] = "false";
        return Request{m_base + "statuses/home_timeline.json", std::move(parameters)};
    }
    const auto screenName = path.empty() ? std::string() : path.substr(1);
    // fresh is tested first because isProtected() can cost a request and block the thread until
    // the answer comes. A recently loaded account goes to the search, a protected or older one to
    // user_timeline.json.
    if (fresh && !isProtected(screenName)) {
        parameters["q"] = "from:" + screenName + " include:nativeretweets include:retweets include:replies";
        parameters["include_entities"] = "true";
        parameters["result_type"] = "recent";
        return Request{m_base + "search/tweets.json", std::move(parameters)};
    }
    parameters["screen_name"] = screenName;
    parameters["exclude_replies"] = "false";
    parameters["include_rts"] = "true";
    return Request{m_base + "statuses/user_timeline.json", std::move(parameters)};
}

bool ServiceTwitter::isProtected(const std::string& screenName) {
    // The search leaves out a protected account's tweets, which its timeline shows to a follower. On main the
    // lookup cannot wait: the search is sent as it is.
    if (MainQueue::isCurrent())
        return false;
    // This address is on the API host, so load() signs it directly and does not come back through
    // timelineRequest(). A failed lookup, or an answer without the flag, counts as not protected.
    auto answer =
        loadSynchronously(m_base + "users/show.json", {{"screen_name", screenName}, {"include_entities", "false"}});
    if (!answer.data)
        return false;
    auto user = services::decodeBody(*answer.data, &v1_1::User::from_json);
    return user && user->isProtected.value_or(false);
}

Read::Outcome ServiceTwitter::loadSynchronously(const std::string& url, Parameters parameters) {
    // A wait on main might never end: after a 401, didFail() needs the main queue to ask the user,
    // and the completion comes only after that.
    if (MainQueue::isCurrent())
        return Read::Outcome{
            .error =
                serviceError(platform::localizedString("A Twitter timeline cannot be loaded on the main thread."), 0)};
    struct Slots {
        platform::Semaphore done;
        Read::Outcome outcome;
    };
    // Shared by the waiter and the callback: the waiter can wake and return while signal() is
    // still running, and the callback's reference keeps the semaphore alive until then.
    auto slots = std::make_shared<Slots>();
    load(url, std::move(parameters), [slots](Read::Outcome outcome) {
        slots->outcome = std::move(outcome);
        slots->done.signal();
    });
    // Returns at once if the completion already ran inside load(). After a 401 it lasts until the
    // user has dealt with the sign-in prompt, so every path through load() must call its
    // completion.
    slots->done.wait();
    return std::move(slots->outcome);
}

void ServiceTwitter::signedGet(Request request, LoadCompletion completion) {
    // A limited service is not asked again before its reset: every timeline's refresh meets the same answer.
    if (auto wait = m_rateLimit.deferral()) {
        completion(Read::Outcome{.error = std::move(wait)});
        return;
    }
    // Copies the address and parameters, because the callback below takes over the original
    // request for sending again after a sign-in. It has to be built before that move.
    OAuthClient::Request signedRequest{
        .url = request.url, .method = "GET", .parameters = {request.parameters.begin(), request.parameters.end()}};
    auto weak = weakTwitter();
    client()->client()->request(
        std::move(signedRequest), [weak, request = std::move(request), completion = std::move(completion)](
                                      platform::OAuthResult<OAuthClient::Response> answer) mutable {
            auto self = weak.lock();
            // Noted before the answer is handled, so that didFail() and the next deferral() see
            // the latest limits.
            if (self)
                self->m_rateLimit.noteAnswer(answer);
            // Data is delivered even when the connector is gone; only the sign-in path needs it.
            if (answer) {
                completion(Read::Outcome{.data = std::move(answer->data), .response = std::move(answer->response)});
                return;
            }
            if (!self) {
                completion(Read::Outcome{.error = clientError(answer.error())});
                return;
            }
            self->didFail(std::move(request), std::move(answer.error()), std::move(completion));
        });
}

void ServiceTwitter::didFail(Request request, OAuthError error, LoadCompletion completion) {
    auto refused = clientError(error);
    if (!needsReauthorization(error)) {
        // Ends here for a 429, for instance, with the limits that signedGet() has just noted
        // passed along.
        completion(
            Read::Outcome{.error = services::httpFailureError(error.statusCode(), std::move(refused), m_rateLimit)});
        return;
    }
    auto weak = weakTwitter();
    // The request and the completion move along this chain, and each way out calls the completion
    // once: a declined sign-in gives unableToSignInError(), a lost connector the original refusal.
    MainQueue::async([weak, request = std::move(request), refused = std::move(refused),
                      completion = std::move(completion)]() mutable {
        auto self = weak.lock();
        if (!self) {
            completion(Read::Outcome{.error = std::move(refused)});
            return;
        }
        self->requestReauthorization([weak, request = std::move(request), refused = std::move(refused),
                                      completion = std::move(completion)](bool signedIn) mutable {
            if (!signedIn) {
                completion(Read::Outcome{.error = unableToSignInError()});
                return;
            }
            auto again = weak.lock();
            if (!again) {
                completion(Read::Outcome{.error = std::move(refused)});
                return;
            }
            // Starts over from the rate limit check; a further 401 prompts the user again.
            again->signedGet(std::move(request), std::move(completion));
        });
    });
}

void ServiceTwitter::requestReauthorization(std::function<void(bool signedIn)> completion) {
    // While a sign-in is under way its state is left alone, so a late 401 does not mark the
    // account signed out in the middle of it.
    if (!isAuthenticating())
        setAuthenticated(false);
    auto weak = weakTwitter();
    ServiceConnectorSignInPresenter::queueAlert(
        ServiceConnectorAlert{.message = platform::localizedString("Twitter: Request Failed"),
                              .info = platform::localizedString("Please re-authorize this account."),
                              .ok = platform::localizedString("Sign In"),
                              .cancel = platform::localizedString("Later")},
        [weak, completion = std::move(completion)](bool signIn) mutable {
            // The user may answer much later, so the state is checked again here. "Later" and a
            // vanished connector both count as not signed in.
            auto self = weak.lock();
            if (!signIn || !self) {
                completion(false);
                return;
            }
            if (self->isAuthenticated()) {
                completion(true); // another sign-in finished meanwhile
                return;
            }
            // One screen for every refused request: the open sign-in answers them all.
            self->addAuthHandler(
                [completion = std::move(completion)](Result<> signedIn) { completion(signedIn.has_value()); });
        });
}

void ServiceTwitter::user(std::string screenName, std::function<void(std::optional<std::string> data)> completion) {
    // Queued because the lookup and the download both block; the completion runs on that queue
    // too.
    CoreParser::twitterQueue().add([weak = weakTwitter(), screenName = std::move(screenName),
                                    completion = std::move(completion)] {
        // The address is copied out under lock() and downloaded after its release, so threads that
        // write the cache do not wait for the network.
        const auto cached = synchronized(lock(), [&]() -> std::optional<std::string> {
            const auto found = avatarCache().find(screenName);
            return found == avatarCache().end() ? std::nullopt : std::optional(found->second);
        });
        // A cached address serves even when the connector is gone. One that does not parse as a
        // URL is passed over, and the account is looked up instead.
        if (cached && platform::URL::make(replacingAll(*cached, "_normal.", "_bigger."))) {
            completion(avatarData(*cached));
            return;
        }
        auto self = weak.lock();
        if (!self) {
            completion(std::nullopt);
            return;
        }
        // The address found is not put into avatarCache() here, so asking again for an uncached
        // name costs another request.
        auto answer = self->loadSynchronously(self->m_base + "users/show.json", {{"screen_name", screenName}});
        self.reset(); // the download needs no connector
        auto found = answer.data ? services::decodeBody(*answer.data, &v1_1::User::from_json)
                                 : Result<v1_1::User>(fail(serviceError(platform::localizedString("no answer"), 0)));
        if (!found || !found->profile_image_url_https) {
            completion(std::nullopt);
            return;
        }
        completion(avatarData(*found->profile_image_url_https));
    });
}

void ServiceTwitter::firstAccountAvatar(const std::string& screenName,
                                        std::function<void(std::optional<std::string> data)> completion) {
    auto account = User::Accounts::twitterAccount();
    auto twitter = account ? std::dynamic_pointer_cast<ServiceTwitter>(userConnector(*account)) : nullptr;
    if (!twitter) {
        // Queued so that the completion does not run inside the caller's own call, as on the path
        // through user().
        platform::WorkQueue::background().add([completion = std::move(completion)] { completion(std::nullopt); });
        return;
    }
    twitter->user(screenName, std::move(completion));
}

void ServiceTwitter::feedLinks(std::string text, Reader::FeedLinksCompletion completion) {
    const auto none = std::vector<Reader::FeedLink>{};
    if (platform::TextScanner::trimmingWhitespace(text).empty()) {
        completion(std::move(text), none, std::nullopt);
        return;
    }
    // Answered without a request; "/home" is the path that timelineRequest() sends to the home
    // timeline.
    if (text == "/home") {
        const std::string title = platform::localizedString("Home Timeline");
        completion(text,
                   std::vector<Reader::FeedLink>{
                       {.title = title, .href = twitterSiteOrigin() + "/home", .type = "json", .initialTitle = title}},
                   std::nullopt);
        return;
    }
    // Drops one leading '@' and hands the query back untrimmed: "@reader " gives the query "reader
    // " and the name "reader". A lone "@" leaves no name and ends without a lookup.
    auto query = text.starts_with('@') ? substring(text, 1) : text;
    const std::string name(platform::TextScanner::trimmingWhitespace(query));
    if (name.empty()) {
        completion(std::move(query), none, std::nullopt);
        return;
    }
    load(m_base + "users/show.json", {{"screen_name", name}},
         [query = std::move(query), completion = std::move(completion)](Read::Outcome answer) mutable {
             // load() may complete on another thread, so its answer moves to the main queue. The
             // early returns above complete on the caller's thread.
             MainQueue::async([query = std::move(query), completion = std::move(completion),
                               answer = std::move(answer)]() mutable {
                 auto found = answer.data
                                  ? services::decodeBody(*answer.data, &v1_1::User::from_json)
                                  : Result<v1_1::User>(fail(serviceError(platform::localizedString("no answer"), 0)));
                 // An unknown name and a failed request look the same to the caller: an empty list
                 // without the error.
                 if (!found) {
                     completion(std::move(query), std::vector<Reader::FeedLink>{}, std::nullopt);
                     return;
                 }
                 // The link takes the screen name from the answer, not the typed one, and uses the
                 // host that load() treats as a timeline, so loading it leads to
                 // timelineRequest().
                 completion(std::move(query),
                            std::vector<Reader::FeedLink>{{.title = found->name,
                                                           .href = twitterSiteOrigin() + "/" + found->screen_name,
                                                           .type = "json",
                                                           .initialTitle = found->name}},
                            std::nullopt);
             });
         });
}

} // namespace tarvel
