#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/keychain/MemoryKeychain.h"
#include "platform/oauth/OAuthCallbacks.h"
#include "platform/oauth/OAuthParameters.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Service.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorOAuth.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using platform::OAuthCredential;
using test::FakeServer;

constexpr const char* kRedirect = "tkit4://oauth/cloud";

struct OAuthHandlerCall {
    bool success;
    std::optional<std::string> userId;
    std::optional<Error> error;
    bool operator==(const OAuthHandlerCall&) const = default;
};

// The OAuth 2 client of the service "Cloud", against the test's local server.
std::string s_serverBase;
std::shared_ptr<platform::OAuth2> makeCloudOAuth() {
    return platform::OAuth2::create({.clientID = "cvormb6",
                                     .clientSecret = "s3cret",
                                     .authorizeURL = s_serverBase + "/auth/auth",
                                     .accessTokenURL = s_serverBase + "/auth/token"});
}

// The service's sign-in page: the code flow, and the account's id from the token answer's "id".
class CloudPage final : public ServiceConnectorOAuthController {
public:
    using ServiceConnectorOAuthController::ServiceConnectorOAuthController;
    std::shared_ptr<Service> service() const override { return serviceRow("Cloud"); }
    void openAuthorizationPage(const platform::URL& url) override { pages.push_back(url.absoluteString()); }

    std::vector<std::string> pages;
    int backs = 0;

    std::string state() const {
        const auto& page = pages.back();
        const auto pairs = platform::oauthParsedForm(page.substr(page.find('?') + 1));
        const auto* value = platform::oauthParameter(pairs, "state");
        return value ? *value : std::string();
    }

protected:
    void authorize() override {
        auto client = makeCloudOAuth();
        client->setURLHandler(makeURLHandler());
        setClient(client);
        client->authorize(kRedirect, "cloud", {}, {}, [weak = weak_from_this()](auto outcome) {
            auto self = std::static_pointer_cast<CloudPage>(weak.lock());
            if (!self)
                return;
            if (outcome)
                self->authorizationDidFinish(true, std::nullopt, outcome->credential, outcome->response,
                                             outcome->parameters);
            else
                self->authorizationDidFinish(false, outcome.error().error(), std::nullopt, std::nullopt, {});
        });
    }
    void fillAccountData() override {
        auto id = parameters().find("id");
        if (id == parameters().end() || !id->is_string())
            return;
        userData().extId = userData().username = keychainData().username = id->get<std::string>();
    }
    void navigateBackIfPinned() override { ++backs; }
};

// The service's connector; its requests write a renewed token back.
class CloudConnector final : public ServiceConnectorOAuth {
public:
    explicit CloudConnector(const User& user) : ServiceConnectorOAuth(user, makeCloudOAuth()) {}

    void fetch(std::function<void(platform::OAuthResult<platform::OAuthClient::Response>)> completion) {
        client()->startAuthorizedRequest(
            {.url = s_serverBase + "/api/me"}, {},
            [weak = weak_from_this()](const OAuthCredential& renewed) {
                if (auto self = std::static_pointer_cast<CloudConnector>(weak.lock()))
                    self->storeCredential(renewed);
            },
            std::move(completion));
    }
};

class OAuthSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        s_serverBase = server.url("");
        CoreKeychain::setBackend(keychain);
        test::writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("Cloud");
            service->setTitle("Cloud Reader");
            (void)database.add(service);
        });
        ServiceConnector::registerClass(
            "Tarvel.ServiceCloud", [](const User& user) { return ServiceConnector::create<CloudConnector>(user); });
        server.handle("POST", "/auth/token", [](const FakeServer::Request& request) {
            if (request.parameter("grant_type") == "authorization_code" && request.parameter("code") == "C1")
                return FakeServer::Response{
                    .body = R"({"access_token":"A1","refresh_token":"R1","expires_in":3600,"id":"user-1"})",
                    .contentType = "application/json"};
            if (request.parameter("grant_type") == "refresh_token" && request.parameter("refresh_token") == "R1")
                return FakeServer::Response{.body = R"({"access_token":"A2","expires_in":3600})",
                                            .contentType = "application/json"};
            return FakeServer::Response{.status = 400, .body = R"({"error":"invalid_grant"})"};
        });
        server.handle("GET", "/api/me", [](const FakeServer::Request& request) {
            if (request.header("Authorization") == "Bearer A2")
                return FakeServer::Response{.body = "me"};
            FakeServer::Response refused{.status = 401};
            refused.headers.emplace_back("WWW-Authenticate", R"(Bearer error="invalid_token")");
            return refused;
        });
    }
    void TearDown() override {
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
    }

    ServiceConnectorSignInCompletion handler() {
        return [this](bool success, std::optional<std::string> id, std::optional<Error> error) {
            calls.push_back({success, std::move(id), std::move(error)});
            return true;
        };
    }
    std::optional<nlohmann::json> storedItem(const std::string& account, bool synchronizable = false) {
        auto data = accountKeychainItem("Cloud", account).readData(synchronizable);
        if (!data)
            return std::nullopt;
        return nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    }
    static std::vector<std::string> keysOf(const nlohmann::json& object) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : object.items())
            keys.push_back(key);
        return keys;
    }

    test::TempStore store;
    test::PresenterInstallation installation;
    std::shared_ptr<test::FakeSignInPresenter> presenter = installation.presenter;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    FakeServer server;
    std::vector<OAuthHandlerCall> calls;
};

