#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/oauth/OAuthCallbacks.h"
#include "platform/webkit/FakePage.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "services/feedly/ServiceFeedly.h"
#include "services/feedly/testsupport/FeedlyServer.h"
#include "services/screens/OAuthSignInScreen.h"
#include "setup/tests/AccountSetupTestSupport.h"

namespace tarvel::setup::test {
namespace {

using tarvel::test::FeedlyServer;

class OAuthSignInScreenTest : public AccountSetupTest {
protected:
    void SetUp() override {
        AccountSetupTest::SetUp();
        platform::UserDefaults::standard()->set(feedly.apiBase(), ServiceFeedly::kAPIBaseKey);
        ServiceFeedly::registerClass();
        services::registerOAuthSignInScreens();
        // The page's decisions are what is under test, not WebKit's fetching: a fake page stands in.
        services::OAuthSignInScreen::setPageMaker([this](bool isPrivate) {
            madePrivate = isPrivate;
            fake = std::make_shared<platform::FakePage>();
            return fake;
        });
    }
    void TearDown() override {
        services::OAuthSignInScreen::setPageMaker(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceFeedly::kAPIBaseKey);
        AccountSetupTest::TearDown();
    }
    // The page column the "Feedly" row pushed, once its page loads the authorisation address.
    std::shared_ptr<services::OAuthPageController> openFeedly() {
        show();
        pick("Feedly");
        if (!runMainUntil([&] { return navigation->viewControllers().size() >= 2 && fake; }))
            return nullptr;
        frames(60);
        return std::dynamic_pointer_cast<services::OAuthPageController>(navigation->viewControllers().back());
    }
    platform::PolicyDecision navigate(const std::string& uri) {
        return fake->onNavigationPolicy(
            platform::NavigationAction{.uri = uri, .type = platform::NavigationAction::Type::other});
    }

    FeedlyServer feedly;
    std::shared_ptr<platform::FakePage> fake;
    bool madePrivate = false;
};

TEST_F(OAuthSignInScreenTest, TheFeedlyRowsPageCatchesTheRedirectAndCreatesTheAccount) {
    std::vector<std::string> routed;
    web::setAppURLRouter([&](const std::string& url) { routed.push_back(url); });
    auto page = openFeedly();
    ASSERT_TRUE(page);
    EXPECT_TRUE(madePrivate);
    EXPECT_TRUE(fake->uri().starts_with(feedly.apiBase() + "auth/auth?")) << fake->uri();
    const auto redirect = FeedlyServer::followAuthorizationPage(fake->uri());
    ASSERT_TRUE(redirect);
    const auto pageColumn = navigation->viewControllers().back();

    EXPECT_EQ(navigate(*redirect), platform::PolicyDecision::ignore) << "caught, never loaded";
    auto settings = runMainUntil([&] { return navigation->viewControllers().back() != pageColumn; });
    ASSERT_TRUE(settings);
    frames(60);
    auto account = std::dynamic_pointer_cast<accounts::UserSettingsViewController>(
        AccountSetupFormColumn::formOf(navigation->viewControllers().back()));
    ASSERT_TRUE(account);
    EXPECT_TRUE(account->userid().starts_with("Feedly/"));
    EXPECT_TRUE(Store::realm()->object<User>(account->userid()));
    EXPECT_EQ(keychain->items().size(), 1u);
    EXPECT_TRUE(routed.empty()) << "the callback never reached the application's routing";
    account->isNew = false;

    // A second copy of the answer, as another program could open it through the URL routing, finds no flow waiting.
    EXPECT_FALSE(platform::OAuthCallbacks::handle(*redirect));
    EXPECT_EQ(Store::realm()->query<User>().count(), 1u);
    web::setAppURLRouter({});
}

TEST_F(OAuthSignInScreenTest, AForgedAnswerAndEscapeLeaveNoAccount) {
    auto page = openFeedly();
    ASSERT_TRUE(page);
    auto redirect = FeedlyServer::followAuthorizationPage(fake->uri());
    ASSERT_TRUE(redirect);
    const auto state = redirect->find("state=");
    ASSERT_NE(state, std::string::npos);
    const auto forged = redirect->substr(0, state) + "state=forged";
    EXPECT_EQ(navigate(forged), platform::PolicyDecision::ignore);
    EXPECT_TRUE(page->cancelOperation(nullptr)); // Esc
    tarvel::test::drainMainQueue();
    EXPECT_EQ(navigate(*redirect), platform::PolicyDecision::ignore);
    tarvel::test::drainMainQueue();
    EXPECT_EQ(Store::realm()->query<User>().count(), 0u);
    EXPECT_TRUE(feedly.requests("auth/token").empty()) << "no code was exchanged";
}

} // namespace
} // namespace tarvel::setup::test
