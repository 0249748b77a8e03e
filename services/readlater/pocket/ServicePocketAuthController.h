#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/http/HTTPURLResponse.h"
#include "platform/oauth/OAuthCallbacks.h"
#include "platform/support/Error.h"
#include "sync/ServiceConnectorOAuth.h"
#include "sync/Write.h"

namespace tarvel {
class Service;
} // namespace tarvel

namespace tarvel::services::pocket {

// The logic of the Pocket sign-in screen, Pocket's own three steps: a request token from "v3/oauth/request", the
// user's approval on the authorisation page in the desktop's browser, and, once the browser comes back on
// ServicePocket::kCallbackURL, the access token and user name from "v3/oauth/authorize". The base then makes the
// account "Pocket/<user name>"; the access token becomes the device-only password of the item
// "com.tarvelapp.Pocket" of the user name. No client of the OAuth library is involved: the steps are not OAuth.
//
// The callback wakes the flow only while it waits for it, and only once: a second copy, or one that comes before
// the page was opened, is left to others. Nothing times the wait out. A cancel, or the screen's end, cancels the
// request on its way, whose answer then changes nothing. Thread: main; the answers hop to it.
class ServicePocketAuthController : public ServiceConnectorOAuthController {
public:
    using ServiceConnectorOAuthController::ServiceConnectorOAuthController;
    ~ServicePocketAuthController() override;

    // The "Pocket" row of main's connection.
    std::shared_ptr<Service> service() const override;
    // The access token as the password of the account's item, device only.
    bool saveCredentials() override;

    // The Pocket callback, with or without a query; anything else is not this flow's.
    static bool isCallback(std::string_view url);
    // The last step: trades the request token for the access token.
    void handleToken();

    const std::string& code() const { return m_code; }
    bool isWaitingForCallback() const { return m_waiting; }
    const std::optional<std::string>& username() const { return m_username; }

protected:
    // The request-token step; a missing consumer key ends the sign-in before anything is sent.
    void authorize() override;
    // The user name as external id, user name and keychain account; the token as the keychain password.
    void fillAccountData() override;
    void stopRequests() override;

private:
    using AnswerHandler = void (ServicePocketAuthController::*)(
        const std::optional<std::string>& data, const std::optional<platform::HTTPURLResponse>& response,
        const std::optional<Error>& error);
    std::weak_ptr<ServicePocketAuthController> weakSelf();
    // A JSON POST to the API whose answer reaches the handler on main, while the screen exists.
    void postOnMain(std::string_view method, const nlohmann::json& body, std::optional<Write::Headers> headers,
                    AnswerHandler handler);
    void didReceiveRequestToken(const std::optional<std::string>& data,
                                const std::optional<platform::HTTPURLResponse>& response,
                                const std::optional<Error>& error);
    void didReceiveAccessToken(const std::optional<std::string>& data,
                               const std::optional<platform::HTTPURLResponse>& response,
                               const std::optional<Error>& error);
    void failLater(std::optional<Error> error);
    void finishWithFailure(std::optional<Error> error, std::string_view step);

    std::string m_code;
    std::optional<std::string> m_username;
    std::optional<std::string> m_accessToken;
    bool m_waiting = false;
    platform::OAuthCallbacks::Registration m_callback;
    Write::Task m_task; // the step's request while it runs
};

} // namespace tarvel::services::pocket