TEST_F(OAuthSignIn, CodeFlowCreatesTheAccountAndARenewedTokenIsStored) {
    // An answer with another state is refused and creates nothing.
    auto refused = ServiceConnectorOAuthControllerBase::create<CloudPage>(std::nullopt, handler());
    ASSERT_EQ(refused->pages.size(), 1u);
    EXPECT_EQ(refused->state().size(), 32u);
    ASSERT_TRUE(platform::OAuthCallbacks::handle(std::string(kRedirect) + "?code=C1&state=guessed"));
    ASSERT_TRUE(test::runMainUntil([&] { return calls.size() == 1; }));
    EXPECT_FALSE(calls[0].success);
    EXPECT_EQ(refused->backs, 1);
    EXPECT_EQ(storedItem("user-1"), std::nullopt);

    auto page = ServiceConnectorOAuthControllerBase::create<CloudPage>(std::nullopt, handler());
    const auto answer = std::string(kRedirect) + "?code=C1&state=" + page->state();
    ASSERT_TRUE(platform::OAuthCallbacks::handle(answer));
    ASSERT_TRUE(test::runMainUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls[1], (OAuthHandlerCall{true, "Cloud/user-1", std::nullopt}));
    EXPECT_FALSE(platform::OAuthCallbacks::handle(answer)) << "an answer is taken once";
    auto user = Store::realm()->object<User>("Cloud/user-1");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->title(), "Cloud Reader");

    // Device only, without the application's key and secret, in exactly the stored keys.
    auto stored = storedItem("user-1");
    ASSERT_TRUE(stored && stored->is_object());
    EXPECT_EQ(keysOf(*stored),
              (std::vector<std::string>{"consumerKey", "consumerSecret", "oauthRefreshToken", "oauthToken",
                                        "oauthTokenExpiresAt", "oauthTokenSecret", "oauthVerifier", "version"}));
    EXPECT_EQ(stored->at("consumerKey"), "");
    EXPECT_EQ(stored->at("consumerSecret"), "");
    EXPECT_EQ(stored->at("oauthToken"), "A1");
    EXPECT_EQ(stored->at("version"), 2);
    EXPECT_EQ(storedItem("user-1", true), std::nullopt);

    // The account's connector signs with the stored token and the application's own key and secret.
    auto connector = std::dynamic_pointer_cast<CloudConnector>(userConnector(*user));
    ASSERT_NE(connector, nullptr);
    EXPECT_TRUE(connector->isAuthenticated());
    const auto loaded = connector->client()->client()->credential();
    EXPECT_EQ(loaded.oauthToken, "A1");
    EXPECT_EQ(loaded.consumerKey, "cvormb6");
    EXPECT_EQ(loaded.consumerSecret, "s3cret");

    // A refused token is renewed, and the renewal written back in the same form.
    std::optional<platform::OAuthResult<platform::OAuthClient::Response>> fetched;
    connector->fetch([&](auto result) { fetched = std::move(result); });
    ASSERT_TRUE(test::runMainUntil([&] { return fetched.has_value(); }));
    ASSERT_TRUE(*fetched) << fetched->error().detail;
    EXPECT_EQ((*fetched)->data, "me");
    stored = storedItem("user-1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("oauthToken"), "A2");
    EXPECT_EQ(stored->at("oauthRefreshToken"), "R1");
    EXPECT_EQ(stored->at("consumerSecret"), "");
}

