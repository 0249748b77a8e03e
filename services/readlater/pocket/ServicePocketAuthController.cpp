#include "services/readlater/pocket/ServicePocketAuthController.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "platform/dispatch/MainQueue.h"
#include "platform/http/URLSession.h"
#include "platform/oauth/OAuthParameters.h"
#include "platform/support/Log.h"
#include "services/common/JSONDecoding.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "services/readlater/pocket/ServicePocket_UserInfo.h"
#include "store/Service.h"
#include "sync/Read.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/Write.h"

namespace tarvel::services::pocket {

std::shared_ptr<Service> ServicePocketAuthController::service() const {
    return serviceRow(ServicePocket::kServiceId);
}

bool ServicePocketAuthController::isCallback(std::string_view url) {
    const auto callback = ServicePocket::kCallbackURL;
    if (url.substr(0, callback.size()) != callback)
        return false;
    return url.size() == callback.size() || url[callback.size()] == '?';
}

std::weak_ptr<ServicePocketAuthController> ServicePocketAuthController::weakSelf() {
    return std::static_pointer_cast<ServicePocketAuthController>(shared_from_this());
}

ServicePocketAuthController::~ServicePocketAuthController() {
    stopRequests();
}

void ServicePocketAuthController::stopRequests() {
    m_waiting = false;
    m_callback.reset();
    if (const auto task = std::exchange(m_task, std::nullopt))
        platform::URLSession::shared().cancel(*task);
}

void ServicePocketAuthController::postOnMain(std::string_view method, const nlohmann::json& body,
                                             std::optional<Write::Headers> headers, AnswerHandler handler) {
    auto weak = weakSelf();
    // The task is kept before its answer can hop to main, where the answer clears it.
    m_task =
        Write::postJSON(ServicePocket::apiAddress(method), "POST", body, std::move(headers),
                        [weak, handler](std::optional<std::string> data,
                                        std::optional<platform::HTTPURLResponse> response, std::optional<Error> error) {
                            platform::MainQueue::async([weak, handler, data = std::move(data),
                                                        response = std::move(response), error = std::move(error)] {
                                auto self = weak.lock();
                                if (!self || self->hasFinished())
                                    return; // cancelled meanwhile
                                self->m_task.reset();
                                ((*self).*handler)(data, response, error);
                            });
                        });
}

void ServicePocketAuthController::authorize() {
    m_code.clear();
    m_username.reset();
    m_accessToken.reset();
    auto key = ServicePocket::consumerKey();
    if (!key) {
        failLater(std::move(key.error()));
        return;
    }
    postOnMain("oauth/request", {{"consumer_key", *key}, {"redirect_uri", ServicePocket::kCallbackURL}}, std::nullopt,
               &ServicePocketAuthController::didReceiveRequestToken);
}

void ServicePocketAuthController::didReceiveRequestToken(const std::optional<std::string>& data,
                                                         const std::optional<platform::HTTPURLResponse>& response,
                                                         const std::optional<Error>& error) {
    if (auto valid = ServicePocket::validateResponse(response, error); !valid) {
        finishWithFailure(reportedError(valid.error()), "request token");
        return;
    }
    // The answer is a form: "code=…" among whatever else comes with it.
    const auto fields = platform::oauthParsedForm(data.value_or(""));
    const auto* code = platform::oauthParameter(fields, "code");
    if (!code || code->empty()) {
        finishWithFailure(std::nullopt, "request token");
        return;
    }
    auto page = Read::url(
        ServicePocket::webBase() + "auth/authorize",
        Read::Parameters{{"request_token", *code}, {"redirect_uri", std::string(ServicePocket::kCallbackURL)}});
    if (!page) {
        finishWithFailure(std::nullopt, "authorisation page");
        return;
    }
    m_code = *code;
    m_waiting = true;
    auto weak = weakSelf();
    m_callback = platform::OAuthCallbacks::wait([weak](const std::string& url) {
        auto self = weak.lock();
        if (!self || !self->m_waiting || !isCallback(url))
            return false;
        self->m_waiting = false;
        // Not from inside the router's offer: the step starts a request and ends this wait.
        platform::MainQueue::async([weak] {
            if (auto screen = weak.lock())
                screen->handleToken();
        });
        return true;
    });
    openAuthorizationPage(*page);
}

void ServicePocketAuthController::handleToken() {
    m_waiting = false;
    m_callback.reset();
    auto key = ServicePocket::consumerKey();
    if (!key) {
        finishWithFailure(std::move(key.error()), "access token");
        return;
    }
    postOnMain("oauth/authorize", {{"consumer_key", *key}, {"code", m_code}},
               Write::Headers{{"X-Accept", "application/json"}}, &ServicePocketAuthController::didReceiveAccessToken);
}

void ServicePocketAuthController::didReceiveAccessToken(const std::optional<std::string>& data,
                                                        const std::optional<platform::HTTPURLResponse>& response,
                                                        const std::optional<Error>& error) {
    if (auto valid = ServicePocket::validateResponse(response, error); !valid) {
        finishWithFailure(reportedError(valid.error()), "access token");
        return;
    }
    if (!data) {
        finishWithFailure(std::nullopt, "access token");
        return;
    }
    auto info = decodeBody(*data, &ServicePocket::UserInfo::from_json);
    if (!info) {
        finishWithFailure(std::move(info.error()), "access token");
        return;
    }
    if (!info->username || info->username->empty() || !info->access_token || info->access_token->empty()) {
        finishWithFailure(std::nullopt, "access token");
        return;
    }
    m_username = std::move(info->username);
    m_accessToken = std::move(info->access_token);
    authorizationDidFinish(true, std::nullopt, std::nullopt, response, nlohmann::json::object());
}

void ServicePocketAuthController::failLater(std::optional<Error> error) {
    // The flow starts while the screen is being made; its end must not reach the handler before make returns.
    auto weak = weakSelf();
    platform::MainQueue::async([weak, error = std::move(error)] {
        if (auto self = weak.lock())
            self->finishWithFailure(error, "consumer key");
    });
}

void ServicePocketAuthController::finishWithFailure(std::optional<Error> error, std::string_view step) {
    // The step and the error's own texts; the request's body, with the key and the token, is never at hand here.
    logLine("Pocket: sign-in failed at the " + std::string(step) +
            (error ? ": " + (error->detail.empty() ? error->message : error->detail) : std::string()));
    stopRequests();
    authorizationDidFinish(false, std::move(error), std::nullopt, std::nullopt, nlohmann::json::object());
}

void ServicePocketAuthController::fillAccountData() {
    userData().extId = m_username;
    userData().username = m_username;
    keychainData().username = m_username;
    keychainData().password = m_accessToken;
}

bool ServicePocketAuthController::saveCredentials() {
    auto account = service();
    const auto& credentials = keychainData();
    if (!account || !credentials.username || !credentials.password)
        return false;
    return accountKeychainItem(account->id(), *credentials.username)
        .savePassword(*credentials.password, false)
        .has_value();
}

} // namespace tarvel::services::pocket
