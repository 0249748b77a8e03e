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
#include "platform/oauth/OAuthParameters.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/OAuth2Accounts.h"
#include "services/common/testsupport/SignInEnds.h"
#include "services/newsblur/ServiceNewsBlur.h"
#include "services/newsblur/ServiceNewsBlurAuthController.h"
#include "services/newsblur/testsupport/NewsBlurServer.h"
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

using test::NewsBlurServer;

// The screen with a page handler that plays the sign-in page's browser: it follows the authorisation page to its
// redirect and, as the page does before loading an address, offers that to the screen, after `tamper` had its way
// with it.
class FollowingNewsBlurPage final : public ServiceNewsBlurAuthController {
public:
    using ServiceNewsBlurAuthController::ServiceNewsBlurAuthController;

    void openAuthorizationPage(const platform::URL& url) override {
        pages.push_back(url.absoluteString());
        auto redirect = NewsBlurServer::followAuthorizationPage(url.absoluteString());
        if (!redirect)
            return;
        if (tamper)
            *redirect = tamper(*redirect);
        redirects.push_back(*redirect);
        if (deliver) {
            auto weak = std::weak_ptr<FollowingNewsBlurPage>(
                std::static_pointer_cast<FollowingNewsBlurPage>(shared_from_this()));
            platform::MainQueue::async([weak, redirect = *redirect] {
                if (auto self = weak.lock())
                    self->taken.push_back(self->takeRedirect(redirect));
            });
        }
    }
    void navigateBackIfPinned() override { ++backs; }

    static inline std::function<std::string(std::string)> tamper;
    static inline bool deliver = true;
    std::vector<std::string> pages;
    std::vector<std::string> redirects;
    std::vector<bool> taken;
    int backs = 0;
};

class NewsBlurSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        auto& defaults = *platform::UserDefaults::standard();
        defaults.set(server.apiBase(), ServiceNewsBlur::kAPIBaseKey);
        defaults.set(std::string("nb-client"),
                     ServiceClientKeys::settingsKey(ServiceClientKeys::Key::newsBlurClientId));
        defaults.set(std::string("nb-secret"),
                     ServiceClientKeys::settingsKey(ServiceClientKeys::Key::newsBlurClientSecret));
        CoreKeychain::setBackend(keychain);
        test::writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("NewsBlur");
            service->setTitle("NewsBlur");
            (void)database.add(service);
        });
        FollowingNewsBlurPage::tamper = nullptr;
        FollowingNewsBlurPage::deliver = true;
    }
    void TearDown() override {
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        auto& defaults = *platform::UserDefaults::standard();
        defaults.removeObject(ServiceNewsBlur::kAPIBaseKey);
        defaults.removeObject(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::newsBlurClientId));
        defaults.removeObject(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::newsBlurClientSecret));
    }

    std::shared_ptr<FollowingNewsBlurPage> signIn(std::optional<std::string> userid = std::nullopt) {
        return ServiceConnectorOAuthControllerBase::create<FollowingNewsBlurPage>(std::move(userid),
                                                                                  test::recordingEnds(ends));
    }
    bool waitForEnd(std::size_t count) {
        return test::runMainUntil([&] { return ends.size() >= count; });
    }
    std::optional<nlohmann::json> storedItem(const std::string& account) {
        return test::storedItemJSON("NewsBlur", account);
    }
    std::size_t accountCount() { return Store::realm()->query<User>().objects().size(); }

    test::TempStore store;
    test::PresenterInstallation installation;
    NewsBlurServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::vector<test::SignInEnd> ends;
};

TEST_F(NewsBlurSignIn, LoadsTheProfileAfterTheTokenAndTakesTheAccountFromIt) {
    auto page = signIn();
    ASSERT_TRUE(waitForEnd(1));
    ASSERT_TRUE(ends[0].success) << (ends[0].error ? ends[0].error->detail : "");
    EXPECT_EQ(ends[0].userId, "NewsBlur/42");

    // The page asked for a code with the application's id, the redirect page, no scope and a fresh state.
    ASSERT_EQ(page->pages.size(), 1u);
    const auto& asked = page->pages[0];
    const auto query = platform::oauthParsedForm(asked.substr(asked.find('?') + 1));
    EXPECT_EQ(asked.substr(0, asked.find('?')), server.apiBase() + "oauth/authorize");
    EXPECT_EQ(*platform::oauthParameter(query, "client_id"), "nb-client");
    EXPECT_EQ(*platform::oauthParameter(query, "redirect_uri"), ServiceNewsBlur::kDefaultRedirectURL);
    EXPECT_EQ(*platform::oauthParameter(query, "response_type"), "code");
    EXPECT_EQ(platform::oauthParameter(query, "scope"), nullptr);
    EXPECT_GE(platform::oauthParameter(query, "state")->size(), 16u);
    EXPECT_EQ(page->taken, std::vector<bool>{true});

    // The code was exchanged first, and the profile asked for with the token it gave.
    std::vector<std::string> paths;
    for (const auto& request : server.requests())
        paths.push_back(request.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/oauth/authorize", "/oauth/token", "/social/load_user_profile"}));
    const auto token = server.requests("oauth/token").at(0);
    EXPECT_EQ(token.parameter("client_secret"), "nb-secret");
    EXPECT_EQ(token.parameter("redirect_uri"), ServiceNewsBlur::kDefaultRedirectURL);
    EXPECT_EQ(server.requests("social/load_user_profile").at(0).header("Authorization"), "Bearer A1");
    EXPECT_TRUE(page->profile());

    auto user = Store::realm()->object<User>("NewsBlur/42");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->extId(), "42");
    EXPECT_EQ(user->username(), "ann");
    EXPECT_EQ(user->title(), "NewsBlur");
    auto stored = storedItem("42");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("oauthToken"), NewsBlurServer::kFirstToken);
    EXPECT_EQ(stored->at("oauthRefreshToken"), NewsBlurServer::kRefreshToken);
    EXPECT_EQ(stored->at("consumerSecret"), "");

    // A second copy of the answer is the redirect page, still not to be loaded, but nobody takes it any more; an
    // address elsewhere is left to the page.
    EXPECT_TRUE(page->takeRedirect(page->redirects[0]));
    EXPECT_FALSE(page->takeRedirect(server.apiBase() + "oauth/authorize?state=x"));
    test::settleRuns();
    EXPECT_EQ(server.requests("oauth/token").size(), 1u);
    EXPECT_EQ(ends.size(), 1u);

    // A profile without a user name still signs in.
    server.setProfile({{"user_id", 7}, {"user_profile", nlohmann::json::object()}});
    auto nameless = signIn();
    ASSERT_TRUE(waitForEnd(2));
    ASSERT_TRUE(ends[1].success);
    auto seven = Store::realm()->object<User>("NewsBlur/7");
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->username(), "");
    EXPECT_NE(nameless->pages[0], page->pages[0]) << "a state of its own";
}

