#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/oauth/OAuth1.h"
#include "platform/oauth/OAuthSignature.h"
#include "platform/oauth/tests/RecordingURLHandler.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"

namespace tarvel::platform {
namespace {

using test::FakeServer;

constexpr const char* kConsumerSecret = "kd94hf93k423kf44";
constexpr const char* kCallback = "tkit4://oauth/twitter";

// A local OAuth 1.0a provider that checks every signature against the secrets it handed out: request token
// "REQ" for the callback, access token "ACC" for the verifier "VER" or for xAuth, and one protected resource.
class OAuth1Provider : public ::testing::Test {
protected:
    void SetUp() override {
        server.handle("POST", "/oauth/request_token", [this](const FakeServer::Request& request) {
            const auto protocol = protocolParameters(request);
            if (!signedWith(request, "") || !oauthParameter(protocol, "oauth_callback") ||
                *oauthParameter(protocol, "oauth_callback") != kCallback || oauthParameter(protocol, "oauth_token"))
                return refused();
            return FakeServer::Response{.body = "oauth_token=REQ&oauth_token_secret=REQSECRET&oauth_callback_confirmed="
                                                "true"};
        });
        server.handle("POST", "/oauth/access_token", [this](const FakeServer::Request& request) {
            const auto protocol = protocolParameters(request);
            const auto* token = oauthParameter(protocol, "oauth_token");
            const auto* verifier = oauthParameter(protocol, "oauth_verifier");
            const bool viaVerifier =
                token && *token == "REQ" && verifier && *verifier == "VER" && signedWith(request, "REQSECRET");
            const bool viaXAuth = !token && request.parameter("x_auth_mode") == "client_auth" &&
                                  request.parameter("x_auth_username") == "ann@example.com" &&
                                  request.parameter("x_auth_password") == "pa&ss word" && signedWith(request, "");
            if (!viaVerifier && !viaXAuth)
                return refused();
            return FakeServer::Response{.body = "oauth_token=ACC&oauth_token_secret=ACCSECRET&user_id=42&screen_name="
                                                "tarvel"};
        });
        const auto resource = [this](const FakeServer::Request& request) {
            const auto protocol = protocolParameters(request);
            const auto* token = oauthParameter(protocol, "oauth_token");
            if (!token || *token != "ACC" || !signedWith(request, "ACCSECRET"))
                return refused();
            return FakeServer::Response{.body = R"({"id_str":"42"})", .contentType = "application/json"};
        };
        server.handle("GET", "/1.1/account/verify_credentials.json", resource);
        server.handle("POST", "/1.1/statuses/update.json", resource);
        oauth = OAuth1::create({.consumerKey = "dpf43f3p2l4k3l03",
                                .consumerSecret = kConsumerSecret,
                                .requestTokenURL = server.url("/oauth/request_token"),
                                .authorizeURL = server.url("/oauth/authorize"),
                                .accessTokenURL = server.url("/oauth/access_token")});
        oauth->setURLHandler(page);
    }

    static FakeServer::Response refused() { return {.status = 401, .body = "bad signature"}; }

    // The oauth_* values of the Authorization header, decoded. The local server may have decoded the header once
    // already; base64's "+" must survive either way.
    static OAuthParameters protocolParameters(const FakeServer::Request& request) {
        OAuthParameters out;
        auto header = request.header("Authorization").value_or("");
        if (header.rfind("OAuth ", 0) != 0)
            return out;
        header.erase(0, 6);
        std::string form;
        for (char c : header) {
            if (c == ',')
                form += '&';
            else if (c == '+')
                form += "%2B";
            else if (c != '"' && c != ' ')
                form += c;
        }
        return oauthParsedForm(form);
    }

    // Recomputes the signature as a provider does: the header's values and the form body over the address.
    bool signedWith(const FakeServer::Request& request, const std::string& tokenSecret) const {
        OAuthParameters parameters;
        std::string signature;
        for (const auto& [name, value] : protocolParameters(request)) {
            if (name == "oauth_signature")
                signature = value;
            else
                parameters.emplace_back(name, value);
        }
        if (request.header("Content-Type").value_or("").rfind("application/x-www-form-urlencoded", 0) == 0) {
            const auto body = oauthParsedForm(request.body);
            parameters.insert(parameters.end(), body.begin(), body.end());
        }
        const auto base = OAuthSignature::baseString(request.method, server.url(request.target), parameters);
        return base && !signature.empty() &&
               OAuthSignature::sign(OAuthSignatureMethod::hmacSHA1, *base, kConsumerSecret, tokenSecret) == signature;
    }

    OAuthResult<OAuthClient::Response> send(OAuthClient::Request request) {
        std::optional<OAuthResult<OAuthClient::Response>> result;
        oauth->client()->request(std::move(request), [&](auto outcome) { result = std::move(outcome); });
        EXPECT_TRUE(test::runMainUntil([&] { return result.has_value(); }));
        return result.value_or(failOAuth(oauthError(OAuthErrorCode::cancelled, "no answer")));
    }

