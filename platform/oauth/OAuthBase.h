#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/http/HTTPURLResponse.h"
#include "platform/oauth/OAuthCallbacks.h"
#include "platform/oauth/OAuthClient.h"
#include "platform/oauth/OAuthURLHandler.h"

namespace tarvel::platform {

// What a finished authorisation gives: the new credential, the token answer's head and its name-value pairs (the
// JSON object of an OAuth 2.0 answer, text values for a form answer).
struct OAuthAuthorization {
    OAuthCredential credential;
    std::optional<HTTPURLResponse> response;
    nlohmann::json parameters = nlohmann::json::object();
};

// What the OAuth 1.0a and 2.0 clients share: the request client that holds and signs with the credential, the page
// handler, and the one authorisation flow that may be pending. Owned by its connector or sign-in screen. Thread:
// main, except client() and setClient(), which any thread may call.
class OAuthBase : public std::enable_shared_from_this<OAuthBase> {
public:
    // Exactly once per authorisation, on the main queue; a cancelled or superseded flow ends with `cancelled`.
    using AuthorizeCompletion = std::function<void(OAuthResult<OAuthAuthorization>)>;

    virtual ~OAuthBase();
    OAuthBase(const OAuthBase&) = delete;
    OAuthBase& operator=(const OAuthBase&) = delete;

    std::shared_ptr<OAuthClient> client() const;
    // The connector installs a client made from its stored credential.
    void setClient(std::shared_ptr<OAuthClient> client);
    // None: the desktop's browser.
    void setURLHandler(std::shared_ptr<OAuthURLHandler> handler);

    // Ends the pending flow with `cancelled`, stops its callback wait and cancels the client's running requests.
    void cancel();

protected:
    explicit OAuthBase(OAuthCredential credential);

    // Starts a flow: one pending earlier ends as cancelled. Returns the flow's number for the steps that follow.
    std::uint64_t beginFlow(AuthorizeCompletion completion);
    // From here until the flow ends, `offer` sees each callback URL; it answers true to take one.
    void waitForCallback(std::uint64_t flow, OAuthCallbacks::Offer offer);
    bool isCurrentFlow(std::uint64_t flow) const;
    // Ends the flow with this outcome, unless it has ended already (then nothing happens).
    void finishFlow(std::uint64_t flow, OAuthResult<OAuthAuthorization> outcome);
    void openAuthorizationPage(const URL& url);

private:
    mutable std::mutex m_clientLock;
    std::shared_ptr<OAuthClient> m_client; // m_clientLock
    std::shared_ptr<OAuthURLHandler> m_urlHandler;
    std::uint64_t m_flow = 0; // the pending flow's number, 0 when none
    std::uint64_t m_nextFlow = 1;
    AuthorizeCompletion m_completion;
    OAuthCallbacks::Registration m_wait;
};

} // namespace tarvel::platform
