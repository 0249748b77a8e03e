/*
 * Shows the column in a mapped GTK window with a real WebKit page and a loopback server, and
 * checks what a fake page can't: painted pixels, cookies sent, a refused connection and the
 * column's place in its navigation. Loading and painting finish in their own time, so the tests
 * run the main loop until a condition holds or a limit passes. Animations are brought to rest by
 * hand through `springs`, which must be settled before positions are measured. Teardown unwinds
 * page, card and window in that order.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreFace.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/Presentation.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/oauth/OAuthCallbacks.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "setup/signin/OAuthPageController.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "web/CoreBrowserPageController.h"

namespace tarvel::services {
namespace {

// The same colour as #2a7ae2 in the page's style, 0x2a being 42 of 255 or about 0.165; change one
// and the pixel checks need the other.
const ui::Color kAuthorizeBlue = ui::Color::sRGB(0x2a / 255.0, 0x7a / 255.0, 0xe2 / 255.0);
constexpr const char* kCallback = "tkit4://oauth/example?code=C0DE&state=s1";

// The service's authorisation page as the loopback server shows it: one blue block and the "Allow" link.
const std::string kAuthorizePage = std::string(R"(<!DOCTYPE html><html><head><style>
    html, body { margin: 0; height: 100%; background: #2a7ae2; }
    a { color: white; font: 20px sans-serif; }
</style></head><body><a id="allow" href=")") +
                                   kCallback + R"(">Allow</a></body></html>)";

class ShownPage final : public OAuthPageController {
public:
    using OAuthPageController::OAuthPageController;
    bool isShownInPinnedGroup() const override { return true; }
};

class OAuthPageWindowTest : public testing::Test {
protected:
    // Runs before any fixture is built, which matters because the window is created in a member
    // initialiser, ahead of SetUp.
    static void SetUpTestSuite() { tarvel::test::initGtk(); }
    void SetUp() override {
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        web::setAppURLRouter([this](const std::string& url) { routed.push_back(url); });
        server.respond("GET", "/authorize", {.body = kAuthorizePage, .contentType = "text/html"});
        // Shown as the sign-in presenter shows it: a modal navigation on a card over the main window.
        navigation->setPreferredContentSize({480, 420});
        navigation->setViewControllers({page});
        window->setContentViewController(root);
        root->view()->setFrame(ui::Rect(0, 0, 640, 480));
        auto& host = ui::WindowHost::of(window);
        host.show();
        // A failure here also skips the test body, so no test measures a window that is not on
        // screen.
        ASSERT_TRUE(tarvel::test::runMainUntil([&] { return gtk_widget_get_mapped(host.host().widget()); }));
        corekit::present(*root, navigation, false);
        springs.settle();
    }
    void TearDown() override {
        // The web page goes first, while its window still exists, then the card, then the window's
        // content.
        page->unloadPage();
        corekit::dismissFromPresenter(*navigation);
        window->setContentViewController(nullptr);
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        // Work queued by the closing runs now, while the fixture and the router it may call are
        // still alive.
        tarvel::test::drainMainQueue();
        web::setAppURLRouter({});
        corekit::CoreFace::setCurrent(nullptr);
    }
    // Opens the address in the screen and waits until its page has loaded.
    void openAndWait(ShownPage& screen, const std::string& path) {
        screen.open(server.url(path));
        auto webView = screen.browserPageController()->webView();
        // Both conditions are needed: a page that has not begun loading is also not loading, and
        // its progress tells the two apart.
        ASSERT_TRUE(tarvel::test::runMainUntil(
            [&] { return webView->page()->estimatedProgress() >= 1.0 && !webView->page()->isLoading(); },
            std::chrono::seconds(60)));
    }
    // The first request for the path decides. An empty result means either no Cookie header or no
    // such request, so a test that expects no cookie must check separately that the request was
    // made.
    std::optional<std::string> cookieSentTo(const std::string& path) const {
        for (const auto& request : server.requests())
            if (request.path == path)
                return request.header("Cookie");
        return std::nullopt;
    }

    // A view's rectangle in the picture (from the window's top left).
    ui::Rect onScreen(const ui::View& view) const {
        // Window coordinates rise from the bottom edge, while picture rows count down from the
        // top. In a 480 high window a view from y 100 to 400 gets its top at 480 - 400 = 80.
        const ui::Rect inWindow = view.convertRectToView(view.bounds(), nullptr);
        const double height = window->contentView()->bounds().height();
        return ui::Rect(inWindow.minX(), height - inWindow.maxY(), inWindow.width(), inWindow.height());
    }

    tarvel::test::ManualSprings springs;
    tarvel::test::FakeServer server;
    std::vector<std::string> routed;
    std::shared_ptr<corekit::CoreWindow> window = corekit::CoreWindow::create(ui::Rect(0, 0, 640, 480));
    std::shared_ptr<ShownPage> page = std::make_shared<ShownPage>();
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<corekit::nav::CoreNavigationViewController> navigation =
        corekit::nav::CoreNavigationViewController::ModalCancellablePushPop::create();
};

TEST_F(OAuthPageWindowTest, ThePageIsDrawnInItsFrameAndItsAllowLinkIsCaughtInThePage) {
    page->open(server.url("/authorize"));
    auto webView = page->browserPageController()->webView();
    ASSERT_TRUE(tarvel::test::runMainUntil(
        [&] { return webView->page()->estimatedProgress() >= 1.0 && !webView->page()->isLoading(); },
        std::chrono::seconds(60)));
    springs.settle(); // the finished load's progress bar fades out
    auto& host = ui::WindowHost::of(window);
    const ui::Rect frame = onScreen(*webView);
    ASSERT_GT(frame.height(), 100);
    // WebKit paints in its own process, some frames after the load ends on a busy machine: wait for the page's blue.
    tarvel::test::Screenshot shot;
    // Up to 50 tries two frames apart, stopping at the first picture with the blue. The last
    // picture is kept, so the checks after the loop judge it either way.
    for (int attempt = 0; attempt < 50; ++attempt) {
        tarvel::test::waitForFrames(host.host().widget(), 2);
        shot = tarvel::test::Screenshot::take(*window, "signin-oauth-page");
        ASSERT_GT(shot.width(), 0) << shot.error();
        if (shot.shows("the page", frame.midX(), frame.midY(), kAuthorizeBlue, 0.03))
            break;
    }
    EXPECT_TRUE(shot.shows("the page at its frame's centre", frame.midX(), frame.midY(), kAuthorizeBlue, 0.03));
    // Twenty points above the frame's top edge must not be blue, which shows the page stays out of
    // the bar.
    EXPECT_FALSE(shot.shows("the bar above the page", frame.midX(), frame.minY() - 20, kAuthorizeBlue, 0.1));

    std::vector<std::string> offered;
    // Registered before the click, since an answer that finds no flow waiting is dropped.
    auto waiting = platform::OAuthCallbacks::wait([&](const std::string& url) {
        offered.push_back(url);
        return true;
    });
    webView->page()->evaluate("document.getElementById('allow').click(); 1", "", [](Result<nlohmann::json>) {});
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return !offered.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(offered, std::vector<std::string>{kCallback});
    EXPECT_TRUE(routed.empty()) << "caught in the page, never routed to the application";
    EXPECT_EQ(page->pageURL(), server.url("/authorize")) << "the page stays; the callback never loads";
}

// Cookies of one sign-in never reach the next, while the pages of one screen share theirs.
TEST_F(OAuthPageWindowTest, EachSignInScreenStartsWithoutTheCookiesOfTheOneBefore) {
    const std::string html = "<!DOCTYPE html><html><body>signed in</body></html>";
    // Path=/ makes the cookie apply to the whole server, so its absence from /next-screen can't be
    // put down to the path.
    server.respond("GET", "/login",
                   {.body = html, .contentType = "text/html", .headers = {{"Set-Cookie", "sid=s3cr3t; Path=/"}}});
    server.respond("GET", "/same-screen", {.body = html, .contentType = "text/html"});
    server.respond("GET", "/next-screen", {.body = html, .contentType = "text/html"});

    openAndWait(*page, "/login");
    openAndWait(*page, "/same-screen");
    EXPECT_EQ(cookieSentTo("/same-screen"), std::optional<std::string>("sid=s3cr3t"))
        << "a screen's own pages keep its session";

    page->unloadPage();
    auto next = std::make_shared<ShownPage>();
    navigation->setViewControllers({next});
    openAndWait(*next, "/next-screen");
    // Without this, a request that was not sent would pass the next check too.
    ASSERT_EQ(server.requests().back().path, "/next-screen");
    EXPECT_EQ(cookieSentTo("/next-screen"), std::nullopt) << "the next sign-in starts from an empty session";
    // Teardown unloads `page` alone, so this second column is unloaded here.
    next->unloadPage();
}

// Offline or behind a refusing proxy, WebKit's own line would be all the page shows: a load to a closed loopback
// port is the program's alert, whose Try Again loads the page again.
TEST_F(OAuthPageWindowTest, APageThatCannotLoadIsAnAlertWhoseTryAgainLoadsItAgain) {
    tarvel::test::PresenterInstallation installation;
    auto& presenter = *installation.presenter;
    std::string closed;
    {
        // The server lives for this block only; its address outlives it, leaving a port where
        // nobody listens.
        tarvel::test::FakeServer gone;
        closed = gone.url("/authorize");
    }
    page->setServiceTitle("NewsBlur");
    page->open(closed);
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return !presenter.alerts.empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(presenter.alerts[0].alert.message, "Couldn't Open the Sign-In Page");
    EXPECT_EQ(presenter.alerts[0].alert.info, "Couldn't reach NewsBlur. Check the network connection, then try again.");
    EXPECT_EQ(presenter.alerts[0].alert.ok, "Try Again");
    presenter.answer(0, true);
    // A second alert needs a second failed load, as one load raises one alert.
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return presenter.alerts.size() == 2; }, std::chrono::seconds(60)))
        << "the page was loaded again, and failed again";
    // Compared over the length of `closed`, so anything the page address carries after it is
    // ignored.
    EXPECT_EQ(page->pageURL().substr(0, closed.size()), closed);
}

// The bar's close ends the sign-in and takes the column away from the navigation it was pushed onto, leaving the
// rest of it (a window's panes) where it was.
TEST_F(OAuthPageWindowTest, CloseEndsTheSignInAndLeavesThePushedColumnOnly) {
    auto pushed = std::make_shared<ShownPage>();
    server.respond("GET", "/authorize", {.body = kAuthorizePage, .contentType = "text/html"});
    int cancelled = 0;
    pushed->onCancel = [&] { ++cancelled; };
    navigation->push(pushed, false);
    springs.settle();
    pushed->open(server.url("/authorize"));
    ASSERT_EQ(navigation->pinned(), pushed);
    // Handing the item straight to the column stands in for a press on the bar's button.
    const auto close = corekit::nav::CoreBarItem::Button::Back::create("close");
    EXPECT_TRUE(pushed->performActionForItem(*close, {}));
    // Draining can start an animation and settling one can queue more work, so the two alternate
    // for a few rounds.
    for (int round = 0; round < 3; ++round) {
        tarvel::test::drainMainQueue();
        springs.settle();
    }
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(navigation->pinned(), page) << "back to the column before it";
    EXPECT_FALSE(pushed->browserPageController()) << "no page left for the next time";
}

} // namespace
} // namespace tarvel::services