    FakeServer server;
    std::shared_ptr<test::RecordingURLHandler> page = std::make_shared<test::RecordingURLHandler>();
    std::shared_ptr<OAuth1> oauth;
};

TEST_F(OAuth1Provider, RequestTokenVerifierAccessTokenAndSignedRequests) {
    test::AuthorizationOutcome outcome;
    oauth->authorize(kCallback, outcome.completion());
    ASSERT_TRUE(test::runMainUntil([&] { return !page->urls.empty() || outcome.calls > 0; }));
    ASSERT_EQ(outcome.calls, 0) << outcome.result->error().detail;
    EXPECT_EQ(page->urls.back().absoluteString(), server.url("/oauth/authorize?oauth_token=REQ"));

    // An answer for another request token belongs to another flow.
    EXPECT_FALSE(OAuthCallbacks::handle("tkit4://oauth/twitter?oauth_token=OTHER&oauth_verifier=VER"));
    const std::string answer = "tarvel5://oauth/twitter?oauth_token=REQ&oauth_verifier=VER";
    ASSERT_TRUE(OAuthCallbacks::handle(answer));
    ASSERT_TRUE(test::runMainUntil([&] { return outcome.calls > 0; }));
    ASSERT_TRUE(*outcome.result) << outcome.result->error().detail;
    const auto& credential = (*outcome.result)->credential;
    EXPECT_EQ(credential.version, OAuthCredential::Version::oauth1);
    EXPECT_EQ(credential.oauthToken, "ACC");
    EXPECT_EQ(credential.oauthTokenSecret, "ACCSECRET");
    EXPECT_EQ(credential.oauthVerifier, "VER");
    EXPECT_EQ(credential.consumerSecret, kConsumerSecret);
    EXPECT_EQ((*outcome.result)->parameters.at("screen_name"), "tarvel");
    EXPECT_EQ(oauth->client()->credential(), credential);

    const auto profile = send({.url = server.url("/1.1/account/verify_credentials.json"),
                               .parameters = {{"include_entities", "false"}, {"note", "a b+c"}}});
    ASSERT_TRUE(profile) << profile.error().detail;
    EXPECT_EQ(profile->data, R"({"id_str":"42"})");
    EXPECT_EQ(server.requests().back().parameter("note"), "a b+c");
    const auto post = send(
        {.url = server.url("/1.1/statuses/update.json"), .method = "POST", .parameters = {{"status", "Hi & bye"}}});
    ASSERT_TRUE(post) << post.error().detail;
    EXPECT_EQ(server.requests().back().parameter("status"), "Hi & bye");

    EXPECT_FALSE(OAuthCallbacks::handle(answer)); // taken once
    test::runMainUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(outcome.calls, 1);
    std::size_t exchanges = 0;
    for (const auto& request : server.requests())
        exchanges += request.path == "/oauth/access_token";
    EXPECT_EQ(exchanges, 1u);
}

TEST_F(OAuth1Provider, RefusedSignInsEndTheFlow) {
    test::AuthorizationOutcome denied;
    oauth->authorize(kCallback, denied.completion());
    ASSERT_TRUE(test::runMainUntil([&] { return !page->urls.empty(); }));
    EXPECT_FALSE(OAuthCallbacks::handle("tkit4://oauth/twitter?denied=OTHER"));
    EXPECT_TRUE(OAuthCallbacks::handle("tkit4://oauth/twitter?denied=REQ"));
    ASSERT_TRUE(test::runMainUntil([&] { return denied.calls > 0; }));
    EXPECT_EQ(denied.result->error().code, OAuthErrorCode::accessDenied);

    // A consumer the provider does not know never gets to the page.
    auto stranger = OAuth1::create({.consumerKey = "dpf43f3p2l4k3l03",
                                    .consumerSecret = "wrong",
                                    .requestTokenURL = server.url("/oauth/request_token"),
                                    .authorizeURL = server.url("/oauth/authorize"),
                                    .accessTokenURL = server.url("/oauth/access_token")});
    auto strangerPage = std::make_shared<test::RecordingURLHandler>();
    stranger->setURLHandler(strangerPage);
    test::AuthorizationOutcome refusedOutcome;
    stranger->authorize(kCallback, refusedOutcome.completion());
    ASSERT_TRUE(test::runMainUntil([&] { return refusedOutcome.calls > 0; }));
    ASSERT_FALSE(*refusedOutcome.result);
    EXPECT_EQ(refusedOutcome.result->error().code, OAuthErrorCode::requestError);
    EXPECT_EQ(refusedOutcome.result->error().statusCode(), 401);
    EXPECT_TRUE(strangerPage->urls.empty());
}

TEST_F(OAuth1Provider, XAuthTradesTheLoginForATokenWithoutLeakingThePassword) {
    test::AuthorizationOutcome outcome;
    oauth->authorizeWithXAuth("ann@example.com", "pa&ss word", outcome.completion());
    ASSERT_TRUE(test::runMainUntil([&] { return outcome.calls > 0; }));
    ASSERT_TRUE(*outcome.result) << outcome.result->error().detail;
    EXPECT_EQ((*outcome.result)->credential.oauthToken, "ACC");
    const auto exchange = server.requests().back();
    EXPECT_EQ(exchange.target, "/oauth/access_token"); // the password travels in the body only
    // The header also carries a random nonce and signature, so only whole encodings of the password count.
    const auto authorization = exchange.header("Authorization").value_or("");
    for (const char* form : {"pa&ss", "pa%26ss", "ss word", "ss%20word", "ss+word"})
        EXPECT_EQ(authorization.find(form), std::string::npos) << form;

    test::AuthorizationOutcome wrong;
    oauth->authorizeWithXAuth("ann@example.com", "guess", wrong.completion());
    ASSERT_TRUE(test::runMainUntil([&] { return wrong.calls > 0; }));
    ASSERT_FALSE(*wrong.result);
    EXPECT_EQ(wrong.result->error().statusCode(), 401);
    EXPECT_EQ(wrong.result->error().detail.find("guess"), std::string::npos);
    EXPECT_EQ(wrong.result->error().message.find("guess"), std::string::npos);
}

} // namespace
} // namespace tarvel::platform
