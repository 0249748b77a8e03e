#include "services/reddit/ServiceReddit.h"

#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/Localization.h"
#include "platform/text/URLString.h"
#include "services/common/ServiceAddress.h"
#include "services/reddit/ServiceRedditAuthController.h"
#include "store/Items.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "sync/ServiceError.h"

namespace tarvel {

namespace {

using platform::MainQueue;
using platform::OAuthClient;
using platform::OAuthError;
using platform::OAuthErrorCode;

constexpr std::string_view kListingSuffix = ".json?raw_json=1&limit=100";

// The client's error as the caller sees it: the transport's or the status's, without the answer's body.
Error clientError(const OAuthError& error) {
    return services::oauthRequestError(error, {});
}

// A refusal for lack of authorisation: 401, or a scope the token lacks. The challenge is looked up in any letter
// case: HTTP/2 sends header names in lower case.
bool needsReauthorization(const OAuthError& error) {
    const bool refused = error.code == OAuthErrorCode::requestError ||
                         (error.code == OAuthErrorCode::tokenExpired && error.underlying.has_value());
    if (!refused)
        return false;
    if (error.response)
        if (const auto challenge = error.response->value("WWW-Authenticate"))
            if (challenge->find("insufficient_scope") != std::string::npos)
                return true;
    return error.statusCode() == 401;
}

} // namespace

void ServiceReddit::registerClass() {
    ServiceConnector::registerClass(std::string(kClassPrefix) + std::string(kServiceId), [](const User& user) {
        return std::static_pointer_cast<ServiceConnector>(ServiceConnector::create<ServiceReddit>(user));
    });
    ServiceConnector::registerAuthController(
        std::string(kClassPrefix) + std::string(kServiceId) + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            return std::static_pointer_cast<ServiceConnectorAuthenticating>(
                ServiceConnectorOAuthControllerBase::create<ServiceRedditAuthController>(std::move(userid),
                                                                                         std::move(completion)));
        });
}

std::string ServiceReddit::redditWebOrigin() {
    return services::serviceAddressSetting(kWebOriginKey, kDefaultWebOrigin);
}

std::string ServiceReddit::redditAPIOrigin() {
    return services::serviceAddressSetting(kAPIOriginKey, kDefaultAPIOrigin);
}

const std::string& ServiceReddit::userAgent() {
    static const std::string agent = "linux:app.tarvel:" + std::string(appVersion()) + " (by /u/tarvelapp)";
    return agent;
}

std::shared_ptr<platform::OAuth2> ServiceReddit::makeOAuth() {
    const auto web = redditWebOrigin();
    return platform::OAuth2::create({.clientID = ServiceClientKeys::value(ServiceClientKeys::Key::redditClientId),
                                     .clientSecret = "",
                                     .authorizeURL = web + "/api/v1/authorize",
                                     .accessTokenURL = web + "/api/v1/access_token",
                                     .responseType = "code",
                                     .accessTokenBasicAuthentication = true});
}

bool ServiceReddit::matchesFeedURL(std::string_view url) {
    if (!isRedditURL(url))
        return false;
    const auto last = url.substr(url.rfind('/') + 1);
    for (const auto& filter : kFeedFilters)
        if (last == filter.ext)
            return true;
    return false;
}

ServiceReddit::ServiceReddit(const User& user)
    : services::OAuth2Connector(user, makeOAuth(), "Reddit", &clientError), m_base(redditAPIOrigin() + "/") {
}

void ServiceReddit::load(const std::string& url, LoadCompletion completion) {
    if (!isRedditURL(url)) {
        completion(Read::Outcome{});
        return;
    }
    // A limited service is not asked again before its reset: every listing's refresh meets the same answer.
    if (auto wait = m_rateLimit.deferral()) {
        completion(Read::Outcome{.error = std::move(wait)});
        return;
    }
    auto path = urlPath(url);
    if (!path.empty())
        path.erase(0, 1);
    authorizedRequest(path + std::string(kListingSuffix), std::move(completion));
}

Read::Outcome ServiceReddit::loadSynchronously(const std::string& url) {
    if (MainQueue::isCurrent())
        return Read::Outcome{
            .error =
                serviceError(platform::localizedString("A Reddit listing cannot be loaded on the main thread."), 0)};
    struct Slots {
        platform::Semaphore done;
        Read::Outcome outcome;
    };
    auto slots = std::make_shared<Slots>();
    load(url, [slots](Read::Outcome outcome) {
        slots->outcome = std::move(outcome);
        slots->done.signal();
    });
    slots->done.wait();
    return std::move(slots->outcome);
}

void ServiceReddit::authorizedRequest(std::string path, LoadCompletion completion) {
    auto weak = std::weak_ptr<ServiceReddit>(std::static_pointer_cast<ServiceReddit>(shared_from_this()));
    client()->startAuthorizedRequest(
        OAuthClient::Request{.url = m_base + path, .method = "GET", .headers = {{"User-Agent", userAgent()}}}, {},
        [weak](const platform::OAuthCredential& renewed) {
            if (auto self = weak.lock())
                self->didRenewToken(renewed);
        },
        [weak, path, completion = std::move(completion)](platform::OAuthResult<OAuthClient::Response> answer) mutable {
            auto self = weak.lock();
            if (self)
                self->m_rateLimit.noteAnswer(answer);
            if (answer) {
                completion(Read::Outcome{.data = std::move(answer->data), .response = std::move(answer->response)});
                return;
            }
            if (!self) {
                completion(Read::Outcome{.error = clientError(answer.error())});
                return;
            }
            self->didFail(std::move(path), std::move(answer.error()), std::move(completion));
        });
}

void ServiceReddit::didFail(std::string path, OAuthError error, LoadCompletion completion) {
    auto refused = clientError(error);
    if (!needsReauthorization(error)) {
        completion(
            Read::Outcome{.error = services::httpFailureError(error.statusCode(), std::move(refused), m_rateLimit)});
        return;
    }
    auto weak = std::weak_ptr<ServiceReddit>(std::static_pointer_cast<ServiceReddit>(shared_from_this()));
    MainQueue::async(
        [weak, path = std::move(path), refused = std::move(refused), completion = std::move(completion)]() mutable {
            auto self = weak.lock();
            if (!self) {
                completion(Read::Outcome{.error = std::move(refused)});
                return;
            }
            self->requestReauthorization([weak, path = std::move(path), refused = std::move(refused),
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
                again->authorizedRequest(std::move(path), std::move(completion));
            });
        });
}

void ServiceReddit::requestReauthorization(std::function<void(bool signedIn)> completion) {
    if (!isAuthenticating())
        setAuthenticated(false);
    auto weak = std::weak_ptr<ServiceReddit>(std::static_pointer_cast<ServiceReddit>(shared_from_this()));
    ServiceConnectorSignInPresenter::queueAlert(
        ServiceConnectorAlert{.message = platform::localizedString("Reddit: Request Failed"),
                              .info = platform::localizedString("Please re-authorize this account."),
                              .ok = platform::localizedString("Sign In"),
                              .cancel = platform::localizedString("Later")},
        [weak, completion = std::move(completion)](bool signIn) mutable {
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

} // namespace tarvel
