#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/oauth/OAuthBase.h"

namespace tarvel::platform {

// The OAuth 1.0a client (RFC 5849): request token, the authorisation page, the access token for the verifier, and
// xAuth (the access token for a user name and password). Thread: main.
class OAuth1 final : public OAuthBase {
public:
    struct Configuration {
        std::string consumerKey;
        std::string consumerSecret;
        std::string requestTokenURL;
        std::string authorizeURL;
        std::string accessTokenURL;
        OAuthSignatureMethod signatureMethod = OAuthSignatureMethod::hmacSHA1;
    };

    static std::shared_ptr<OAuth1> create(Configuration configuration);

    // Asks for a request token with `callbackURL`, opens the authorisation page for it and waits for a callback URL
    // carrying that same token: with its verifier the access token is fetched, which the client then holds. A
    // callback for another token is not this flow's and is left alone; one that says "denied" ends it.
    void authorize(std::string callbackURL, AuthorizeCompletion completion);
    // xAuth: the access token straight for the user's name and password, which go in the signed form body once and
    // are kept nowhere.
    void authorizeWithXAuth(std::string username, std::string password, AuthorizeCompletion completion);

private:
    // The rest of a flow once an answer brought a token and its secret.
    using TokenPairStep =
        std::function<void(OAuth1& self, const OAuthClient::Response& answer, const OAuthParameters& pairs,
                           const std::string& token, const std::string& secret)>;

    explicit OAuth1(Configuration configuration);
    OAuthCredential consumerCredential() const; // the application's key and secret, no token
    void requestTokenPair(std::uint64_t flow, OAuthClient::Request request, const OAuthCredential& signing,
                          TokenPairStep next);
    bool takeCallback(std::uint64_t flow, const std::string& url, const OAuthCredential& requestToken);
    void fetchAccessToken(std::uint64_t flow, OAuthClient::Request request, const OAuthCredential& signing);

    const Configuration m_configuration;
};

} // namespace tarvel::platform
