#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/oauth/OAuth2.h"
#include "platform/oauth/tests/RecordingURLHandler.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"

namespace tarvel::platform {
namespace {

using test::FakeServer;

constexpr const char* kRedirect = "tkit4://oauth/feedly";

// One client against a local authorisation server whose token endpoint answers the code "C1" and the refresh
// token "R1".
class OAuth2Flow : public ::testing::Test {
protected:
    void SetUp() override {
        server.handle("POST", "/auth/token", [](const FakeServer::Request& request) {
            const auto grant = request.parameter("grant_type");
            if (grant == "authorization_code" && request.parameter("code") == "C1")
                return FakeServer::Response{
                    .body = R"({"access_token":"A1","refresh_token":"R1","expires_in":3600,"id":"user-1"})",
                    .contentType = "application/json"};
            if (grant == "refresh_token" && request.parameter("refresh_token") == "R1")
                return FakeServer::Response{.body = R"({"access_token":"A2","expires_in":"3600"})",
                                            .contentType = "application/json"};
            return FakeServer::Response{
                .status = 400, .body = R"({"error":"invalid_grant"})", .contentType = "application/json"};
        });
        oauth = makeClient(false);
    }

    std::shared_ptr<OAuth2> makeClient(bool basic) {
        auto client = OAuth2::create({.clientID = "cvormb6",
                                      .clientSecret = "s3cret",
                                      .authorizeURL = server.url("/auth/auth?lang=en"),
                                      .accessTokenURL = server.url("/auth/token"),
                                      .accessTokenBasicAuthentication = basic});
        client->setURLHandler(page);
        return client;
    }

    // Starts a sign-in and waits for its page; answers the `state` the page was given.
    std::string startSignIn(test::AuthorizationOutcome& outcome) {
        const auto pages = page->urls.size();
        oauth->authorize(kRedirect, "https://cloud.example/subscriptions", {{"duration", "permanent"}}, {},
                         outcome.completion());
        EXPECT_EQ(page->urls.size(), pages + 1);
        return page->pageParameter("state").value_or("");
    }

    std::size_t tokenRequests() const {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path == "/auth/token";
        return count;
    }

