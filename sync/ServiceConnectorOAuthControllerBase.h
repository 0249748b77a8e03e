#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/HTTPURLResponse.h"
#include "platform/oauth/OAuthCredential.h"
#include "platform/oauth/OAuthURLHandler.h"
#include "sync/ServiceConnectorAuthenticating.h"

namespace tarvel {

namespace platform {
class OAuthBase;
} // namespace platform

// The logic of the OAuth sign-in page: the service's screen makes its client in authorize() and starts the flow,
// whose end comes to authorizationDidFinish(), which creates the account through the shared steps and stores the
// credential. The interface layer's screen shows the authorisation page in its own browser
// (openAuthorizationPage()); the base hands it to the desktop's browser. Thread: main.
class ServiceConnectorOAuthControllerBase : public ServiceConnectorAuthenticating {
public:
    // Installed as the client's page handler: forwards the page to the screen while it exists.
    class URLHandler final : public platform::OAuthURLHandler {
    public:
        explicit URLHandler(std::weak_ptr<ServiceConnectorOAuthControllerBase> controller)
            : m_controller(std::move(controller)) {}
        void handle(const platform::URL& url) override;

    private:
        std::weak_ptr<ServiceConnectorOAuthControllerBase> m_controller;
    };

    // Every screen is made so: the flow starts at once, which a constructor cannot do.
    template <typename T, typename... Args> static std::shared_ptr<T> create(Args&&... args) {
        auto screen = std::make_shared<T>(std::forward<Args>(args)...);
        static_cast<ServiceConnectorOAuthControllerBase&>(*screen).authorize(); // a subclass may keep it protected
        return screen;
    }

    using ServiceConnectorAuthenticating::ServiceConnectorAuthenticating;
    ~ServiceConnectorOAuthControllerBase() override; // stops the flow first

    const std::shared_ptr<platform::OAuthBase>& oauth() const { return m_oauth; }
    const std::optional<platform::OAuthCredential>& credential() const { return m_credential; }
    const std::optional<platform::HTTPURLResponse>& response() const { return m_response; }
    const nlohmann::json& parameters() const { return m_parameters; }

    // The one end of every flow, taken once: a late answer after a cancel or a failure changes nothing.
    void authorizationDidFinish(bool success, std::optional<Error> error,
                                std::optional<platform::OAuthCredential> credential,
                                std::optional<platform::HTTPURLResponse> response, nlohmann::json parameters);
    bool hasFinished() const { return m_finished; }
    // Escape or the screen's Cancel: the requests on their way are cancelled and the flow ends as cancelled.
    void cancelOperation();

    // The credential, device only, in the item of keychainData().username.
    bool saveCredentials() override;
    // The leading item, a flexible space with a fresh identifier on every call, and the browser's back, forward and
    // reload items, which the browser answers itself.
    std::vector<std::string> navigationBarItemIdentifiers(bool isFirstController) const override;
    virtual void openAuthorizationPage(const platform::URL& url);

protected:
    void setOAuth(std::shared_ptr<platform::OAuthBase> oauth) { m_oauth = std::move(oauth); } // replaces the last
    // A URLHandler for this screen, to install as the client's page handler.
    std::shared_ptr<platform::OAuthURLHandler> makeURLHandler();
    // Makes the client, installs a URLHandler for this screen and starts the flow. Base: nothing.
    virtual void authorize() {}
    // Copies the profile fetched after the token, or the token answer's parameters, into userData() and
    // keychainData(); keychainData().username must equal userData().extId.
    virtual void fillAccountData() {}
    // Cancels what the flow has on its way. Base: the client's flow and requests.
    virtual void stopRequests();

private:
    std::shared_ptr<platform::OAuthBase> m_oauth;
    std::optional<platform::OAuthCredential> m_credential;
    std::optional<platform::HTTPURLResponse> m_response;
    nlohmann::json m_parameters = nlohmann::json::object();
    bool m_finished = false;
};

} // namespace tarvel