TEST_F(OAuthSignIn, TheStoredFormHasAnExpiryAndASignatureMethodOnlyWhereTheyApply) {
    struct Case {
        const char* name;
        OAuthCredential credential;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> common{"consumerKey", "consumerSecret",   "oauthRefreshToken",
                                          "oauthToken",  "oauthTokenSecret", "oauthVerifier",
                                          "version"};
    auto with = [&](std::string key) {
        auto keys = common;
        keys.push_back(std::move(key));
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    const Case cases[] = {
        {"OAuth 2 without expiry", {.consumerKey = "k", .consumerSecret = "s", .oauthToken = "T"}, common},
        {"OAuth 1.0a",
         {.consumerKey = "k",
          .consumerSecret = "s",
          .oauthToken = "T",
          .oauthTokenSecret = "TS",
          .version = OAuthCredential::Version::oauth1,
          .signatureMethod = platform::OAuthSignatureMethod::plaintext},
         with("signatureMethodRawValue")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = std::make_shared<CloudPage>(std::nullopt, nullptr);
        page->keychainData().username = "someone";
        page->keychainData().credential = std::make_shared<OAuthCredential>(c.credential);
        ASSERT_TRUE(page->saveCredentials());
        EXPECT_EQ(page->keychainData().credential->consumerSecret, "s") << "the credential in use keeps its secret";
        auto stored = storedItem("someone");
        ASSERT_TRUE(stored);
        EXPECT_EQ(keysOf(*stored), c.keys);
        EXPECT_EQ(stored->at("consumerKey"), "");
        EXPECT_EQ(stored->at("consumerSecret"), "");
        if (c.credential.version == OAuthCredential::Version::oauth1) {
            EXPECT_EQ(stored->at("version"), 1);
            EXPECT_EQ(stored->at("signatureMethodRawValue"), "PLAINTEXT");
        }
    }
}

TEST_F(OAuthSignIn, TheConnectorSignsInFromWhatTheKeychainHolds) {
    test::addAccount("Cloud", "user-2");
    auto connector = [] {
        return ServiceConnector::create<CloudConnector>(*Store::realm()->object<User>("Cloud/user-2"));
    };
    EXPECT_FALSE(connector()->isAuthenticated()) << "no item";
    ASSERT_TRUE(accountKeychainItem("Cloud", "user-2").saveData({'{', '}'}, false));
    EXPECT_FALSE(connector()->isAuthenticated()) << "an item that does not decode";
    keychain->setLocked(true);
    auto locked = connector();
    EXPECT_TRUE(locked->isAuthenticated()) << "a locked keychain is no reason to sign out";
    EXPECT_EQ(locked->client()->client()->credential().oauthToken, "");
}

TEST_F(OAuthSignIn, AnExistingAccountOrEscapeEndsThePageWithoutWriting) {
    test::addAccount("Cloud", "user-1");
    auto page = std::make_shared<CloudPage>(std::nullopt, handler());
    page->authorizationDidFinish(true, std::nullopt, OAuthCredential{.oauthToken = "A9"}, std::nullopt,
                                 nlohmann::json{{"id", "user-1"}});
    test::drainMain();
    EXPECT_EQ(calls, (std::vector<OAuthHandlerCall>{{false, std::nullopt, accountAlreadyAddedError()}}));
    ASSERT_EQ(presenter->alerts.size(), 1u);
    EXPECT_EQ(presenter->alerts[0].alert.message, "Account Already Exists");
    EXPECT_EQ(page->backs, 1);
    EXPECT_EQ(storedItem("user-1"), std::nullopt);

    // A new flexible space every time; the browser's own items are not the page's to answer.
    const auto items = page->navigationBarItemIdentifiers(false);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], "navback.*");
    EXPECT_TRUE(items[1].starts_with("-flexible-space-"));
    EXPECT_NE(items[1], page->navigationBarItemIdentifiers(false)[1]);
    for (const auto* browser : {"back.browser", "forward.browser", "reload.browser"})
        EXPECT_FALSE(page->performActionForItem(browser)) << browser;

    calls.clear();
    auto escaped = std::make_shared<CloudPage>(std::nullopt, handler());
    escaped->cancelOperation();
    escaped.reset();
    EXPECT_EQ(calls, (std::vector<OAuthHandlerCall>{{false, std::nullopt, userCancelledError()}}));
}

TEST_F(OAuthSignIn, WithoutAKeyringTheTokenIsNotKeptAndNoAccountIsAdded) {
    keychain->setAvailable(false);
    auto page = std::make_shared<CloudPage>(std::nullopt, handler());
    page->authorizationDidFinish(true, std::nullopt, OAuthCredential{.oauthToken = "A9"}, std::nullopt,
                                 nlohmann::json{{"id", "user-2"}});
    test::drainMain();
    ASSERT_EQ(presenter->alerts.size(), 1u);
    EXPECT_EQ(presenter->alerts[0].alert.message, "Login Failed");
    EXPECT_TRUE(presenter->alerts[0].alert.info.starts_with("No keyring is running"))
        << presenter->alerts[0].alert.info;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].success);
    EXPECT_EQ(Store::realm()->object<User>("Cloud/user-2"), nullptr);
    EXPECT_EQ(page->backs, 1);
}

} // namespace
} // namespace tarvel
