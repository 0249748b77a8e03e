#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/OAuth2Accounts.h"
#include "services/newsblur/ServiceNewsBlur.h"
#include "services/newsblur/ServiceNewsBlur_StreamsList.h"
#include "services/newsblur/testsupport/NewsBlurServer.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using platform::OAuthCredential;
using test::AwaitedAnswers;
using test::CountingKeychain;
using test::NewsBlurServer;

const std::string kNewsBlurAccount = "42";

class ServiceNewsBlurTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceNewsBlur::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        test::addAccount("NewsBlur", kNewsBlurAccount);
    }
    void TearDown() override {
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceNewsBlur::kAPIBaseKey);
    }

    std::optional<nlohmann::json> storedItem() { return test::storedItemJSON("NewsBlur", kNewsBlurAccount); }
    // A connector holding `token` and the server's refresh token.
    std::shared_ptr<ServiceNewsBlur> signedIn(const std::string& token = NewsBlurServer::kFirstToken) {
        EXPECT_TRUE(accountKeychainItem("NewsBlur", kNewsBlurAccount)
                        .saveData(storedCredentialData(
                                      {.oauthToken = token, .oauthRefreshToken = NewsBlurServer::kRefreshToken}),
                                  false));
        auto user = Store::realm()->object<User>("NewsBlur/" + kNewsBlurAccount);
        auto connector = ServiceConnector::create<ServiceNewsBlur>(*user);
        EXPECT_TRUE(connector->isAuthenticated());
        return connector;
    }

    test::TempStore store;
    NewsBlurServer server;
    std::shared_ptr<CountingKeychain> keychain = std::make_shared<CountingKeychain>();
};

TEST_F(ServiceNewsBlurTest, IsTheRegisteredConnectorOfNewsBlurAccounts) {
    ServiceNewsBlur::registerClass();
    auto user = Store::realm()->object<User>("NewsBlur/" + kNewsBlurAccount);
    ASSERT_NE(user, nullptr);
    auto connector = std::dynamic_pointer_cast<ServiceNewsBlur>(userConnector(*user));
    ASSERT_NE(connector, nullptr);
    EXPECT_TRUE(connector->hasMaxArchiveAge());

    // A setting that would send the token in clear, or the redirect to the desktop's routing, is not taken.
    auto& defaults = *platform::UserDefaults::standard();
    defaults.set(std::string("http://newsblur.example/"), ServiceNewsBlur::kAPIBaseKey);
    defaults.set(std::string("tkit4://oauth/newsblur"), ServiceNewsBlur::kRedirectURLKey);
    EXPECT_EQ(ServiceNewsBlur::apiBase(), ServiceNewsBlur::kDefaultAPIBase);
    EXPECT_EQ(ServiceNewsBlur::redirectURL(), ServiceNewsBlur::kDefaultRedirectURL);
    defaults.set(std::string("https://sandbox.example/oauth/done"), ServiceNewsBlur::kRedirectURLKey);
    EXPECT_EQ(ServiceNewsBlur::redirectURL(), "https://sandbox.example/oauth/done");
    defaults.removeObject(ServiceNewsBlur::kRedirectURLKey);
}

TEST_F(ServiceNewsBlurTest, APlainRequestCarriesTheTokenAndItsQuery) {
    auto newsblur = signedIn();
    AwaitedAnswers answers;
    newsblur->request("reader/feeds", Read::Parameters{{"include_favicons", "false"}}, "GET", std::nullopt,
                      answers.completion());
    auto answer = answers.wait();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(*answer) << (*answer).error().detail;
    EXPECT_EQ((*answer)->response.statusCode, 200);
    auto feeds = services::decodeBody((*answer)->data, &ServiceNewsBlur::StreamsList::from_json);
    ASSERT_TRUE(feeds) << feeds.error().detail;
    EXPECT_EQ(feeds->feeds->size(), 3u);

    // Pairs written into the path travel as they stand.
    AwaitedAnswers inPath;
    newsblur->request("reader/river_stories?h=1001:a1b2c3&h=1002:0f0f0f", std::nullopt, "GET", std::nullopt,
                      inPath.completion());
    ASSERT_TRUE(inPath.wait());

    const auto sent = server.requests("reader/feeds");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer A1");
    EXPECT_EQ(sent[0].target, "/reader/feeds?include_favicons=false");
    const auto river = server.requests("reader/river_stories");
    ASSERT_EQ(river.size(), 1u);
    EXPECT_EQ(river[0].target, "/reader/river_stories?h=1001:a1b2c3&h=1002:0f0f0f");
}

