#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/SignInEnds.h"
#include "services/feedwrangler/ServiceFeedWrangler.h"
#include "services/feedwrangler/ServiceFeedWranglerAuthController.h"
#include "services/feedwrangler/testsupport/FeedWranglerServer.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using test::FeedWranglerServer;
using Texts = std::vector<std::pair<std::string, std::string>>;

class WranglerForm final : public ServiceFeedWranglerAuthController {
public:
    using ServiceFeedWranglerAuthController::ServiceFeedWranglerAuthController;
    void navigateBackIfPinned() override { ++backs; }
    int backs = 0;
};

class FeedWranglerSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedWrangler::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        test::writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("FeedWrangler");
            service->setTitle("Feed Wrangler");
            (void)database.add(service);
        });
    }
    void TearDown() override {
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceFeedWrangler::kAPIBaseKey);
    }

    std::shared_ptr<WranglerForm> form(std::optional<std::string> email, std::optional<std::string> password) {
        auto made = std::make_shared<WranglerForm>(std::nullopt, test::recordingEnds(ends));
        if (email)
            made->setFormValue(ServiceConnectorBaseAuthController::kUsernameKey, *email);
        if (password)
            made->setFormValue(ServiceConnectorBaseAuthController::kPasswordKey, *password);
        return made;
    }

    test::TempStore store;
    test::PresenterInstallation installation;
    std::shared_ptr<test::FakeSignInPresenter> presenter = installation.presenter;
    FeedWranglerServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::vector<test::SignInEnd> ends;
};

TEST_F(FeedWranglerSignIn, ATokenCreatesTheAccountWithTheTokenAsItsKeychainPassword) {
    EXPECT_EQ(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::feedWranglerClientKey),
              "service-keys.feedwrangler.client-key");
    auto screen = form(FeedWranglerServer::kEmail, FeedWranglerServer::kPassword);
    screen->signIn();
    ASSERT_TRUE(test::runMainUntil([&] { return !ends.empty(); }));
    const std::string id = std::string("FeedWrangler/") + FeedWranglerServer::kEmail;
    ASSERT_TRUE(ends[0].success) << (ends[0].error ? ends[0].error->message : "");
    EXPECT_EQ(ends[0].userId, id);
    auto user = Store::realm()->object<User>(id);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->extId(), FeedWranglerServer::kEmail);
    EXPECT_EQ(user->username(), FeedWranglerServer::kEmail);
    EXPECT_EQ(user->title(), "Feed Wrangler");

    const auto items = keychain->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].attributes.at("service"), "com.tarvelapp.FeedWrangler");
    EXPECT_EQ(items[0].attributes.at("account"), FeedWranglerServer::kEmail);
    auto stored = accountKeychainItem("FeedWrangler", FeedWranglerServer::kEmail).readPassword(true);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, FeedWranglerServer::kToken) << "the token, never the password";

    const auto sent = server.requests("users/authorize");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/api/v2/users/authorize");
    EXPECT_EQ(sent[0].body, "client_key=b91c0e57a4d3f8260e1b7c94a5d20f3e&email=reader%40example.com&"
                            "password=pa%26ss%20word");
    EXPECT_TRUE(presenter->alerts.empty());
}

TEST_F(FeedWranglerSignIn, AFailedSignInSaysWhyAndStoresNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> password;
        std::optional<test::FakeServer::Response> answer; // none: the server's own judgement
        std::string message;
    };
    const Case cases[] = {
        {"a wrong password", "wrong", std::nullopt, "The username or password you entered is incorrect."},
        {"a 200 that is no JSON", FeedWranglerServer::kPassword, test::FakeServer::Response{.body = "<html>"},
         "The username or password you entered is incorrect."},
        {"a server error", FeedWranglerServer::kPassword,
         test::FakeServer::Response{.status = 500, .body = R"({"access_token": null})"},
         "An error occurred while trying to log in."},
        {"a 502 that is no JSON", FeedWranglerServer::kPassword,
         test::FakeServer::Response{.status = 502, .body = "<html>"}, "The server's answer could not be read."},
        {"no password row", std::nullopt, std::nullopt, "An error occurred while trying to log in."},
    };
    std::vector<std::shared_ptr<WranglerForm>> open;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->alerts.clear();
        if (c.answer)
            server.answerPath("POST", "users/authorize", *c.answer);
        const auto before = server.requests("users/authorize").size();
        auto screen = open.emplace_back(form(FeedWranglerServer::kEmail, c.password));
        screen->signIn();
        ASSERT_TRUE(test::runMainUntil([&] { return !presenter->alerts.empty(); }));
        EXPECT_EQ(presenter->texts(), (Texts{{"Login Failed", c.message}}));
        EXPECT_EQ(server.requests("users/authorize").size(), before + (c.password ? 1 : 0));
        EXPECT_FALSE(screen->loginData() && screen->loginData()->access_token);
    }
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(Store::realm()->query<User>().objects().size(), 0u);
    EXPECT_TRUE(keychain->items().empty());
}

} // namespace
} // namespace tarvel
