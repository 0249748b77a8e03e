/*
 * Drives the OAuth sign-in pages of Feedly, NewsBlur and Pocket from the row in the service list
 * to the stored account, with test servers answering and a fake web page in place of a real one.
 * The fixture writes the servers' addresses and the client keys into the user defaults, registers
 * the services and installs a page maker that keeps the newest fake page. A test opens a page,
 * works out the redirect that the page's address leads to, and hands it to the page's navigation
 * policy callback. The outcome shows up later, once the main loop has run, in the navigation
 * stack, the database and the keychain.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/tables/CoreKitViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/URL.h"
#include "platform/oauth/OAuthCallbacks.h"
#include "platform/webkit/FakePage.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "services/feedly/ServiceFeedly.h"
#include "services/feedly/testsupport/FeedlyServer.h"
#include "services/newsblur/ServiceNewsBlur.h"
#include "services/newsblur/testsupport/NewsBlurServer.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "services/readlater/pocket/testsupport/PocketServer.h"
#include "setup/PasswordSignInPresenter.h"
#include "setup/signin/OAuthSignInScreen.h"
#include "setup/tests/AccountSetupTestSupport.h"
#include "sync/ServiceClientKeys.h"

namespace tarvel::setup::test {
namespace {

using tarvel::test::FeedlyServer;
using tarvel::test::NewsBlurServer;

// The "redirect_uri" of Pocket's authorisation page, where the approval lands.
std::optional<std::string> pocketRedirect(const std::string& page) {
    constexpr std::string_view kName = "redirect_uri=";
    // Walks the query one parameter at a time. In "p?a=1&redirect_uri=b%3Ac" the first round looks
    // at 2 to 5 and finds no match, the second starts at 6, takes the 5 characters from 19 on and
    // decodes them to "b:c".
    auto at = page.find('?');
    while (at != std::string::npos) {
        ++at;
        // The last parameter has no '&' after it, so find returns npos; the minimum turns that
        // into the page's length and keeps the subtraction below in range.
        const auto end = std::min(page.find('&', at), page.size());
        // Compared only where a parameter starts, so a name that merely ends in "redirect_uri"
        // does not match. The position is at most the page's size, which compare accepts.
        if (page.compare(at, kName.size(), kName) == 0)
            return platform::percentDecoded(page.substr(at + kName.size(), end - at - kName.size()));
        // Stays on the '&', which the next round steps over; npos ends the loop after the last
        // parameter.
        at = end < page.size() ? end : std::string::npos;
    }
    return std::nullopt;
}

// The servers, the newest fake page and the private flag are members, so gtest's new fixture for
// each test starts with fresh ones. The defaults and the page maker are process-wide and have to
// be undone in TearDown.
class OAuthSignInScreenTest : public AccountSetupTest {
protected:
    static constexpr ServiceClientKeys::Key kNewsBlurKeys[] = {ServiceClientKeys::Key::newsBlurClientId,
                                                               ServiceClientKeys::Key::newsBlurClientSecret};
    void SetUp() override {
        AccountSetupTest::SetUp();
        platform::UserDefaults::standard()->set(feedly.apiBase(), ServiceFeedly::kAPIBaseKey);
        platform::UserDefaults::standard()->set(newsBlur.apiBase(), ServiceNewsBlur::kAPIBaseKey);
        // NewsBlur's row opens only with the program's keys at the service.
        for (const auto key : kNewsBlurKeys)
            platform::UserDefaults::standard()->set(platform::PropertyValue(std::string("registered")),
                                                    ServiceClientKeys::settingsKey(key));
        platform::UserDefaults::standard()->set(pocket.webBase(), services::pocket::ServicePocket::kWebBaseKey);
        // The key is the Pocket server's own constant, so the program and the server agree on it.
        platform::UserDefaults::standard()->set(
            platform::PropertyValue(std::string(tarvel::test::PocketServer::kConsumerKey)),
            ServiceClientKeys::settingsKey(ServiceClientKeys::Key::pocketConsumerKey));
        ServiceFeedly::registerClass();
        ServiceNewsBlur::registerClass();
        services::pocket::ServicePocket::registerClass();
        services::registerOAuthSignInScreens();
        // The page's decisions are what is under test, not WebKit's fetching: a fake page stands in.
        services::OAuthSignInScreen::setPageMaker([this](bool isPrivate) {
            // Runs when a sign-in screen asks for its page. The page is shared: the screen shows
            // it, and the test reads its address and calls its callbacks through the same object.
            madePrivate = isPrivate;
            fake = std::make_shared<platform::FakePage>();
            return fake;
        });
    }
    void TearDown() override {
        // The page maker holds a pointer to this fixture, so it has to go before the fixture does.
        services::OAuthSignInScreen::setPageMaker(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceFeedly::kAPIBaseKey);
        platform::UserDefaults::standard()->removeObject(ServiceNewsBlur::kAPIBaseKey);
        platform::UserDefaults::standard()->removeObject(services::pocket::ServicePocket::kWebBaseKey);
        platform::UserDefaults::standard()->removeObject(
            ServiceClientKeys::settingsKey(ServiceClientKeys::Key::pocketConsumerKey));
        for (const auto key : kNewsBlurKeys)
            platform::UserDefaults::standard()->removeObject(ServiceClientKeys::settingsKey(key));
        AccountSetupTest::TearDown();
    }
    // The page column the service's row pushed, once its page loads the authorisation address.
    std::shared_ptr<services::OAuthPageController> openPage(std::string_view serviceId = "Feedly") {
        // Drops the page of an earlier call. Otherwise the wait below could be met by the old page
        // before the new row has made its own.
        fake.reset();
        show();
        pick(serviceId);
        if (!runMainUntil([&] { return navigation->viewControllers().size() >= 2 && fake; }))
            return nullptr;
        frames(60);
        // Null as well when the top column is something other than an OAuth page, so callers
        // assert the result before they use it.
        return std::dynamic_pointer_cast<services::OAuthPageController>(navigation->viewControllers().back());
    }
    // Asks the page what to do with an address, as a web view does before it loads one: ignore
    // drops the navigation, use lets it go on. Needs openPage first, since there is no fake page
    // until then.
    platform::PolicyDecision navigate(const std::string& uri) {
        return fake->onNavigationPolicy(
            platform::NavigationAction{.uri = uri, .type = platform::NavigationAction::Type::other});
    }

    FeedlyServer feedly;
    NewsBlurServer newsBlur;
    tarvel::test::PocketServer pocket;
    std::shared_ptr<platform::FakePage> fake;
    bool madePrivate = false;
};

// Feedly and Pocket answer on the program's callback scheme, NewsBlur on an https page of the program's site: all are
// caught in the page, which never loads them, and the pending flow makes the account.
TEST_F(OAuthSignInScreenTest, TheServicesPagesCatchTheirRedirectAndCreateTheAccount) {
    // One service's expectations: how the authorisation address begins, how that address is turned
    // into the redirect, and how the redirect begins.
    struct Case {
        std::string serviceId;
        std::string apiBase;
        std::function<std::optional<std::string>(const std::string&)> follow;
        std::string redirectStart;
    };
    const Case cases[] = {
        {"Feedly", feedly.apiBase() + "auth/auth?", FeedlyServer::followAuthorizationPage, "tkit4://oauth/feedly?"},
        {"NewsBlur", newsBlur.apiBase(), NewsBlurServer::followAuthorizationPage,
         std::string(ServiceNewsBlur::kDefaultRedirectURL) + "?"},
        // Pocket's page sends the approving user to the redirect address it was given, as it stands.
        {"Pocket", pocket.webBase() + "auth/authorize?", pocketRedirect,
         std::string(services::pocket::ServicePocket::kCallbackURL)},
    };
    std::vector<std::string> routed;
    // Collects the addresses that reach the application's URL routing; the list must still be
    // empty after the last case.
    web::setAppURLRouter([&](const std::string& url) { routed.push_back(url); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serviceId);
        // Accounts pile up over the cases, so each case compares with the count it started from:
        // 0, 1, then 2.
        const auto accounts = Store::realm()->query<User>().count();
        auto page = openPage(c.serviceId);
        ASSERT_TRUE(page);
        EXPECT_TRUE(madePrivate);
        EXPECT_TRUE(fake->uri().starts_with(c.apiBase)) << fake->uri();
        const auto redirect = c.follow(fake->uri());
        ASSERT_TRUE(redirect);
        EXPECT_TRUE(redirect->starts_with(c.redirectStart)) << *redirect;
        // Remembered so that the wait below can tell when the account's page has taken the sign-in
        // page's place.
        const auto pageColumn = navigation->viewControllers().back();

        // Puts an "X" before the query, so ".../feedly?code=1" becomes ".../feedlyX?code=1". A
        // redirect without a query gets it at its end, as the minimum yields the full length.
        const auto question = std::min(redirect->find('?'), redirect->size());
        // Tried before the real redirect, while the flow is still pending. NewsBlur's look-alike
        // is an ordinary https page and may load; the other two are on the callback scheme and are
        // dropped even without a match.
        EXPECT_EQ(navigate(redirect->substr(0, question) + "X" + redirect->substr(question)),
                  c.serviceId == "NewsBlur" ? platform::PolicyDecision::use : platform::PolicyDecision::ignore)
            << "a look-alike of the redirect is no answer";
        EXPECT_EQ(navigate(*redirect), platform::PolicyDecision::ignore) << "caught, never loaded";
        // The policy answer comes at once, but the account is made afterwards, while the main loop
        // runs.
        ASSERT_TRUE(runMainUntil([&] { return navigation->viewControllers().back() != pageColumn; }));
        frames(60);
        auto account = std::dynamic_pointer_cast<accounts::UserSettingsViewController>(
            AccountSetupFormColumn::formOf(navigation->viewControllers().back()));
        ASSERT_TRUE(account);
        EXPECT_TRUE(account->userid().starts_with(c.serviceId + "/")) << account->userid();
        EXPECT_TRUE(Store::realm()->object<User>(account->userid()));
        EXPECT_EQ(Store::realm()->query<User>().count(), accounts + 1);
        // A new account's page starts the first sync, which is no part of this test.
        account->isNew = false;

        // A second copy of the answer, as another program could open it through the URL routing, finds no flow.
        EXPECT_FALSE(platform::OAuthCallbacks::handle(*redirect));
        EXPECT_EQ(Store::realm()->query<User>().count(), accounts + 1);
        window->setContentViewController(nullptr);
    }
    // One keychain item for each of the three services signed in to.
    EXPECT_EQ(keychain->items().size(), 3u);
    EXPECT_TRUE(routed.empty()) << "no callback reached the application's routing";
    web::setAppURLRouter({});
}

// Two answers that must come to nothing: one with the wrong state while the flow is pending, and
// the genuine one after the flow was cancelled.
TEST_F(OAuthSignInScreenTest, AForgedAnswerAndEscapeLeaveNoAccount) {
    auto page = openPage();
    ASSERT_TRUE(page);
    auto redirect = FeedlyServer::followAuthorizationPage(fake->uri());
    ASSERT_TRUE(redirect);
    const auto state = redirect->find("state=");
    ASSERT_NE(state, std::string::npos);
    // Everything from "state=" on is replaced: "?code=1&state=abc" becomes "?code=1&state=forged".
    const auto forged = redirect->substr(0, state) + "state=forged";
    // The decision is the same as for a genuine answer, so it does not show the refusal; the
    // missing account and token request at the end do.
    EXPECT_EQ(navigate(forged), platform::PolicyDecision::ignore);
    EXPECT_TRUE(page->cancelOperation(nullptr)); // Esc
    // Lets work queued by the answer run, so that an exchange started by mistake would show in the
    // checks below.
    tarvel::test::drainMainQueue();
    EXPECT_EQ(navigate(*redirect), platform::PolicyDecision::ignore);
    tarvel::test::drainMainQueue();
    EXPECT_EQ(Store::realm()->query<User>().count(), 0u);
    EXPECT_TRUE(feedly.requests("auth/token").empty()) << "no code was exchanged";
}

TEST_F(OAuthSignInScreenTest, SigningInAgainPresentsThePageOverTheHostAndClosesItOnceAccepted) {
    const std::string extId = "c805fcbf-3acf-4302-a97e-d82f9d7c897f"; // the loopback server's account
    // The account has to be stored before the connector is made from it. Its id is the one the
    // server reports, so that the accepted sign-in meets this user and adds no second one.
    Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
        ASSERT_TRUE(database.add(std::make_shared<User>(database.object<Service>("Feedly"), extId)).has_value());
    });
    auto host = std::make_shared<corekit::tables::CoreKitViewController>();
    window = ui::Window::create(ui::Rect(0, 0, 800, 600));
    window->setContentViewController(host);
    auto shown = std::make_shared<PasswordSignInPresenter>([host] { return host; });
    ServiceConnectorSignInPresenter::install(shown); // the fixture's installation uninstalls it

    auto connector = userConnector(*Store::realm()->object<User>("Feedly/" + extId));
    ASSERT_TRUE(connector);
    // No row is picked here: the connector turns to the installed presenter, which puts a
    // navigation column over the host.
    connector->presentAuthController();
    frames(60);
    ASSERT_EQ(host->presentedViewControllers().size(), 1u);
    auto column =
        std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(host->presentedViewControllers().front());
    ASSERT_TRUE(column);
    ASSERT_TRUE(std::dynamic_pointer_cast<services::OAuthPageController>(column->viewControllers().front()));
    ASSERT_TRUE(fake);
    const auto redirect = FeedlyServer::followAuthorizationPage(fake->uri());
    ASSERT_TRUE(redirect);
    EXPECT_EQ(navigate(*redirect), platform::PolicyDecision::ignore);

    ASSERT_TRUE(runMainUntil([&] { return !shown->isPresentingSignIn(); })) << "accepted, the page closes";
    frames(60);
    EXPECT_TRUE(host->presentedViewControllers().empty());
    EXPECT_TRUE(connector->isAuthenticated());
    EXPECT_EQ(keychain->items().size(), 1u);
    EXPECT_EQ(Store::realm()->query<User>().count(), 1u) << "the same account, signed in again";
}

} // namespace
} // namespace tarvel::setup::test