TEST_F(ServiceNewsBlurTest, AFormRequestSendsAListAsRepeatedPairsInOrder) {
    auto newsblur = signedIn();
    AwaitedAnswers answers;
    newsblur->requestForm({{"story_hash", Write::FormValue::list({"1:ab", "2:cd"})}},
                          "reader/mark_story_hashes_as_read", "POST",
                          platform::HeaderFields{{"content-type", "text/plain"}}, answers.completion());
    auto answer = answers.wait();
    ASSERT_TRUE(answer && *answer);

    AwaitedAnswers escaped;
    newsblur->requestForm({{"story_hash", "a b/é-._~"}}, "reader/mark_story_hash_as_starred", "POST", std::nullopt,
                          escaped.completion());
    ASSERT_TRUE(escaped.wait());

    const auto sent = server.requests("reader/mark_story_hashes_as_read");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].body, "story_hash=1%3Aab&story_hash=2%3Acd");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer A1");
    int contentTypes = 0;
    for (const auto& [name, value] : sent[0].headers)
        if (name == "Content-Type" || name == "content-type") {
            ++contentTypes;
            EXPECT_EQ(value, "application/x-www-form-urlencoded");
        }
    EXPECT_EQ(contentTypes, 1);
    EXPECT_EQ(server.requests("reader/mark_story_hash_as_starred").at(0).body, "story_hash=a%20b%2F%C3%A9-._~");
}

TEST_F(ServiceNewsBlurTest, RefusedTokensAskForASignInAndNothingSecretIsLogged) {
    struct RefusalCase {
        std::string path;
        int status;
        int code; // what the caller receives
    };
    const RefusalCase cases[] = {
        {"reader/feeds", 401, 400},
        {"reader/unread_story_hashes", 403, 400},
        {"reader/starred_story_hashes", 404, 404},
        {"reader/river_stories", 500, 500},
    };
    auto newsblur = signedIn();
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.failPath(c.path, c.status);
        AwaitedAnswers answers;
        newsblur->request(c.path, Read::Parameters{{"secret", "s3"}}, "GET", std::nullopt, answers.completion());
        auto answer = answers.wait();
        ASSERT_TRUE(answer);
        ASSERT_FALSE(*answer);
        EXPECT_EQ((*answer).error().code, c.code);
        if (c.code == 400) {
            EXPECT_EQ((*answer).error(), unableToSignInError());
            EXPECT_EQ((*answer).error().message, "Unable to sign in.");
        }
        EXPECT_EQ((*answer).error().detail.find("secret-server-detail"), std::string::npos);
    }

    // A token the service does not know at all, on a form request: no renewal, a new sign-in.
    auto stranger = signedIn("unknown-token");
    AwaitedAnswers refused;
    stranger->requestForm({{"story_hash", "1:ab"}}, "reader/mark_story_hash_as_unread", "POST", std::nullopt,
                          refused.completion());
    auto answer = refused.wait();
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_EQ((*answer).error(), unableToSignInError());
    EXPECT_EQ(server.refreshGrants(), 0);

    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("NewsBlur: GET reader/feeds failed"), std::string::npos) << log;
    for (const auto* secret : {"A1", "unknown-token", "Bearer", "Authorization", "s3", "secret-server-detail"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
}

TEST_F(ServiceNewsBlurTest, AnExpiredTokenIsRenewedOnceStoredAndTheRequestSentAgain) {
    auto newsblur = signedIn();
    server.expireAccessToken();
    const int writesBefore = keychain->writes;

    AwaitedAnswers answers;
    newsblur->requestForm({{"story_hash", Write::FormValue::list({"1:ab", "2:cd"})}},
                          "reader/mark_story_hashes_as_read", "POST", std::nullopt, answers.completion());
    auto answer = answers.wait();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(*answer) << (*answer).error().detail;
    test::settleRuns();
    EXPECT_EQ(answers.count(), 1u) << "the refused attempt is not reported";

    EXPECT_EQ(server.refreshGrants(), 1);
    const auto sent = server.requests("reader/mark_story_hashes_as_read");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer A2");
    EXPECT_EQ(sent[1].body, sent[0].body);
    EXPECT_EQ(keychain->writes - writesBefore, 1);
    auto stored = storedItem();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("oauthToken"), "A2");
    EXPECT_EQ(stored->at("oauthRefreshToken"), NewsBlurServer::kRefreshToken);
    EXPECT_EQ(stored->at("consumerSecret"), "");
    const auto items = keychain->memory->items();
    ASSERT_EQ(items.size(), 1u) << "only the account's own item";
    EXPECT_EQ(items[0].attributes.at("service"), "com.tarvelapp.NewsBlur");
    EXPECT_EQ(items[0].attributes.at("account"), kNewsBlurAccount);
}

TEST_F(ServiceNewsBlurTest, AReleasedConnectorNeverAnswers) {
    auto newsblur = signedIn();
    AwaitedAnswers answers;
    newsblur->request("reader/feeds", std::nullopt, "GET", std::nullopt, answers.completion());
    // The client lives on until its answer has been handed over on main.
    std::weak_ptr<platform::OAuth2> client = newsblur->client();
    newsblur.reset();
    ASSERT_TRUE(test::runMainUntil([&] { return client.expired(); }));
    test::settleRuns();
    EXPECT_EQ(answers.count(), 0u);
}

} // namespace
} // namespace tarvel