TEST_F(NewsBlurSignIn, AWrongStateABadProfileOrAClosedScreenCreateNothing) {
    FollowingNewsBlurPage::tamper = [](std::string redirect) {
        return redirect.substr(0, redirect.find("&state=")) + "&state=guessed";
    };
    auto refused = signIn();
    ASSERT_TRUE(waitForEnd(1));
    EXPECT_FALSE(ends[0].success);
    EXPECT_EQ(refused->backs, 1);
    EXPECT_TRUE(server.requests("oauth/token").empty()) << "the code of a foreign answer is never exchanged";
    FollowingNewsBlurPage::tamper = nullptr;

    server.setProfile({{"user_id", 42}});
    auto noProfile = signIn();
    ASSERT_TRUE(waitForEnd(2));
    EXPECT_FALSE(ends[1].success);
    EXPECT_EQ(ends[1].error, std::nullopt);
    EXPECT_EQ(noProfile->backs, 1);

    server.setProfile({{"user_id", "42"}, {"user_profile", {{"username", "ann"}}}});
    auto textId = signIn();
    ASSERT_TRUE(waitForEnd(3));
    EXPECT_FALSE(ends[2].success);
    ASSERT_TRUE(ends[2].error);
    EXPECT_EQ(ends[2].error->domain, services::kDecodingErrorDomain);

    server.setProfile(NewsBlurServer::document("profile.json"));
    FollowingNewsBlurPage::deliver = false;
    auto closed = signIn();
    ASSERT_EQ(closed->redirects.size(), 1u);
    const auto answer = closed->redirects[0];
    closed.reset();
    ASSERT_EQ(ends.size(), 4u);
    EXPECT_FALSE(ends[3].success);
    auto stranger = signIn(); // another screen, whose own flow this answer is not
    EXPECT_TRUE(stranger->takeRedirect(answer));
    stranger.reset();
    FollowingNewsBlurPage::deliver = true;

    server.failPath("social/load_user_profile", 500);
    auto failed = signIn();
    ASSERT_TRUE(waitForEnd(6));
    EXPECT_FALSE(ends[5].success);
    ASSERT_TRUE(ends[5].error);
    EXPECT_NE(ends[5].error->domain, "Tarvel");
    EXPECT_EQ(failed->backs, 1);
    test::settleRuns();

    EXPECT_EQ(server.requests("social/load_user_profile").size(), 3u);
    EXPECT_EQ(accountCount(), 0u);
    EXPECT_TRUE(keychain->items().empty());
}

TEST_F(NewsBlurSignIn, SigningInAgainAsAnotherUserShowsWrongAccount) {
    auto first = signIn();
    ASSERT_TRUE(waitForEnd(1));
    ASSERT_TRUE(ends[0].success);
    test::writeAndWait(
        [](platform::Database& database) { database.object<User>("NewsBlur/42")->setTitle("Reading at home"); });

    server.expireAccessToken();
    server.setProfile({{"user_id", 43}, {"user_profile", {{"username", "bob"}}}});
    auto other = signIn("NewsBlur/42");
    ASSERT_TRUE(waitForEnd(2));
    EXPECT_FALSE(ends[1].success);
    EXPECT_EQ(ends[1].error, wrongUserError());
    auto& presenter = *installation.presenter;
    ASSERT_TRUE(test::runMainUntil([&] { return !presenter.alerts.empty(); }));
    EXPECT_EQ(presenter.texts().at(0),
              (std::pair<std::string, std::string>{"Wrong Account", "Please log in as\nann."}));
    EXPECT_EQ(Store::realm()->object<User>("NewsBlur/43"), nullptr);
    EXPECT_EQ(storedItem("42")->at("oauthToken"), "A1") << "the account's credential stays";
    EXPECT_EQ(keychain->items().size(), 1u);

    // The right user signs in again: the new token replaces the old one, and the account keeps its title.
    server.setProfile(NewsBlurServer::document("profile.json"));
    auto again = signIn("NewsBlur/42");
    ASSERT_TRUE(waitForEnd(3));
    ASSERT_TRUE(ends[2].success);
    EXPECT_EQ(Store::realm()->object<User>("NewsBlur/42")->title(), "Reading at home");
    EXPECT_EQ(storedItem("42")->at("oauthToken"), "A2");
    EXPECT_EQ(accountCount(), 1u);
}

} // namespace
} // namespace tarvel
