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
#include "services/feedly/ServiceFeedly.h"
#include "services/feedly/ServiceFeedly_Entry.h"
#include "services/feedly/ServiceFeedly_Profile.h"
#include "services/feedly/ServiceFeedly_Subscription.h"
#include "services/feedly/testsupport/FeedlyServer.h"
#include "store/Items.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using platform::OAuthCredential;
using test::AwaitedAnswers;
using test::CountingKeychain;
using test::FeedlyServer;

const std::string kAccount = "c805fcbf-3acf-4302-a97e-d82f9d7c897f";

class ServiceFeedlyTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedly::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        test::addAccount("Feedly", kAccount);
    }
    void TearDown() override {
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceFeedly::kAPIBaseKey);
        platform::UserDefaults::standard()->removeObject(
            ServiceClientKeys::settingsKey(ServiceClientKeys::Key::feedlyClientSecret));
    }

    void storeCredential(const OAuthCredential& credential) {
        ASSERT_TRUE(accountKeychainItem("Feedly", kAccount).saveData(storedCredentialData(credential), false));
    }
    std::optional<nlohmann::json> storedItem() { return test::storedItemJSON("Feedly", kAccount); }
    std::shared_ptr<ServiceFeedly> connector(const std::string& id = "Feedly/" + kAccount) {
        auto user = Store::realm()->object<User>(id);
        return user ? ServiceConnector::create<ServiceFeedly>(*user) : nullptr;
    }
    // A connector holding the server's first token and the refresh token.
    std::shared_ptr<ServiceFeedly> signedIn() {
        storeCredential({.oauthToken = FeedlyServer::kFirstToken, .oauthRefreshToken = FeedlyServer::kRefreshToken});
        auto feedly = connector();
        EXPECT_TRUE(feedly->isAuthenticated());
        return feedly;
    }

    test::TempStore store;
    FeedlyServer server;
    std::shared_ptr<CountingKeychain> keychain = std::make_shared<CountingKeychain>();
};

TEST(ServiceFeedlyAPIBase, OnlyHTTPSOrThisMachineIsAccepted) {
    struct APIBaseCase {
        std::optional<std::string> setting;
        std::string base;
        std::string scope;
    };
    const std::string standard(ServiceFeedly::kDefaultAPIBase);
    const APIBaseCase cases[] = {
        {std::nullopt, standard, "https://cloud.feedly.com/subscriptions"},
        {"", standard, "https://cloud.feedly.com/subscriptions"},
        {"https://sandbox.example.com/v3/", "https://sandbox.example.com/v3/",
         "https://sandbox.example.com/subscriptions"},
        {"http://sandbox.example.com/v3/", standard, "https://cloud.feedly.com/subscriptions"},
        {"http://127.0.0.1:8123/v3/", "http://127.0.0.1:8123/v3/", "http://127.0.0.1:8123/subscriptions"},
        {"http://localhost/v3/", "http://localhost/v3/", "http://localhost/subscriptions"},
        {"http://127.0.0.1.example.net/v3/", standard, "https://cloud.feedly.com/subscriptions"},
        {"ftp://127.0.0.1/v3/", standard, "https://cloud.feedly.com/subscriptions"},
        {"no address", standard, "https://cloud.feedly.com/subscriptions"},
    };
    auto& defaults = *platform::UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(none)"));
        if (c.setting)
            defaults.set(*c.setting, ServiceFeedly::kAPIBaseKey);
        else
            defaults.removeObject(ServiceFeedly::kAPIBaseKey);
        EXPECT_EQ(ServiceFeedly::apiBase(), c.base);
        EXPECT_EQ(ServiceFeedly::scope(), c.scope);
    }
    defaults.removeObject(ServiceFeedly::kAPIBaseKey);
}

