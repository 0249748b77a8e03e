#include "services/feedly/ServiceFeedly.h"

#include <utility>

#include <glib.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/http/URL.h"
#include "services/common/ServiceAddress.h"
#include "services/feedly/ServiceFeedlyAuthController.h"
#include "store/Items.h"
#include "sync/ServiceClientKeys.h"

namespace tarvel {

namespace {

using platform::OAuthClient;

// A token the service withdrew is stored with this ending, so the account is asked to sign in again.
constexpr std::string_view kWithdrawnTokenSuffix = ":tarvel";

// Text that JSON may carry: every string, keys included, valid UTF-8; the serialiser would refuse anything else.
bool isWritableJSON(const nlohmann::json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
    }
    if (value.is_object()) {
        for (const auto& [key, member] : value.items())
            if (!g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr) || !isWritableJSON(member))
                return false;
        return true;
    }
    if (value.is_array()) {
        for (const auto& element : value)
            if (!isWritableJSON(element))
                return false;
    }
    return true;
}

} // namespace

Error feedlyRequestError(const platform::OAuthError& error) {
    return services::oauthRequestError(error, {401});
}

void ServiceFeedly::registerClass() {
    ServiceConnector::registerClass(std::string(kClassPrefix) + std::string(kServiceId), [](const User& user) {
        return std::static_pointer_cast<ServiceConnector>(ServiceConnector::create<ServiceFeedly>(user));
    });
    ServiceConnector::registerAuthController(
        std::string(kClassPrefix) + std::string(kServiceId) + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            return std::static_pointer_cast<ServiceConnectorAuthenticating>(
                ServiceConnectorOAuthControllerBase::create<ServiceFeedlyAuthController>(std::move(userid),
                                                                                         std::move(completion)));
        });
}

std::string ServiceFeedly::apiBase() {
    return services::serviceAddressSetting(kAPIBaseKey, kDefaultAPIBase);
}

std::string ServiceFeedly::scope() {
    const auto base = apiBase();
    const auto hostStart = base.find("://");
    const auto pathStart = hostStart == std::string::npos ? std::string::npos : base.find('/', hostStart + 3);
    return base.substr(0, pathStart) + "/subscriptions";
}

std::shared_ptr<platform::OAuth2> ServiceFeedly::makeOAuth() {
    const auto base = apiBase();
    return platform::OAuth2::create(
        {.clientID = ServiceClientKeys::value(ServiceClientKeys::Key::feedlyClientId),
         .clientSecret = ServiceClientKeys::value(ServiceClientKeys::Key::feedlyClientSecret),
         .authorizeURL = base + "auth/auth",
         .accessTokenURL = base + "auth/token",
         .responseType = "code"});
}

ServiceFeedly::ServiceFeedly(const User& user)
    : services::OAuth2Connector(user, makeOAuth(), "Feedly", &feedlyRequestError) {
}

bool ServiceFeedly::loadCredentials() {
    if (!ServiceConnectorOAuth::loadCredentials())
        return false;
    return !client()->client()->credential().oauthToken.ends_with(kWithdrawnTokenSuffix);
}

void ServiceFeedly::request(std::string method, std::string_view path, std::optional<Read::Parameters> parameters,
                            std::optional<platform::HeaderFields> headers, RequestCompletion completion) {
    auto query = parameters.value_or(Read::Parameters{});
    query["ct"] = std::string(kClientType);
    query["cv"] = std::string(appVersion());
    const auto address = apiBase() + std::string(path);
    const auto url = Read::url(address, query);
    auto label = method + " " + std::string(path);
    send(OAuthClient::Request{.url = url ? url->absoluteString() : address,
                              .method = std::move(method),
                              .headers = headers.value_or(platform::HeaderFields{})},
         std::move(label), std::move(completion));
}

void ServiceFeedly::requestJSON(const nlohmann::json& body, std::string_view path, std::string method,
                                std::optional<platform::HeaderFields> headers, RequestCompletion completion) {
    auto fields = headers.value_or(platform::HeaderFields{});
    fields["Content-Type"] = "application/json; charset=utf-8";
    if (!isWritableJSON(body)) {
        completion(fail(services::decodingError("", "the request body holds text that is not UTF-8")));
        return;
    }
    auto label = method + " " + std::string(path);
    send(OAuthClient::Request{.url = apiBase() + std::string(path),
                              .method = std::move(method),
                              .headers = std::move(fields),
                              .body = body.dump()},
         std::move(label), std::move(completion));
}

} // namespace tarvel