    FakeServer server;
    std::shared_ptr<test::RecordingURLHandler> page = std::make_shared<test::RecordingURLHandler>();
    std::shared_ptr<OAuth2> oauth;
};

TEST_F(OAuth2Flow, CodeFlowWithItsStateGivesTheTokenOnce) {
    test::AuthorizationOutcome outcome;
    const auto state = startSignIn(outcome);
    EXPECT_EQ(page->pageParameter("lang"), "en");
    EXPECT_EQ(page->pageParameter("client_id"), "cvormb6");
    EXPECT_EQ(page->pageParameter("redirect_uri"), kRedirect);
    EXPECT_EQ(page->pageParameter("response_type"), "code");
    EXPECT_EQ(page->pageParameter("scope"), "https://cloud.example/subscriptions");
    EXPECT_EQ(page->pageParameter("duration"), "permanent");
    EXPECT_EQ(page->pageParameter("client_secret"), std::nullopt);
    EXPECT_EQ(state.size(), 32u);

    std::vector<std::string> announced;
    auto observation = NotificationCenter::defaultCenter().addObserver(
        std::string(kOAuthCallbackNotification), [&](const Notification& notification) {
            if (const auto* url = notification.value<std::string>("url"))
                announced.push_back(*url);
        });
    // Another service's answer is not this flow's.
    EXPECT_FALSE(OAuthCallbacks::handle("tkit4://oauth/other?code=C1&state=" + state));
    const auto answer = std::string(kRedirect) + "?code=C1&state=" + state;
    ASSERT_TRUE(OAuthCallbacks::handle(answer));
    EXPECT_EQ(announced, (std::vector<std::string>{"tkit4://oauth/other?code=C1&state=" + state, answer}));
    ASSERT_TRUE(test::runMainUntil([&] { return outcome.calls > 0; }));
    ASSERT_TRUE(outcome.result && *outcome.result) << outcome.result->error().detail;
    const auto& authorization = **outcome.result;
    EXPECT_EQ(authorization.credential.oauthToken, "A1");
    EXPECT_EQ(authorization.credential.oauthRefreshToken, "R1");
    EXPECT_EQ(authorization.credential.consumerKey, "cvormb6");
    ASSERT_TRUE(authorization.credential.oauthTokenExpiresAt);
    EXPECT_NEAR(
        std::chrono::duration<double>(*authorization.credential.oauthTokenExpiresAt - OAuthCredential::Clock::now())
            .count(),
        3600.0, 60.0);
    EXPECT_EQ(authorization.parameters.at("id"), "user-1");
    ASSERT_TRUE(authorization.response);
    EXPECT_EQ(authorization.response->statusCode, 200);
    EXPECT_EQ(oauth->client()->credential().oauthToken, "A1");

    const auto exchange = server.requests().back();
    EXPECT_EQ(exchange.parameter("redirect_uri"), kRedirect);
    EXPECT_EQ(exchange.parameter("client_id"), "cvormb6");
    EXPECT_EQ(exchange.parameter("client_secret"), "s3cret");

    // A replayed answer finds no flow waiting and starts no second exchange.
    EXPECT_FALSE(OAuthCallbacks::handle(answer));
    test::runMainUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(tokenRequests(), 1u);
}

TEST_F(OAuth2Flow, AnAnswerWithoutTheStateOrWithAnErrorEndsTheFlow) {
    struct Case {
        const char* name;
        std::string query; // "@" stands for the flow's state
        OAuthErrorCode code;
    };
    const Case cases[] = {
        {"wrong state", "code=C1&state=0123456789abcdef0123456789abcdef", OAuthErrorCode::stateNotEqual},
        {"no state", "code=C1", OAuthErrorCode::stateNotEqual},
        {"refused", "error=access_denied&state=@", OAuthErrorCode::accessDenied},
        {"no code", "state=@", OAuthErrorCode::missingToken},
    };
    std::string previousState;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::AuthorizationOutcome outcome;
        const auto state = startSignIn(outcome);
        EXPECT_NE(state, previousState); // every sign-in draws its own
        previousState = state;
        auto query = c.query;
        if (auto at = query.find('@'); at != std::string::npos)
            query.replace(at, 1, state);
        EXPECT_TRUE(OAuthCallbacks::handle(std::string(kRedirect) + "?" + query));
        ASSERT_TRUE(test::runMainUntil([&] { return outcome.calls > 0; }));
        ASSERT_TRUE(outcome.result && !*outcome.result);
        EXPECT_EQ(outcome.result->error().code, c.code);
        // The right answer afterwards is refused too: the flow is over.
        EXPECT_FALSE(OAuthCallbacks::handle(std::string(kRedirect) + "?code=C1&state=" + state));
    }
    EXPECT_EQ(tokenRequests(), 0u);
}

TEST_F(OAuth2Flow, CancelAndDestructionStopTheWait) {
    test::AuthorizationOutcome cancelled;
    const auto state = startSignIn(cancelled);
    oauth->cancel();
    ASSERT_TRUE(test::runMainUntil([&] { return cancelled.calls > 0; }));
    EXPECT_EQ(cancelled.result->error().code, OAuthErrorCode::cancelled);
    EXPECT_FALSE(OAuthCallbacks::handle(std::string(kRedirect) + "?code=C1&state=" + state));

    test::AuthorizationOutcome dropped;
    const auto second = startSignIn(dropped);
    oauth.reset();
    EXPECT_FALSE(OAuthCallbacks::handle(std::string(kRedirect) + "?code=C1&state=" + second));
    test::runMainUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(dropped.calls, 0);
    EXPECT_EQ(cancelled.calls, 1);
    EXPECT_EQ(tokenRequests(), 0u);
}

TEST_F(OAuth2Flow, BasicClientAuthenticationKeepsTheSecretOutOfTheForm) {
    oauth = makeClient(true);
    test::AuthorizationOutcome outcome;
    const auto state = startSignIn(outcome);
    ASSERT_TRUE(OAuthCallbacks::handle(std::string(kRedirect) + "?state=" + state + "&code=C1"));
    ASSERT_TRUE(test::runMainUntil([&] { return outcome.calls > 0; }));
    ASSERT_TRUE(*outcome.result);
    const auto exchange = server.requests().back();
    EXPECT_EQ(exchange.header("Authorization"), "Basic Y3Zvcm1iNjpzM2NyZXQ="); // "cvormb6:s3cret"
    EXPECT_EQ(exchange.parameter("client_secret"), std::nullopt);
    EXPECT_EQ(exchange.parameter("client_id"), std::nullopt);
}

// The resource: answers "me" to the token A2; any other token is refused as RFC 6750 describes, with or without
// naming "invalid_token".
class OAuth2Requests : public OAuth2Flow {
protected:
    void serveResource(bool namesInvalidToken) {
        server.handle("GET", "/api/me", [namesInvalidToken](const FakeServer::Request& request) {
            if (request.header("Authorization") == "Bearer A2")
                return FakeServer::Response{.body = "me"};
            FakeServer::Response refused{.status = 401, .body = R"({"errorCode":401})"};
            refused.headers.emplace_back("WWW-Authenticate", namesInvalidToken
                                                                 ? R"(Bearer realm="api", error="invalid_token")"
                                                                 : R"(Bearer realm="api")");
            return refused;
        });
    }

