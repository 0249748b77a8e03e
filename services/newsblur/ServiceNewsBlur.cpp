#include "services/newsblur/ServiceNewsBlur.h"

#include <utility>

#include "platform/http/URL.h"
#include "services/common/ServiceAddress.h"
#include "services/newsblur/ServiceNewsBlurAuthController.h"
#include "sync/ServiceClientKeys.h"

namespace tarvel {

namespace {

using platform::OAuthClient;

std::string withoutQuery(std::string_view path) {
    return std::string(path.substr(0, path.find_first_of("?#")));
}

} // namespace

Error newsBlurRequestError(const platform::OAuthError& error) {
    return services::oauthRequestError(error, {401, 403});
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

ServiceNewsBlur::ServiceNewsBlur(const User& user)
    : services::OAuth2Connector(user, makeOAuth(), "NewsBlur", &newsBlurRequestError) {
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

} // namespace tarvel