TEST_F(ServiceFeedlyTest, LoadsTheCredentialByTheKeychainsState) {
    platform::UserDefaults::standard()->set(std::string("S3cret-current"),
                                            ServiceClientKeys::settingsKey(ServiceClientKeys::Key::feedlyClientSecret));
    enum class Stored { credential, nothing, emptyData, undecodable, locked, unavailable };
    struct KeychainCase {
        const char* name;
        Stored stored;
        std::string token;
        bool authenticated;
        std::string loadedToken;
    };
    const KeychainCase cases[] = {
        {"an item", Stored::credential, "T1", true, "T1"},
        {"no item", Stored::nothing, "", false, ""},
        {"an item without data", Stored::emptyData, "", false, ""},
        {"data that is no credential", Stored::undecodable, "", false, ""},
        {"a locked keychain", Stored::locked, "T1", true, ""},
        {"no keychain", Stored::unavailable, "T1", false, ""},
        {"a withdrawn token", Stored::credential, "T1:tarvel", false, "T1:tarvel"},
        {"a token with the mark inside", Stored::credential, "T1:tarvel:2", true, "T1:tarvel:2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keychain->memory = std::make_shared<platform::MemoryKeychain>();
        auto item = accountKeychainItem("Feedly", kAccount);
        switch (c.stored) {
        case Stored::credential:
        case Stored::locked:
        case Stored::unavailable:
            // A stale key and secret in the item: the application's current ones win.
            storeCredential({.consumerKey = "old-key", .consumerSecret = "old-secret", .oauthToken = c.token});
            keychain->memory->setLocked(c.stored == Stored::locked);
            keychain->memory->setAvailable(c.stored != Stored::unavailable);
            break;
        case Stored::nothing:
            break;
        case Stored::emptyData:
            ASSERT_TRUE(item.saveData({}, false));
            break;
        case Stored::undecodable:
            ASSERT_TRUE(item.saveData({'[', '1', ']'}, false));
            break;
        }
        auto feedly = connector();
        EXPECT_EQ(feedly->isAuthenticated(), c.authenticated);
        const auto loaded = feedly->client()->client()->credential();
        EXPECT_EQ(loaded.oauthToken, c.loadedToken);
        EXPECT_EQ(loaded.consumerKey, "cvormb6");
        EXPECT_EQ(loaded.consumerSecret, "S3cret-current");
    }

    // An account without its service row, or none at all, is signed out whatever the keychain holds.
    keychain->memory = std::make_shared<platform::MemoryKeychain>();
    test::writeAndWait([](platform::Database& database) {
        auto user = std::make_shared<User>();
        user->setId("Feedly/orphan");
        user->setExtId("orphan");
        (void)database.add(user);
    });
    ASSERT_TRUE(accountKeychainItem("Feedly", "orphan").saveData(storedCredentialData({.oauthToken = "T"}), false));
    EXPECT_FALSE(connector("Feedly/orphan")->isAuthenticated());
}

TEST_F(ServiceFeedlyTest, IsTheRegisteredConnectorOfFeedlyAccounts) {
    ServiceFeedly::registerClass();
    auto user = Store::realm()->object<User>("Feedly/" + kAccount);
    ASSERT_NE(user, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ServiceFeedly>(userConnector(*user)), nullptr);
}

TEST_F(ServiceFeedlyTest, AQueryRequestCarriesTheTokenAndTheClientIdentity) {
    auto feedly = signedIn();
    AwaitedAnswers awaited;
    feedly->request("GET", "profile", Read::Parameters{{"ct", "mine"}, {"cv", "0"}, {"locale", "en"}}, std::nullopt,
                    awaited.completion());
    auto answer = awaited.wait();
    ASSERT_TRUE(answer);
    ASSERT_TRUE(*answer) << (*answer).error().detail;
    auto profile = services::decodeBody((*answer)->data, &ServiceFeedly::Profile::from_json);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->id, kAccount);

    const auto sent = server.requests("profile");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer A1");
    EXPECT_EQ(sent[0].parameter("ct"), "tarvel.macos");
    EXPECT_EQ(sent[0].parameter("cv"), std::string(appVersion()));
    EXPECT_EQ(sent[0].parameter("locale"), "en");

    AwaitedAnswers bare;
    feedly->request("GET", "tags", std::nullopt, std::nullopt, bare.completion());
    auto tags = ServiceFeedly::decodeList<ServiceFeedly::Tag>(*bare.wait());
    ASSERT_TRUE(tags) << tags.error().detail;
    EXPECT_EQ(tags->size(), 4u);
    EXPECT_EQ(server.requests("tags").at(0).parameter("ct"), "tarvel.macos") << "also without parameters";
}