    void useCredential(std::string refreshToken, std::optional<OAuthCredential::Clock::time_point> expiry) {
        auto credential = oauth->client()->credential();
        credential.oauthToken = "A1";
        credential.oauthRefreshToken = std::move(refreshToken);
        credential.oauthTokenExpiresAt = expiry;
        oauth->setClient(OAuthClient::create(credential));
    }

    struct Sent {
        std::optional<OAuthResult<OAuthClient::Response>> result;
        std::vector<OAuthCredential> renewals;
    };

    Sent send() {
        Sent sent;
        oauth->startAuthorizedRequest(
            {.url = server.url("/api/me"), .parameters = {{"ct", "tarvel"}}}, {},
            [&sent](const OAuthCredential& renewed) { sent.renewals.push_back(renewed); },
            [&sent](OAuthResult<OAuthClient::Response> result) { sent.result = std::move(result); });
        EXPECT_TRUE(test::runMainUntil([&] { return sent.result.has_value(); }));
        return sent;
    }

    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& request : server.requests())
            out.push_back(request.path);
        return out;
    }
};

TEST_F(OAuth2Requests, InvalidTokenRenewsOnceAndSendsAgain) {
    serveResource(true);
    useCredential("R1", std::nullopt);
    const auto sent = send();
    ASSERT_TRUE(sent.result && *sent.result) << sent.result->error().detail;
    EXPECT_EQ((*sent.result)->data, "me");
    ASSERT_EQ(sent.renewals.size(), 1u);
    EXPECT_EQ(sent.renewals[0].oauthToken, "A2");
    EXPECT_EQ(sent.renewals[0].oauthRefreshToken, "R1"); // kept: the answer brought none
    EXPECT_EQ(sent.renewals[0].consumerSecret, "s3cret");
    EXPECT_TRUE(sent.renewals[0].oauthTokenExpiresAt);
    EXPECT_EQ(oauth->client()->credential(), sent.renewals[0]);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/api/me", "/auth/token", "/api/me"}));
    EXPECT_EQ(server.requests().back().parameter("ct"), "tarvel");
}

TEST_F(OAuth2Requests, ExpiredTokenIsRenewedBeforeSending) {
    serveResource(true);
    useCredential("R1", OAuthCredential::Clock::now() - std::chrono::minutes(1));
    const auto sent = send();
    ASSERT_TRUE(sent.result && *sent.result);
    EXPECT_EQ(sent.renewals.size(), 1u);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/auth/token", "/api/me"}));
}

TEST_F(OAuth2Requests, RefusalsThatRenewalCannotMend) {
    struct Case {
        const char* name;
        bool namesInvalidToken;
        std::string refreshToken;
        OAuthErrorCode code;
        int status;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"other 401", false, "R1", OAuthErrorCode::requestError, 401, {"/api/me"}},
        {"no refresh token", true, "", OAuthErrorCode::tokenExpired, 401, {"/api/me"}},
        {"refresh refused", true, "R-old", OAuthErrorCode::tokenExpired, 400, {"/api/me", "/auth/token"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = server.requests().size();
        serveResource(c.namesInvalidToken);
        useCredential(c.refreshToken, std::nullopt);
        const auto sent = send();
        ASSERT_TRUE(sent.result && !*sent.result);
        EXPECT_EQ(sent.result->error().code, c.code);
        EXPECT_EQ(sent.result->error().statusCode(), c.status);
        EXPECT_TRUE(sent.renewals.empty());
        const auto all = paths();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.paths);
        EXPECT_EQ(oauth->client()->credential().oauthToken, "A1");
    }
}

} // namespace
} // namespace tarvel::platform
