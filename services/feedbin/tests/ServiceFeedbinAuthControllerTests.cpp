#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/SignInEnds.h"
#include "services/feedbin/ServiceFeedbin.h"
#include "services/feedbin/ServiceFeedbinAuthController.h"
#include "services/feedbin/testsupport/FeedbinServer.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using test::FeedbinServer;
using FeedbinTexts = std::vector<std::pair<std::string, std::string>>;

// The form as the interface shows it, counting its steps back.
class FeedbinForm final : public ServiceFeedbinAuthController {
public:
    using ServiceFeedbinAuthController::ServiceFeedbinAuthController;
    void navigateBackIfPinned() override { ++backs; }
    int backs = 0;
};

class FeedbinSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedbin::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        test::writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("Feedbin");
            service->setTitle("Feedbin");
            (void)database.add(service);
        });
    }
    void TearDown() override {
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceFeedbin::kAPIBaseKey);
    }

    // A filled-in form for a new account; a value of none leaves its row out.
    std::shared_ptr<FeedbinForm> form(std::optional<std::string> username = FeedbinServer::kUsername,
                                      std::optional<std::string> password = FeedbinServer::kPassword) {
        auto made = std::make_shared<FeedbinForm>(std::nullopt, test::recordingEnds(ends));
        if (username)
            made->setFormValue(ServiceConnectorBaseAuthController::kUsernameKey, *username);
        if (password)
            made->setFormValue(ServiceConnectorBaseAuthController::kPasswordKey, *password);
        return made;
    }
    std::optional<std::string> storedPassword(const std::string& account) {
        auto password = accountKeychainItem("Feedbin", account).readPassword(true);
        return password ? std::optional(*password) : std::nullopt;
    }

    test::TempStore store;
    test::PresenterInstallation installation;
    std::shared_ptr<test::FakeSignInPresenter> presenter = installation.presenter;
    FeedbinServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::vector<test::SignInEnd> ends;
};

TEST_F(FeedbinSignIn, A200CreatesTheAccountWithThePasswordInTheKeychain) {
    auto screen = form();
    screen->signIn();
    ASSERT_TRUE(test::runMainUntil([&] { return !ends.empty(); }));
    const std::string id = std::string("Feedbin/") + FeedbinServer::kUsername;
    ASSERT_TRUE(ends[0].success) << (ends[0].error ? ends[0].error->message : "");
    EXPECT_EQ(ends[0].userId, id);

    auto user = Store::realm()->object<User>(id);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->extId(), FeedbinServer::kUsername);
    EXPECT_EQ(user->username(), FeedbinServer::kUsername);
    EXPECT_EQ(user->title(), "Feedbin");
    EXPECT_EQ(storedPassword(FeedbinServer::kUsername), FeedbinServer::kPassword);
    const auto items = keychain->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].attributes.at("service"), "com.tarvelapp.Feedbin");
    EXPECT_EQ(items[0].attributes.at("account"), FeedbinServer::kUsername);

    const auto sent = server.requests("authentication.json");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].target, "/v2/authentication.json");
    EXPECT_TRUE(presenter->alerts.empty());
}

TEST_F(FeedbinSignIn, AFailedSignInSaysWhyAndKeepsTheFormOpen) {
    struct FeedbinRefusalCase {
        const char* name;
        std::optional<std::string> password;
        int failure; // the status the server answers, 0 for its own judgement
        std::string message;
    };
    const FeedbinRefusalCase cases[] = {
        {"a wrong password", "wrong", 0, "The username or password you entered is incorrect."},
        {"a server error", FeedbinServer::kPassword, 500, "An error occurred while trying to log in."},
        {"a forbidden account", FeedbinServer::kPassword, 403, "An error occurred while trying to log in."},
        {"a missing page", FeedbinServer::kPassword, 404,
         "The requested page was not found on the server. Please verify the URL and try again."},
        {"no password row", std::nullopt, 0, "An error occurred while trying to log in."},
    };
    std::vector<std::shared_ptr<FeedbinForm>> open; // released only at the end, which would cancel them
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presenter->alerts.clear();
        server.clearFailures();
        if (c.failure)
            server.failPath("GET", "authentication.json", c.failure);
        const auto before = server.requests("authentication.json").size();
        auto screen = open.emplace_back(form(FeedbinServer::kUsername, c.password));
        screen->signIn();
        ASSERT_TRUE(test::runMainUntil([&] { return !presenter->alerts.empty(); }));
        EXPECT_EQ(presenter->texts(), (FeedbinTexts{{"Login Failed", c.message}}));
        EXPECT_EQ(screen->backs, 0) << "no silent step back as after a cancel";
        EXPECT_EQ(server.requests("authentication.json").size(), before + (c.password ? 1 : 0));
    }
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(Store::realm()->query<User>().objects().size(), 0u);
    EXPECT_TRUE(keychain->items().empty());
}

TEST_F(FeedbinSignIn, AnAccountAddedBeforeIsNotAddedAgain) {
    test::writeAndWait([](platform::Database& database) {
        auto user = std::make_shared<User>(database.object<Service>("Feedbin"), FeedbinServer::kUsername);
        user->setUsername(FeedbinServer::kUsername);
        user->setTitle("Reading");
        (void)database.add(user);
    });
    auto screen = form(FeedbinServer::kUsername, "another");
    server.server().requireBasicAuth(FeedbinServer::kUsername, "another");
    screen->signIn();
    ASSERT_TRUE(test::runMainUntil([&] { return !ends.empty(); }));
    test::drainMain();
    EXPECT_EQ(presenter->texts(),
              (FeedbinTexts{{"Account Already Exists", "This account has already been added to Tarvel."}}));
    EXPECT_FALSE(ends[0].success);
    EXPECT_EQ(ends[0].error, accountAlreadyAddedError());
    EXPECT_TRUE(keychain->items().empty()) << "the stored account's password is not replaced";
    EXPECT_EQ(Store::realm()->object<User>(std::string("Feedbin/") + FeedbinServer::kUsername)->title(), "Reading");
}

TEST_F(FeedbinSignIn, AFormClosedBeforeTheAnswerCreatesNothing) {
    auto screen = form();
    screen->signIn();
    screen.reset();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].success);
    ASSERT_TRUE(server.server().waitForRequests(1));
    test::settleRuns();
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(Store::realm()->query<User>().objects().size(), 0u);
    EXPECT_TRUE(keychain->items().empty());
}

} // namespace
} // namespace tarvel