TEST_F(ServiceFeedlyTest, AJSONRequestCarriesItsBodyAndNoClientIdentity) {
    auto feedly = signedIn();
    AwaitedAnswers awaited;
    const std::vector<std::string> ids{"gRtwnDeqCDpZ42bXE9Sp7dNhm4R6NsipqFVbXn2XpDA=_13fb9d6f275:2ac9c6:f5718181",
                                       "unknown"};
    feedly->requestJSON(ids, "entries/.mget", "POST", platform::HeaderFields{{"Content-Type", "text/plain"}},
                        awaited.completion());
    auto answer = awaited.wait();
    ASSERT_TRUE(answer && *answer);
    auto entries = services::decodeListBody((*answer)->data, &ServiceFeedly::Entry::from_json);
    ASSERT_TRUE(entries) << entries.error().detail;
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().id, ids[0]);

    const auto sent = server.requests("entries/.mget");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(sent[0].body), nlohmann::json(ids));
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer A1");
    EXPECT_EQ(sent[0].target.find('?'), std::string::npos);

    // Text that is no UTF-8 is sent nowhere, and the caller hears at once.
    AwaitedAnswers refused;
    feedly->requestJSON(nlohmann::json::array({std::string("\xff\xfe")}), "markers", "POST", std::nullopt,
                        refused.completion());
    ASSERT_EQ(refused.count(), 1u);
    EXPECT_FALSE(*refused.wait());
    EXPECT_TRUE(server.requests("markers").empty());
}

TEST_F(ServiceFeedlyTest, RefusalsReachTheCallerWithoutTheServersWordsOrTheToken) {
    auto feedly = signedIn();
    server.failPath("profile", 500);
    testing::internal::CaptureStderr();

    AwaitedAnswers failed;
    feedly->request("GET", "profile", std::nullopt, std::nullopt, failed.completion());
    auto answer = failed.wait();
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_EQ((*answer).error().code, 500);
    EXPECT_EQ((*answer).error().message.find("secret-server-detail"), std::string::npos);
    EXPECT_EQ((*answer).error().detail.find("secret-server-detail"), std::string::npos);

    // A 401 that does not name an expired token: the account must sign in again.
    storeCredential({.oauthToken = "unknown-token"});
    auto stranger = connector();
    AwaitedAnswers refused;
    stranger->request("GET", "tags", Read::Parameters{{"secret", "s3"}}, std::nullopt, refused.completion());
    answer = refused.wait();
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_EQ((*answer).error(), unableToSignInError());
    EXPECT_EQ((*answer).error().code, 400);
    EXPECT_EQ(server.refreshGrants(), 0);

    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Feedly: GET profile failed"), std::string::npos) << log;
    for (const auto* secret : {"A1", "unknown-token", "Bearer", "ct=", "s3", "secret-server-detail"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
}

TEST_F(ServiceFeedlyTest, AnExpiredTokenIsRenewedOnceStoredAndTheRequestSentAgain) {
    auto feedly = signedIn();
    server.expireAccessToken();
    const int writesBefore = keychain->writes;

    AwaitedAnswers awaited;
    feedly->request("GET", "subscriptions", std::nullopt, std::nullopt, awaited.completion());
    auto answer = awaited.wait();
    ASSERT_TRUE(answer);
    auto subscriptions = ServiceFeedly::decodeList<ServiceFeedly::Subscription>(*answer);
    ASSERT_TRUE(subscriptions) << subscriptions.error().detail;
    EXPECT_EQ(subscriptions->size(), 3u);
    test::settleRuns();
    EXPECT_EQ(awaited.count(), 1u) << "the refused attempt is not reported";

    EXPECT_EQ(server.refreshGrants(), 1);
    const auto sent = server.requests("subscriptions");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer A2");
    EXPECT_EQ(keychain->writes - writesBefore, 1);
    auto stored = storedItem();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("oauthToken"), "A2");
    EXPECT_EQ(stored->at("oauthRefreshToken"), FeedlyServer::kRefreshToken);
    EXPECT_EQ(stored->at("consumerKey"), "");
    EXPECT_EQ(stored->at("consumerSecret"), "");
    const auto items = keychain->memory->items();
    ASSERT_EQ(items.size(), 1u) << "only the account's own item";
    EXPECT_EQ(items[0].attributes.at("service"), "com.tarvelapp.Feedly");
    EXPECT_EQ(items[0].attributes.at("account"), kAccount);

    // A renewal the token endpoint refuses with 401 asks for a new sign-in, and stores nothing.
    server.expireAccessToken();
    server.refuseRenewals();
    AwaitedAnswers refused;
    feedly->request("GET", "subscriptions", std::nullopt, std::nullopt, refused.completion());
    answer = refused.wait();
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_EQ((*answer).error(), unableToSignInError());
    EXPECT_EQ(storedItem()->at("oauthToken"), "A2");
}

} // namespace
} // namespace tarvel
