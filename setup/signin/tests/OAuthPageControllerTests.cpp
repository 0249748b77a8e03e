/*
 * Checks how the page column answers navigations, waits, failures and cancelling, with a fake web
 * page in WebKit's place. Tests play WebKit's part by calling the fake's policy and load-failure
 * handlers directly, then look at the decision returned, the addresses offered to a waiting flow
 * and the alerts recorded. The fixture opens an authorisation page before each test, and `fake`
 * follows the newest page it made. Addresses that reach the application's router collect in
 * `routed`, which is expected to stay empty.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/controls/CoreButton.h"
#include "platform/oauth/OAuthCallbacks.h"
#include "platform/testsupport/MainThread.h"
#include "platform/webkit/FakePage.h"
#include "setup/signin/OAuthPageController.h"
#include "store/testsupport/TempStore.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "web/CoreBrowserPageController.h"

namespace tarvel::services {
namespace {

using platform::NavigationAction;
using platform::PolicyDecision;

constexpr const char* kRedirect = "https://signin.example.org/oauth/done";

class OAuthPageTest : public testing::Test {
protected:
    void SetUp() override {
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        web::setAppURLRouter([this](const std::string& url) { routed.push_back(url); });
        page = std::make_shared<OAuthPageController>(kRedirect);
        // Set before the view is loaded or an address opened, since making the page goes through
        // this function and would otherwise reach for a real web page.
        page->setPageMaker([this](bool isPrivate) {
            madePrivate.push_back(isPrivate);
            fake = std::make_shared<platform::FakePage>();
            return fake;
        });
        page->view()->setFrame(ui::Rect(0, 0, 600, 500));
        page->open("https://signin.example.org/authorize?state=s1");
    }
    void TearDown() override {
        web::setAppURLRouter({});
        corekit::CoreFace::setCurrent(nullptr);
    }
    // A navigation the service's redirect starts, not a click.
    PolicyDecision redirect(std::string uri) {
        return fake->onNavigationPolicy(NavigationAction{.uri = std::move(uri), .type = NavigationAction::Type::other});
    }

    test::TempStore store;
    std::vector<std::string> routed;
    std::vector<bool> madePrivate;
    std::shared_ptr<platform::FakePage> fake;
    std::shared_ptr<OAuthPageController> page;
};

TEST_F(OAuthPageTest, TheAuthorisationPageLoadsInAPrivateSession) {
    ASSERT_TRUE(fake);
    // One entry means a single page was made, and true is the private flag the column passed for
    // it.
    EXPECT_EQ(madePrivate, std::vector<bool>{true});
    EXPECT_EQ(fake->uri(), "https://signin.example.org/authorize?state=s1");
}

// Which navigations the page takes as the service's answer; the rest keep the browser's own policy.
TEST_F(OAuthPageTest, CatchesTheCallbackSchemesAndExactlyTheConfiguredRedirectPage) {
    // Scheme and host match in any letter case but the path exactly, so an upper-case HTTPS is
    // caught and /oauth/Done is not. A query or fragment may follow the path, whereas doneX is
    // another page. The host is compared whole: a longer one that begins with the right name still
    // fails.
    const struct {
        const char* uri;
        bool caught;
        PolicyDecision otherwise; // the browser's decision when not caught
    } cases[] = {
        {"tkit4://oauth/feedly?code=c&state=s1", true, {}},
        {"tarvel5://oauth/feedly?code=c&state=s1", true, {}},
        {"https://signin.example.org/oauth/done?code=c&state=s1", true, {}},
        {"HTTPS://Signin.Example.org/oauth/done#code=c", true, {}},
        {"https://signin.example.org/oauth/done", true, {}},
        {"https://signin.example.org/oauth/doneX?code=c", false, PolicyDecision::use},
        {"https://signin.example.org/oauth/Done?code=c", false, PolicyDecision::use},
        {"https://signin.example.org.evil.net/oauth/done?code=c", false, PolicyDecision::use},
        {"http://signin.example.org/oauth/done?code=c", false, PolicyDecision::use},
        {"https://signin.example.org/authorize?step=2", false, PolicyDecision::use},
        {"tarvel5://import?url=x", false, PolicyDecision::ignore}, // the program's own, never routed from here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        std::vector<std::string> offered;
        // Returning true claims the address. The handle is declared after `offered`, so it is
        // destroyed before the vector its function writes to.
        auto waiting = platform::OAuthCallbacks::wait([&](const std::string& url) {
            offered.push_back(url);
            return true;
        });
        EXPECT_EQ(page->catchesCallback(c.uri), c.caught);
        const auto decision = redirect(c.uri);
        EXPECT_EQ(decision, c.caught ? PolicyDecision::ignore : c.otherwise);
        // A caught address arrives at the flow letter for letter, upper-case scheme included, and
        // an uncaught one is not offered at all.
        EXPECT_EQ(offered, c.caught ? std::vector<std::string>{c.uri} : std::vector<std::string>{});
    }
    EXPECT_TRUE(routed.empty()) << "nothing reaches the application's scheme routing";
}

TEST_F(OAuthPageTest, AnAnswerNoFlowWaitsForIsDroppedAndAFlowTakesOnlyOne) {
    // No flow is waiting yet, but the decision is still ignore: being caught depends on the
    // address, not on whether someone takes it.
    EXPECT_EQ(redirect("tarvel5://oauth/feedly?code=early&state=s1"), PolicyDecision::ignore);
    int taken = 0;
    // The comma expression counts the call and then returns true, which ends this flow's wait; the
    // second answer below finds nobody and the count stays at 1.
    auto waiting = platform::OAuthCallbacks::wait([&](const std::string&) { return ++taken, true; });
    EXPECT_EQ(redirect("tarvel5://oauth/feedly?code=c&state=s1"), PolicyDecision::ignore);
    EXPECT_EQ(redirect("tarvel5://oauth/feedly?code=again&state=s1"), PolicyDecision::ignore);
    EXPECT_EQ(taken, 1);
    EXPECT_TRUE(routed.empty());
}

TEST_F(OAuthPageTest, APlainHttpRedirectIsTrustedOnlyOnThisMachine) {
    // Plain http counts as a redirect page when the host is exactly the loopback address and the
    // port agrees: 8123 matches 8123, while 8124 does not. The last row's host merely starts with
    // the loopback digits, so it is refused.
    const struct {
        const char* redirectPage;
        const char* answer;
        bool caught;
    } cases[] = {
        {"", "http://signin.example.org/oauth/done?code=c", false},
        {"http://signin.example.org/oauth/done", "http://signin.example.org/oauth/done?code=c", false},
        {"http://127.0.0.1:8123/oauth/done", "http://127.0.0.1:8123/oauth/done?code=c", true},
        {"http://127.0.0.1:8123/oauth/done", "http://127.0.0.1:8124/oauth/done?code=c", false},
        {"http://127.0.0.1.example.net/oauth/done", "http://127.0.0.1.example.net/oauth/done?code=c", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.redirectPage) + " " + c.answer);
        OAuthPageController plain(c.redirectPage);
        EXPECT_TRUE(plain.catchesCallback("tkit4://oauth/newsblur?code=c"));
        EXPECT_EQ(plain.catchesCallback(c.answer), c.caught);
    }
}

TEST_F(OAuthPageTest, EscapeCancelsTheSignInOnce) {
    int cancelled = 0;
    page->onCancel = [&] { ++cancelled; };
    EXPECT_TRUE(page->cancelOperation(nullptr));
    // The second Esc is still reported as handled, though the callback has had its one call.
    EXPECT_TRUE(page->cancelOperation(nullptr));
    EXPECT_EQ(cancelled, 1);
}

// While the sign-in waits on the service's server (before its page opens, and from an answer a flow took), the
// column says so with a Cancel that ends the sign-in; while the page is the person's, it shows the page.
TEST_F(OAuthPageTest, WaitingOnTheServerShowsWhatHappensAndACancel) {
    auto waiting = std::make_shared<OAuthPageController>();
    waiting->setServiceTitle("Pocket");
    waiting->setPageMaker([](bool) { return std::make_shared<platform::FakePage>(); });
    waiting->view()->setFrame(ui::Rect(0, 0, 600, 500));
    EXPECT_TRUE(waiting->isWaiting());
    EXPECT_EQ(waiting->waitingText(), "Connecting to Pocket\u2026");
    const auto cancel = waiting->cancelButton();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->accessibilityRole(), ui::AccessibilityRole::button);
    EXPECT_EQ(cancel->accessibilityName(), "Cancel");

    waiting->open("https://signin.example.org/authorize?state=s1");
    EXPECT_FALSE(waiting->isWaiting()) << "the page is the person's";
    auto made = std::dynamic_pointer_cast<platform::FakePage>(waiting->browserPageController()->webView()->page());
    ASSERT_TRUE(made);
    const auto answer = [&](const char* uri) {
        return made->onNavigationPolicy(NavigationAction{.uri = uri, .type = NavigationAction::Type::other});
    };
    EXPECT_EQ(answer("tarvel5://oauth/pocket"), PolicyDecision::ignore);
    EXPECT_FALSE(waiting->isWaiting()) << "an answer no flow took leaves the page as it is";
    auto flow = platform::OAuthCallbacks::wait([](const std::string&) { return true; });
    // The same address now finds a flow that returns true, and that acceptance is what starts the
    // second wait.
    EXPECT_EQ(answer("tarvel5://oauth/pocket"), PolicyDecision::ignore);
    EXPECT_TRUE(waiting->isWaiting());
    EXPECT_EQ(waiting->waitingText(), "Finishing the sign-in with Pocket\u2026");

    int cancelled = 0;
    waiting->onCancel = [&] { ++cancelled; };
    // The button was fetched during the first wait and still ends the sign-in in the second.
    EXPECT_TRUE(cancel->accessibilityPerformPress());
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(waiting->cancelOperation(nullptr)) << "Esc after the Cancel";
    EXPECT_EQ(cancelled, 1) << "the sign-in ends once";
}

// A page that does not load (offline, a proxy that refuses) is an alert in the program's words, once per load, with
// Try Again loading the same page anew and Cancel ending the sign-in; a load stopped on purpose is no failure.
TEST_F(OAuthPageTest, AFailedLoadIsAnAlertWithTryAgain) {
    test::PresenterInstallation installation;
    auto& presenter = *installation.presenter;
    page->setServiceTitle("Reddit");
    int cancelled = 0;
    page->onCancel = [&] { ++cancelled; };
    // Its detail names a proxy, which the alert expected below leaves out in favour of the
    // service's title.
    const Error refused{.domain = "g-io-error-quark",
                        .code = 39,
                        .message = "The page could not be loaded.",
                        .detail = "Could not connect to proxy server 127.0.0.1: Connection refused"};
    // Draining the main queue lets work posted by the handler finish before the alerts are
    // counted. `fake` is read at the call, so after Try Again the failure goes to the new page.
    const auto failLoad = [&](const Error& error) {
        fake->onLoadFailed("https://signin.example.org/authorize?state=s1", error);
        test::drainMain();
    };
    // Refusing a callback navigation also interrupts a load, so alerting on these could disturb a
    // sign-in that is going well.
    failLoad({.domain = "WebKitPolicyError", .code = 102, .detail = "Frame load interrupted"});
    failLoad({.domain = "WebKitNetworkError", .code = 302, .detail = "Load request cancelled"});
    EXPECT_TRUE(presenter.alerts.empty()) << "a navigation stopped on purpose";

    failLoad(refused);
    failLoad(refused);
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_TRUE(fake->showsLoadErrorsItself) << "the alert alone tells it, with no error page of WebKit's behind";
    EXPECT_EQ(presenter.alerts[0].alert,
              (ServiceConnectorAlert{.message = "Couldn't Open the Sign-In Page",
                                     .info = "Couldn't reach Reddit. Check the network connection, then try again.",
                                     .ok = "Try Again",
                                     .cancel = "Cancel"}));
    // Holding the old page keeps its memory in use, so the new page can't share its address and
    // the comparison means something.
    const auto failed = fake;
    presenter.answer(0, true);
    EXPECT_NE(fake, failed) << "Try Again loads a page anew";
    EXPECT_EQ(fake->uri(), "https://signin.example.org/authorize?state=s1");
    EXPECT_EQ(cancelled, 0);

    failLoad(refused);
    ASSERT_EQ(presenter.alerts.size(), 2u) << "the new load's failure is told again";
    // The second argument chooses the button: true above was Try Again, false is Cancel.
    presenter.answer(1, false);
    EXPECT_EQ(cancelled, 1) << "Cancel ends the sign-in";
}

} // namespace
} // namespace tarvel::services
