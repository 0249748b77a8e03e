#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/oauth/OAuthBase.h"

namespace tarvel::platform {

// The OAuth 2.0 client (RFC 6749, bearer tokens of RFC 6750): the authorisation-code flow with a `state` of its own
// making, the code exchange, token renewal with the refresh token, and requests that renew an expired token and
// are sent again. Thread: main, except renewAccessToken and startAuthorizedRequest (any thread; their
// completions still run on the main queue).
class OAuth2 final : public OAuthBase {
public:
    struct Configuration {
        std::string clientID;
        std::string clientSecret;
        std::string authorizeURL;
        std::string accessTokenURL;
        std::string responseType = "code";
        // The client authenticates to the token endpoint by HTTP Basic instead of in the form body.
        bool accessTokenBasicAuthentication = false;
    };
    using RenewalHandler = std::function<void(const OAuthCredential& renewed)>;

    static std::shared_ptr<OAuth2> create(Configuration configuration);

    // Opens the authorisation page with a fresh random `state` and waits for the answer at `redirectURL` (its
    // query aside). An answer there with another state, an error, or no code ends the flow as a failure; an
    // answer with the code is exchanged for the token, which the client then holds.
    void authorize(std::string redirectURL, std::string scope, OAuthParameters parameters, HeaderFields headers,
                   AuthorizeCompletion completion);
    // The refresh-token grant with the client's refresh token; on success the client holds the new token (and the
    // old refresh token when the answer brings none).
    void renewAccessToken(HeaderFields headers, AuthorizeCompletion completion);
    // Sends with the client's token. A token known to be expired is renewed first; an answer of 401 naming
    // "invalid_token" renews it and sends once more. Each renewal is reported to `onRenewal` before the resend; a
    // failed renewal ends the request with tokenExpired, whose `underlying` is the token endpoint's answer.
    void startAuthorizedRequest(OAuthClient::Request request, HeaderFields renewHeaders, RenewalHandler onRenewal,
                                OAuthClient::Completion completion);

private:
    explicit OAuth2(Configuration configuration);
    bool takeCallback(std::uint64_t flow, const std::string& url, const std::string& redirectURL,
                      const std::string& state, const HeaderFields& headers);
    void exchangeCode(std::uint64_t flow, const std::string& code, const std::string& redirectURL,
                      const HeaderFields& headers);
    void requestToken(OAuthParameters form, const HeaderFields& headers,
                      std::function<void(OAuthResult<OAuthAuthorization>)> done);
    void sendAuthorized(OAuthClient::Request request, HeaderFields renewHeaders, RenewalHandler onRenewal,
                        OAuthClient::Completion completion, bool mayRenew);
    void renewThenSend(OAuthClient::Request request, HeaderFields renewHeaders, RenewalHandler onRenewal,
                       OAuthClient::Completion completion);

    const Configuration m_configuration;
};

} // namespace tarvel::platform
