#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/oauth/OAuthCallbacks.h"
#include "platform/oauth/OAuthParameters.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/OAuth2Accounts.h"
#include "services/common/testsupport/SignInEnds.h"
#include "services/feedly/ServiceFeedly.h"
#include "services/feedly/ServiceFeedlyAuthController.h"
#include "services/feedly/testsupport/FeedlyServer.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using test::FeedlyServer;

const std::string kFeedlyAccount = "c805fcbf-3acf-4302-a97e-d82f9d7c897f";

// The screen with a page handler that plays the browser: it follows the authorisation page to its redirect and
// hands that to the callbacks, as the URL router does, after `tamper` had its way with it.
class FollowingFeedlyPage final : public ServiceFeedlyAuthController {
public:
    using ServiceFeedlyAuthController::ServiceFeedlyAuthController;

    void openAuthorizationPage(const platform::URL& url) override {
        pages.push_back(url.absoluteString());
        auto redirect = FeedlyServer::followAuthorizationPage(url.absoluteString());
        if (!redirect)
            return;
        if (tamper)
            *redirect = tamper(*redirect);
        redirects.push_back(*redirect);
        if (deliver)
            platform::MainQueue::async([redirect = *redirect] { platform::OAuthCallbacks::handle(redirect); });
    }
    void navigateBackIfPinned() override { ++backs; }

    static inline std::function<std::string(std::string)> tamper;
    static inline bool deliver = true;
    std::vector<std::string> pages;
    std::vector<std::string> redirects;
    int backs = 0;
};

class FeedlySignIn : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedly::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        test::writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("Feedly");
            service->setTitle("Feedly");
            (void)database.add(service);
        });
        FollowingFeedlyPage::tamper = nullptr;
        FollowingFeedlyPage::deliver = true;
    }
    void TearDown() override {
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceFeedly::kAPIBaseKey);
    }

    std::shared_ptr<FollowingFeedlyPage> signIn(std::optional<std::string> userid = std::nullopt) {
        return ServiceConnectorOAuthControllerBase::create<FollowingFeedlyPage>(std::move(userid),
                                                                                test::recordingEnds(ends));
    }
    bool waitForEnd(std::size_t count = 1) {
        return test::runMainUntil([&] { return ends.size() >= count; });
    }
    std::optional<nlohmann::json> storedItem(const std::string& account) {
        return test::storedItemJSON("Feedly", account);
    }
    std::size_t accountCount() { return Store::realm()->query<User>().objects().size(); }

    test::TempStore store;
    test::PresenterInstallation installation;
    FeedlyServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::vector<test::SignInEnd> ends;
};

TEST_F(FeedlySignIn, CreatesTheAccountFromTheTokenAnswer) {
    auto page = signIn();
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(ends[0].success) << (ends[0].error ? ends[0].error->detail : "");
    EXPECT_EQ(ends[0].userId, "Feedly/" + kFeedlyAccount);

    // The page asked for the code with the service's identity, the redirect and a fresh state.
    ASSERT_EQ(page->pages.size(), 1u);
    const auto& asked = page->pages[0];
    const auto query = platform::oauthParsedForm(asked.substr(asked.find('?') + 1));
    EXPECT_EQ(asked.substr(0, asked.find('?')), server.apiBase() + "auth/auth");
    EXPECT_EQ(*platform::oauthParameter(query, "client_id"), "cvormb6");
    EXPECT_EQ(*platform::oauthParameter(query, "redirect_uri"), "tkit4://oauth/feedly");
    EXPECT_EQ(*platform::oauthParameter(query, "response_type"), "code");
    EXPECT_EQ(*platform::oauthParameter(query, "scope"), ServiceFeedly::scope());
    EXPECT_GE(platform::oauthParameter(query, "state")->size(), 16u);

    auto user = Store::realm()->object<User>("Feedly/" + kFeedlyAccount);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->extId(), kFeedlyAccount);
    EXPECT_EQ(user->username(), kFeedlyAccount);
    EXPECT_EQ(user->title(), "Feedly");
    auto stored = storedItem(kFeedlyAccount);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("oauthToken"), FeedlyServer::kFirstToken);
    EXPECT_EQ(stored->at("oauthRefreshToken"), FeedlyServer::kRefreshToken);
    EXPECT_EQ(stored->at("consumerSecret"), "");
    EXPECT_TRUE(server.requests("profile").empty()) << "the sign-in asks for no profile";

    // A second attempt gets a state of its own.
    auto again = signIn();
    ASSERT_TRUE(waitForEnd(2));
    EXPECT_NE(again->pages[0], page->pages[0]);
}

TEST_F(FeedlySignIn, AWrongStateANumericIdOrAClosedScreenCreateNothing) {
    FollowingFeedlyPage::tamper = [](std::string redirect) {
        return redirect.substr(0, redirect.find("&state=")) + "&state=guessed";
    };
    auto refused = signIn();
    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(ends[0].success);
    EXPECT_EQ(refused->backs, 1);
    EXPECT_TRUE(server.requests("auth/token").empty()) << "the code of a foreign answer is never exchanged";

    FollowingFeedlyPage::tamper = nullptr;
    server.setAccountId(12345);
    auto numeric = signIn();
    ASSERT_TRUE(waitForEnd(2));
    EXPECT_FALSE(ends[1].success);
    EXPECT_EQ(ends[1].error, std::nullopt);
    EXPECT_EQ(numeric->backs, 1);

    server.setAccountId(kFeedlyAccount);
    FollowingFeedlyPage::deliver = false;
    auto closed = signIn();
    ASSERT_EQ(closed->redirects.size(), 1u);
    const auto answer = closed->redirects[0];
    closed.reset();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_FALSE(ends[2].success);
    EXPECT_FALSE(platform::OAuthCallbacks::handle(answer)) << "nobody waits for it any more";
    test::settleRuns();

    EXPECT_EQ(accountCount(), 0u);
    EXPECT_TRUE(keychain->items().empty());
}

TEST_F(FeedlySignIn, SigningInAgainKeepsTheTitleAndReplacesTheCredential) {
    auto first = signIn();
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(ends[0].success);
    test::writeAndWait([](platform::Database& database) {
        database.object<User>("Feedly/" + kFeedlyAccount)->setTitle("Reading at work");
    });

    server.expireAccessToken();
    auto again = signIn("Feedly/" + kFeedlyAccount);
    ASSERT_TRUE(waitForEnd(2));
    ASSERT_TRUE(ends[1].success);
    auto user = Store::realm()->object<User>("Feedly/" + kFeedlyAccount);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->title(), "Reading at work");
    EXPECT_EQ(storedItem(kFeedlyAccount)->at("oauthToken"), "A2");
    EXPECT_EQ(keychain->items().size(), 1u);
    EXPECT_EQ(accountCount(), 1u);
}

} // namespace
} // namespace tarvel
