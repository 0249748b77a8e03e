#include "services/newsblur/ServiceNewsBlur.h"

#include <utility>

#include "platform/dispatch/WorkQueue.h"
#include "platform/http/URL.h"
#include "platform/support/Log.h"
#include "services/common/ServiceAddress.h"
#include "services/newsblur/ServiceNewsBlurAuthController.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceError.h"

namespace tarvel {

namespace {

using platform::OAuthClient;

std::string withoutQuery(std::string_view path) {
    return std::string(path.substr(0, path.find_first_of("?#")));
}

} // namespace

Error newsBlurRequestError(const platform::OAuthError& error) {
    using platform::OAuthErrorCode;
    const bool refusedToken = error.code == OAuthErrorCode::requestError || error.code == OAuthErrorCode::tokenExpired;
    const auto status = error.underlying ? std::optional(error.underlying->code) : std::nullopt;
    if (refusedToken && error.underlying && error.underlying->domain == "HTTP" && (status == 401 || status == 403))
        return unableToSignInError();
    if (error.underlying) {
        // The transport's own detail names the whole address; the OAuth detail names only its host.
        auto handedOn = *error.underlying;
        handedOn.detail = error.detail;
        return handedOn;
    }
    return error.error();
}

void ServiceNewsBlur::registerClass() {
    ServiceConnector::registerClass(std::string(kClassPrefix) + std::string(kServiceId), [](const User& user) {
        return std::static_pointer_cast<ServiceConnector>(ServiceConnector::create<ServiceNewsBlur>(user));
    });
    ServiceConnector::registerAuthController(
        std::string(kClassPrefix) + std::string(kServiceId) + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            return std::static_pointer_cast<ServiceConnectorAuthenticating>(
                ServiceConnectorOAuthControllerBase::create<ServiceNewsBlurAuthController>(std::move(userid),
                                                                                           std::move(completion)));
        });
}

std::string ServiceNewsBlur::apiBase() {
    return services::serviceAddressSetting(kAPIBaseKey, kDefaultAPIBase);
}

std::string ServiceNewsBlur::redirectURL() {
    return services::serviceAddressSetting(kRedirectURLKey, kDefaultRedirectURL);
}

std::shared_ptr<platform::OAuth2> ServiceNewsBlur::makeOAuth() {
    const auto base = apiBase();
    return platform::OAuth2::create(
        {.clientID = ServiceClientKeys::value(ServiceClientKeys::Key::newsBlurClientId),
         .clientSecret = ServiceClientKeys::value(ServiceClientKeys::Key::newsBlurClientSecret),
         .authorizeURL = base + "oauth/authorize",
         .accessTokenURL = base + "oauth/token",
         .responseType = "code"});
}

ServiceNewsBlur::ServiceNewsBlur(const User& user) : ServiceConnectorOAuth(user, makeOAuth()) {
}

void ServiceNewsBlur::request(std::string_view path, std::optional<Read::Parameters> query, std::string method,
                              std::optional<platform::HeaderFields> headers, RequestCompletion completion) {
    auto address = apiBase() + std::string(path);
    if (query) {
        if (const auto url = Read::url(address, *query))
            address = url->absoluteString();
    }
    auto label = method + " " + withoutQuery(path);
    send(OAuthClient::Request{.url = std::move(address),
                              .method = std::move(method),
                              .headers = headers.value_or(platform::HeaderFields{})},
         std::move(label), std::move(completion));
}

void ServiceNewsBlur::requestForm(const Write::Parameters& parameters, std::string_view path, std::string method,
                                  std::optional<platform::HeaderFields> headers, RequestCompletion completion) {
    auto fields = headers.value_or(platform::HeaderFields{});
    // One field of that name, whatever letter case the caller wrote it in.
    std::erase_if(fields, [](const auto& field) { return platform::headerNameEquals(field.first, "Content-Type"); });
    fields["Content-Type"] = "application/x-www-form-urlencoded";
    auto label = method + " " + withoutQuery(path);
    send(OAuthClient::Request{.url = apiBase() + std::string(path),
                              .method = std::move(method),
                              .headers = std::move(fields),
                              .body = Write::formBody(parameters)},
         std::move(label), std::move(completion));
}

void ServiceNewsBlur::send(OAuthClient::Request request, std::string label, RequestCompletion completion) {
    auto weak = std::weak_ptr<ServiceNewsBlur>(std::static_pointer_cast<ServiceNewsBlur>(shared_from_this()));
    client()->startAuthorizedRequest(
        std::move(request), {},
        [weak](const platform::OAuthCredential& renewed) {
            if (auto self = weak.lock())
                self->didRenewToken(renewed);
        },
        [weak, label = std::move(label),
         completion = std::move(completion)](platform::OAuthResult<OAuthClient::Response> answer) mutable {
            if (!weak.lock())
                return; // the account went meanwhile: nobody is left to hear of it
            platform::WorkQueue::background().add(
                [answer = std::move(answer), label = std::move(label), completion = std::move(completion)]() mutable {
                    finishRequest(std::move(answer), label, completion);
                });
        });
}

void ServiceNewsBlur::finishRequest(platform::OAuthResult<OAuthClient::Response> answer, const std::string& label,
                                    const RequestCompletion& completion) {
    if (!answer) {
        auto error = newsBlurRequestError(answer.error());
        logLine("NewsBlur: " + label + " failed: " + (error.detail.empty() ? error.message : error.detail));
        completion(fail(std::move(error)));
        return;
    }
    completion(Answer{.data = std::move(answer->data), .response = std::move(answer->response)});
}

void ServiceNewsBlur::didRenewToken(const platform::OAuthCredential& credential) {
    storeCredential(credential);
}

} // namespace tarvel
