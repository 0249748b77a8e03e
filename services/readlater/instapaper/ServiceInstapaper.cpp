#include "services/readlater/instapaper/ServiceInstapaper.h"

#include <algorithm>
#include <utility>

#include "platform/dispatch/WorkQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/html/CharacterSet.h"
#include "platform/html/HTMLContent.h"
#include "platform/support/Log.h"
#include "services/common/ServiceAddress.h"
#include "services/readlater/instapaper/ServiceInstapaperAuthController.h"
#include "store/User.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"

namespace tarvel::services::instapaper {

namespace {

bool isUsableKey(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// The client signs with whatever keys there are; without usable ones every request is refused, as it should be.
std::shared_ptr<platform::OAuth1> makeOAuth() {
    auto configuration = ServiceInstapaper::consumerConfiguration();
    return platform::OAuth1::create(configuration ? std::move(*configuration) : platform::OAuth1::Configuration{});
}

} // namespace

void ServiceInstapaper::registerClass() {
    const auto className = std::string(kClassPrefix) + std::string(kServiceId);
    ServiceConnector::registerClass(className, [](const User& user) {
        return std::static_pointer_cast<ServiceConnector>(ServiceConnector::create<ServiceInstapaper>(user));
    });
    ServiceConnector::registerAuthController(
        className + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            return std::static_pointer_cast<ServiceConnectorAuthenticating>(
                std::make_shared<ServiceInstapaperAuthController>(std::move(userid), std::move(completion)));
        });
}

ServiceInstapaper::ServiceInstapaper(const User& user) : ServiceConnectorOAuth1(user, makeOAuth()) {
}

std::string_view ServiceInstapaper::trimmedText(std::string_view text) {
    return trimmingCharacters(text, HTMLContent::newlineWhiteSet());
}

std::optional<std::string> ServiceInstapaper::sectionTitle(std::string_view streamClass) const {
    if (streamClass == "Feed")
        return platform::localizedString("Sites");
    if (streamClass == "Folder")
        return platform::localizedString("Folders");
    if (streamClass == "Tag")
        return platform::localizedString("Tags");
    if (streamClass == "SavedSearch")
        return platform::localizedString("Saved Searches");
    return std::nullopt;
}

std::shared_ptr<ServiceConnectorAuthenticating>
ServiceInstapaper::makeAuthController(std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
    return makeAuthControllerOfKind<ServiceInstapaperAuthController>(*this, std::move(userid), std::move(completion));
}

std::weak_ptr<ServiceInstapaper> ServiceInstapaper::weakSelf() {
    return std::static_pointer_cast<ServiceInstapaper>(shared_from_this());
}

void ServiceInstapaper::get(std::string_view path, platform::OAuthParameters parameters, Answer completion) {
    send("GET", path, std::move(parameters), std::move(completion));
}

void ServiceInstapaper::post(std::string_view path, platform::OAuthParameters parameters, Answer completion) {
    send("POST", path, std::move(parameters), std::move(completion));
}

void ServiceInstapaper::send(std::string method, std::string_view path, platform::OAuthParameters parameters,
                             Answer completion) {
    // Logged by method and path alone: the parameters hold bookmark ids and addresses, the header the signature.
    auto label = method + " " + std::string(path);
    auto weak = weakSelf();
    client()->client()->request(
        platform::OAuthClient::Request{
            .url = apiURL(path), .method = std::move(method), .parameters = std::move(parameters)},
        [weak, label = std::move(label),
         completion = std::move(completion)](platform::OAuthResult<platform::OAuthClient::Response> answer) mutable {
            platform::WorkQueue::background().add([weak, label = std::move(label), completion = std::move(completion),
                                                   answer = std::move(answer)]() mutable {
                if (!weak.lock())
                    return;
                if (answer) {
                    const int status = answer->response.statusCode;
                    if (status == 200)
                        completion(true, std::move(answer->data), std::move(answer->response), std::nullopt);
                    else if (status == 401 || status == 403)
                        completion(false, std::move(answer->data), std::move(answer->response), unableToSignInError());
                    else
                        completion(false, std::move(answer->data), std::move(answer->response),
                                   httpStatusError(status, label));
                    return;
                }
                auto& failure = answer.error();
                const auto status = failure.statusCode();
                logLine("Instapaper: " + label + " failed: " + failure.detail);
                if (status == 401 || status == 403) {
                    completion(false, std::move(failure.data), std::move(failure.response), unableToSignInError());
                } else if (failure.underlying) {
                    // The status or the transport's failure, in its own words; the detail names the host alone.
                    auto underlying = *failure.underlying;
                    underlying.detail = failure.detail;
                    completion(false, std::move(failure.data), std::move(failure.response), std::move(underlying));
                } else {
                    completion(false, std::move(failure.data), std::move(failure.response), failure.error());
                }
            });
        });
}

std::string ServiceInstapaper::apiBase() {
    auto base = serviceAddressSetting(kAPIBaseKey, kDefaultAPIBase);
    if (!base.ends_with('/'))
        base += '/';
    return base;
}

Result<platform::OAuth1::Configuration> ServiceInstapaper::consumerConfiguration() {
    auto key = ServiceClientKeys::value(ServiceClientKeys::Key::instapaperConsumerKey);
    auto secret = ServiceClientKeys::value(ServiceClientKeys::Key::instapaperConsumerSecret);
    if (!isUsableKey(key) || !isUsableKey(secret))
        return fail(Error{.domain = std::string(kErrorDomain),
                          .code = kNoConsumerKeyCode,
                          .message = platform::localizedString("Tarvel has no usable Instapaper consumer key and "
                                                               "secret. Set them in the application's settings.")});
    return platform::OAuth1::Configuration{.consumerKey = std::move(key),
                                           .consumerSecret = std::move(secret),
                                           .accessTokenURL = apiURL("oauth/access_token")};
}

} // namespace tarvel::services::instapaper
