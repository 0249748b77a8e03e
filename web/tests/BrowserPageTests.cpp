/*
 * Checks the browser page and the column that hosts it against a FakePage, which stands in for the
 * web engine and lets a test post messages, press keys and set progress by hand. The first fixture
 * replaces the program's outward doors (launching, link routing, the question before an outside
 * link) with recorders, so a test compares lists of what would have left. The second fixture adds
 * a column whose page maker also stores into `fake`, so that member is the page made last by
 * either fixture's maker. The doors are global and are given back in TearDown.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/DefaultBrowser.h"
#include "corekit/base/CoreFace.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Event.h"
#include "platform/webkit/FakePage.h"
#include "store/testsupport/TempStore.h"
#include "web/CoreBrowserPageController.h"
#include "web/CoreBrowserViewController.h"
#include "web/CoreBrowserViewController_TitleView.h"
#include "web/ImageLoader.h"

namespace tarvel::web {
namespace {

using platform::NavigationAction;
using platform::PolicyDecision;
using Type = NavigationAction::Type;

// Both ways of launching store the address in one list and report success, so a test sees that an
// address left the program but not by which of the two calls.
class LaunchRecorder final : public app::AppInfoProvider {
public:
    std::vector<std::string> launched;
    std::optional<std::string> applicationName(std::string_view) override { return std::nullopt; }
    std::optional<std::string> defaultApplicationName(std::string_view) override { return "Browser"; }
    bool launch(std::string_view, std::string_view url) override { return launched.emplace_back(url), true; }
    bool launchDefault(std::string_view url) override { return launched.emplace_back(url), true; }
};

class BrowserPageTest : public testing::Test {
protected:
    // A stored default browser would change where links go, so the setting is removed first. The
    // router and the question are in place before the page is made, and the page comes last.
    void SetUp() override {
        test::TempStore::programSettings()->removeObject("app.default-browser");
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        setAppURLRouter([this](const std::string& url) { routed.push_back(url); });
        app::setExternalLinkConfirmation([this](const std::string& url, std::function<void(bool)> answer) {
            asked.push_back(url);
            // The answer is kept and not given, so a test can look at the state while the question
            // is still open and then say yes or no itself.
            answers.push_back(std::move(answer));
        });
        page = makePage("https://example.com/");
    }
    void TearDown() override {
        // The installed lambdas capture this fixture; left in place, they would point to a
        // destroyed object during the next test.
        setAppURLRouter({});
        app::setExternalLinkConfirmation({});
        corekit::CoreFace::setCurrent(nullptr);
    }
    std::shared_ptr<CoreBrowserPageController> makePage(std::string url,
                                                        AppLinkRouting routing = AppLinkRouting::none) {
        // The controller gets its page through this maker, which is how `fake` comes to hold it. A
        // second call replaces `fake`, while `page` keeps the controller from SetUp unless the
        // test assigns it.
        auto made = std::make_shared<CoreBrowserPageController>(std::move(url), false, [this](bool) {
            fake = std::make_shared<platform::FakePage>();
            return fake;
        });
        made->appLinkRouting = routing;
        made->installPageScript();
        return made;
    }
    // A left click by the user. The gesture flag and the link type set it apart from fromScript,
    // and the policy tests below pair the two to show that the same kind of address is treated
    // differently.
    static NavigationAction click(std::string uri, std::uint64_t flags = 0) {
        return NavigationAction{.uri = std::move(uri),
                                .type = Type::linkClicked,
                                .isUserGesture = true,
                                .modifierFlags = flags,
                                .mouseButton = 1};
    }
    // The gesture flag is not set here and keeps the struct's default.
    static NavigationAction fromScript(std::string uri) {
        return NavigationAction{.uri = std::move(uri), .type = Type::other};
    }

    LaunchRecorder apps;
    // Refers to `apps`, so it is declared after it: members are destroyed in reverse order, and
    // the override ends before the recorder does.
    app::AppInfoProvider::Override installed{apps};
    std::vector<std::string> routed, asked;
    std::vector<std::function<void(bool)>> answers;
    std::shared_ptr<platform::FakePage> fake;
    std::shared_ptr<CoreBrowserPageController> page;
};

TEST_F(BrowserPageTest, LoadsItsAddressAndKeepsThePageScriptOutOfThePagesWorld) {
    EXPECT_EQ(fake->uri(), "https://example.com/");
    // The count covers the other scripts on the page too, and the check below takes the last one
    // as the page script. A script added after it would break both expectations.
    ASSERT_EQ(fake->scripts.size(), 3u);
    const auto& script = fake->scripts.back();
    EXPECT_EQ(script.world, CoreBrowserPageController::kPageWorld);
    EXPECT_EQ(script.injectionTime, platform::UserScript::InjectionTime::documentStart);
    EXPECT_NE(script.source.find("__tarvel__"), std::string::npos);
    for (const char* name : {"tarvel_sharingContext", "tarvel_smartMagnify"}) {
        EXPECT_TRUE(fake->hasHandler(name, std::string(CoreBrowserPageController::kPageWorld))) << name;
        // No world is named, so the message comes from the site's own world. The handler exists,
        // as the line above shows, but not there, and the sharing context checked after the loop
        // stays empty.
        EXPECT_FALSE(fake->post(name, {{"ref", 1}, {"image", "https://evil.test/x.png"}})) << name
                                                                                           << ": a site posts "
                                                                                              "in its own world";
    }
    EXPECT_FALSE(page->webView()->sharingContext());

    // Tearing down has to take back both halves of what installPageScript added: the message
    // handlers and the scripts.
    page->tearDown();
    EXPECT_FALSE(fake->hasHandler("tarvel_sharingContext", std::string(CoreBrowserPageController::kPageWorld)));
    EXPECT_TRUE(fake->scripts.empty());
}

TEST_F(BrowserPageTest, ANonBrowsableFirstAddressIsNotLoaded) {
    // The returned controller is dropped at once, but `fake` now holds its page, so the address
    // can still be read: empty, as opposed to the example address that SetUp's page loaded.
    makePage("file:///etc/passwd");
    EXPECT_EQ(fake->uri(), "");
}

TEST_F(BrowserPageTest, NavigationPolicy) {
    // Each row gives an action, the decision expected for it and the exact list of launched
    // addresses. The two mailto rows differ just in who started them: the user's click launches,
    // the script's jump does not.
    const struct {
        const char* name;
        NavigationAction action;
        PolicyDecision decision;
        std::vector<std::string> launched;
    } cases[] = {
        {"a click loads in place", click("https://example.com/a"), PolicyDecision::use, {}},
        {"Ctrl-click goes to the default browser",
         click("https://example.com/a", ui::modifierFlags::command),
         PolicyDecision::ignore,
         {"https://example.com/a"}},
        {"about:blank loads", fromScript("about:blank"), PolicyDecision::use, {}},
        {"a script's javascript: never runs", click("javascript:alert(1)"), PolicyDecision::ignore, {}},
        {"data: never loads", fromScript("data:text/html,<b>x</b>"), PolicyDecision::ignore, {}},
        {"a mailto click leaves through the outside-link door",
         click("mailto:a@example.com"),
         PolicyDecision::ignore,
         {"mailto:a@example.com"}},
        {"a file: click is refused", click("file:///etc/passwd"), PolicyDecision::ignore, {}},
        {"a page's own jump to another scheme goes nowhere",
         fromScript("mailto:a@example.com"),
         PolicyDecision::ignore,
         {}},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so that an address launched by an earlier row cannot satisfy or
        // spoil a later one.
        apps.launched.clear();
        EXPECT_EQ(page->decideNavigation(c.action), c.decision) << c.name;
        EXPECT_EQ(apps.launched, c.launched) << c.name;
    }
    // Not cleared inside the loop, so this covers the whole table: web, mail and file addresses do
    // not reach the program's own link router.
    EXPECT_TRUE(routed.empty());
}

TEST_F(BrowserPageTest, ProgramLinksRouteOnlyAsTheirPageAllows) {
    // The outcome depends on three things together: the routing the page allows, who started the
    // navigation and what the link does. Imports and subscriptions clicked under userLinks are
    // asked about, an article link goes straight through, and an OAuth callback passes just under
    // oauthCallbacks.
    const struct {
        const char* name;
        AppLinkRouting routing;
        NavigationAction action;
        std::vector<std::string> routed, asked;
    } cases[] = {
        {"an import from a page script", AppLinkRouting::userLinks, fromScript("tarvel5://import?x"), {}, {}},
        {"an import the user clicked asks first",
         AppLinkRouting::userLinks,
         click("tarvel5://import?x"),
         {},
         {"tarvel5://import?x"}},
        {"a subscription the user clicked asks first",
         AppLinkRouting::userLinks,
         click("feed:https://a.test/rss"),
         {},
         {"feed:https://a.test/rss"}},
        {"an article link the user clicked",
         AppLinkRouting::userLinks,
         click("tarvel5://article/1"),
         {"tarvel5://article/1"},
         {}},
        {"an OAuth callback in the main browser", AppLinkRouting::userLinks, click("tarvel5://oauth/x?code=1"), {}, {}},
        {"the OAuth page's redirect to its callback",
         AppLinkRouting::oauthCallbacks,
         fromScript("tkit4://oauth/feedly?code=1"),
         {"tkit4://oauth/feedly?code=1"},
         {}},
        {"the OAuth page and an import", AppLinkRouting::oauthCallbacks, click("tarvel5://import"), {}, {}},
        {"a page that routes nothing", AppLinkRouting::none, click("tarvel5://article/1"), {}, {}},
    };
    for (const auto& c : cases) {
        routed.clear();
        asked.clear();
        // One page serves the whole table, so its routing is set anew before each decision.
        page->appLinkRouting = c.routing;
        EXPECT_EQ(page->decideNavigation(c.action), PolicyDecision::ignore) << c.name << ": never loads";
        EXPECT_EQ(routed, c.routed) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
    // Two rows ask, the import and then the subscription, and their answers are stored in that
    // order. The assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(answers.size(), 2u);
    // `routed` is empty at this point because the last row cleared it and routes nothing, so what
    // appears from here on comes from the answers.
    answers[0](false);
    EXPECT_TRUE(routed.empty()) << "a no routes nothing";
    // The held-back link is routed with the answer itself; no second navigation is needed.
    answers[1](true);
    EXPECT_EQ(routed, std::vector<std::string>{"feed:https://a.test/rss"});
}

TEST_F(BrowserPageTest, ANewWindowLoadsInTheSameView) {
    ASSERT_TRUE(fake->onCreate);
    auto action = click("https://example.com/blank");
    action.isNewWindow = true;
    // A null result tells the engine that there is no window to fill. The address must then show
    // up in the existing page, which the next line checks.
    EXPECT_EQ(fake->onCreate(action), nullptr) << "no new view is ever made";
    EXPECT_EQ(fake->uri(), "https://example.com/blank");

    // The first half left the page at the blank address, so an unchanged address here shows that
    // the refused link was not loaded.
    auto script = fromScript("tarvel5://import");
    script.isNewWindow = true;
    fake->onCreate(script);
    EXPECT_EQ(fake->uri(), "https://example.com/blank") << "the policy holds for new windows too";
    EXPECT_TRUE(routed.empty());
}

// The page's web view holds the keys while the person reads: Escape is still the program's, and reaches the
// controllers above the view once the page's key handler has returned; other keys stay the page's.
TEST_F(BrowserPageTest, EscapeInThePageGoesUpTheChainOnTheNextTurn) {
    // Stands above the web view in the responder chain. It counts the cancels and answers true, as
    // the count is above zero after the increment.
    class Cancelling final : public ui::View {
    public:
        using View::View;
        bool cancelOperation(ui::Responder* /*sender*/) override { return ++cancels > 0; }
        int cancels = 0;
    };
    auto holder = std::make_shared<Cancelling>(ui::Rect(0, 0, 400, 300));
    holder->addSubview(page->webView());
    ui::Event key;
    key.type = ui::EventType::keyDown;
    key.keyCode = ui::keyCode::escape;
    key.characters = key.charactersIgnoringModifiers = U"\x1b";
    // True means that the key was taken from the page, though the holder has not been told yet;
    // that happens when the main queue is drained below.
    EXPECT_TRUE(fake->press(key));
    EXPECT_EQ(holder->cancels, 0) << "not inside the page's own key handler";
    test::drainMainQueue();
    EXPECT_EQ(holder->cancels, 1);

    key.modifierFlags = ui::modifierFlags::shift;
    EXPECT_FALSE(fake->press(key)) << "Shift+Escape is the page's";
    key.modifierFlags = 0;
    key.characters = key.charactersIgnoringModifiers = U"a";
    EXPECT_FALSE(fake->press(key));
    // Drained once more, because a cancel wrongly queued by the two refused keys would not show in
    // the count before that.
    test::drainMainQueue();
    EXPECT_EQ(holder->cancels, 1);
}

TEST_F(BrowserPageTest, TheSharingContextIsTheLatestObjectBody) {
    const std::string world(CoreBrowserPageController::kPageWorld);
    // Posted in the page's own world, unlike in the first test, so the handler takes it. Numbers
    // are stored as 64-bit integers, and any_cast to another type would throw.
    ASSERT_TRUE(fake->post("tarvel_sharingContext", {{"ref", 7}, {"image", "https://example.com/a.png"}}, world));
    auto context = page->webView()->sharingContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(std::any_cast<std::string>(context->at("image")), "https://example.com/a.png");
    EXPECT_EQ(std::any_cast<std::int64_t>(context->at("ref")), 7);

    for (const nlohmann::json& body : {nlohmann::json("x"), nlohmann::json::array({1}), nlohmann::json(nullptr)}) {
        // A valid object goes first in each round, so an empty context afterwards shows that the
        // bad body cleared it and not that there was none to begin with.
        ASSERT_TRUE(fake->post("tarvel_sharingContext", {{"ref", 7}}, world));
        ASSERT_TRUE(fake->post("tarvel_sharingContext", body, world));
        EXPECT_FALSE(page->webView()->sharingContext()) << body.dump();
    }
}

TEST_F(BrowserPageTest, SmartMagnifyMessagesCountOnlyRightAfterTheUsersGesture) {
    // Time stands still unless the test advances it, so the age of a gesture is exact and does not
    // depend on how fast the test runs.
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
    test::TempDir folder;
    // This local keeps the view alive past page.reset(). It is declared after the folder and so is
    // released before the folder goes away.
    auto view = page->webView();
    view->setImageLoader(
        ImageLoader::create({.cacheFolder = folder.path() / "cache", .downloadsFolder = folder.path() / "Downloads"}));
    const std::string world(CoreBrowserPageController::kPageWorld);
    const nlohmann::json image{{"ref", 3},    {"image", "http://127.0.0.1:9/a.png"}, {"x", 0}, {"y", 0}, {"width", 10},
                               {"height", 10}};

    ASSERT_TRUE(fake->post("tarvel_smartMagnify", image, world));
    EXPECT_FALSE(view->isFetchingImage()) << "no gesture yet";
    CoreBrowserPageController::noteUserGesture();
    // Together with the 0.4 seconds further down this places the limit between the two: 0.6 is
    // refused, 0.4 is accepted.
    clock.advance(platform::Clock::seconds(0.6));
    ASSERT_TRUE(fake->post("tarvel_smartMagnify", image, world));
    EXPECT_FALSE(view->isFetchingImage()) << "the gesture is too old";
    CoreBrowserPageController::noteUserGesture();
    clock.advance(platform::Clock::seconds(0.4));
    // The gesture is fresh enough here, so the missing address is the one reason left for
    // refusing.
    ASSERT_TRUE(fake->post("tarvel_smartMagnify", {{"ref", 3}}, world));
    EXPECT_FALSE(view->isFetchingImage()) << "no image address";
    // The same gesture still counts after the refused message, so a message without an address
    // does not use it up.
    ASSERT_TRUE(fake->post("tarvel_smartMagnify", image, world));
    EXPECT_TRUE(view->isFetchingImage());
    page.reset(); // the fetch goes with the view
    fake.reset();
}

TEST_F(BrowserPageTest, ImageRectanglesNeedFourNumbersAndFollowTheZoom) {
    auto view = page->webView();
    fake->zoom = 2;
    // Page coordinates are multiplied by the zoom: x 10 becomes 20, y 20.5 becomes 41, and 30 × 40
    // becomes 60 × 80. The fraction shows that the values are not cut to whole numbers first.
    EXPECT_EQ(view->imageRect({{"x", 10}, {"y", 20.5}, {"width", 30}, {"height", 40}}), ui::Rect(20, 41, 60, 80));
    EXPECT_FALSE(view->imageRect({{"x", 10}, {"y", 20}, {"width", 30}}));
    // The x is text here. It is refused, not converted, as page content may put any type into the
    // message.
    EXPECT_FALSE(view->imageRect({{"x", "10"}, {"y", 20}, {"width", 30}, {"height", 40}}));
    EXPECT_FALSE(view->imageRect(nlohmann::json::object()));

    // The context has an address and a full rectangle, which leaves the missing ref as the one
    // thing that can keep the viewer away.
    view->setSharingContext({{"image", "https://example.com/a.png"}, {"x", 1}, {"y", 1}, {"width", 1}, {"height", 1}});
    view->viewImage(ui::Image::empty());
    EXPECT_FALSE(view->lastViewer()) << "no ref: no viewer";
}

TEST_F(BrowserPageTest, TheProgressBarFadesInWhileLoadingAndRestartsAfterAFinishedLoad) {
    const auto& bar = page->progressBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->superview().get(), page->webView().get());
    EXPECT_EQ(bar->frame().height(), CoreBrowserPageController::ProgressView::kHeight);
    fake->setProgress(0.3);
    EXPECT_TRUE(bar->isLoading());
    fake->setProgress(1.0);
    EXPECT_FALSE(bar->isLoading());
    // Progress going back from 1.0 to 0.1 is the sign of a new load; the knob must start at width
    // 0 again instead of shrinking from its full width.
    fake->setProgress(0.1);
    EXPECT_TRUE(bar->isLoading()) << "a new load starts again";
    EXPECT_EQ(bar->knob()->frame().width(), 0) << "from width 0, then springs";

    // The page object outlives the teardown because `fake` holds it, so it can still report
    // progress. The callback must be empty by then.
    page->tearDown();
    fake->setProgress(0.5);
    EXPECT_FALSE(fake->onEstimatedProgressChanged) << "the observation ends with the page";
}

// The column without a navigation around it.
class BrowserColumnTest : public BrowserPageTest {
protected:
    // The base goes first, since it installs the recorders and the light face. It also makes a
    // page of its own, so `fake` becomes the column's page just after the first open().
    void SetUp() override {
        BrowserPageTest::SetUp();
        column = std::make_shared<CoreBrowserViewController>();
        column->setPageMaker([this](bool) {
            fake = std::make_shared<platform::FakePage>();
            return fake;
        });
        column->view()->setFrame(ui::Rect(0, 0, 600, 500));
    }
    // Makes a new button with the identifier and hands it to the column, so these tests depend on
    // identifiers and not on the buttons that the bar holds.
    bool perform(const std::string& identifier) {
        auto item = corekit::nav::CoreBarItem::Button::create(identifier);
        return column->performActionForItem(*item, {});
    }
    std::shared_ptr<CoreBrowserViewController> column;
};

TEST_F(BrowserColumnTest, OpenAddsTheSchemeOnlyWhenTheTextHasNone) {
    const struct {
        const char* text;
        const char* loaded;
    } cases[] = {{"example.com/a", "http://example.com/a"}, {"https://example.com/b", "https://example.com/b"}};
    for (const auto& c : cases) {
        // The second address replaces the first in the same column, and `fake` then holds the page
        // behind the latest open().
        column->open(c.text);
        ASSERT_TRUE(column->browserPageController()) << c.text;
        EXPECT_EQ(fake->uri(), c.loaded);
        EXPECT_EQ(column->initialRequest()->url.absoluteString(), c.loaded);
    }
    auto kept = column->browserPageController();
    // The controller is compared by pointer: it must be the same one, not a new page that happens
    // to load the same address.
    column->open("");
    EXPECT_EQ(column->browserPageController(), kept) << "text that makes no URL keeps the page";
    EXPECT_EQ(kept->view()->superview(), column->view());
    // The column is 600 × 500 and the bar takes 52 from the top, which leaves 500 - 52 = 448 for
    // the page.
    EXPECT_EQ(kept->view()->frame(), ui::Rect(0, 52, 600, 448)) << "under the navigation bar";
}

// The bar's middle names the page: its title over its address, the address alone until the page has a title.
TEST_F(BrowserColumnTest, TheBarShowsThePagesTitleAndAddress) {
    auto item = std::dynamic_pointer_cast<corekit::nav::CoreBarItem::View>(
        column->itemWithIdentifier(std::string(CoreBrowserViewController::kTitleItem)));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isFlexible()) << "it takes the room the buttons leave";
    auto title = std::dynamic_pointer_cast<CoreBrowserViewController::TitleView>(item->view());
    ASSERT_TRUE(title);
    EXPECT_FALSE(title->titleLabel()->text()) << "no page, no text";

    column->open("https://example.com/a");
    // The page's reports are called by hand, in the order of a real load: commit first, when there
    // is an address but no title yet, then finish.
    column->didCommit(*column->browserPageController());
    EXPECT_EQ(title->titleLabel()->text(), "https://example.com/a");
    EXPECT_FALSE(title->addressLabel()->text());

    // U+0007 sits between the space and the word, so removing it alone gives "An example" with its
    // single space kept.
    fake->pageTitle = "An \u0007example";
    column->didFinish(*column->browserPageController());
    EXPECT_EQ(title->titleLabel()->text(), "An example") << "the page's control characters stripped";
    EXPECT_EQ(title->addressLabel()->text(), "https://example.com/a");

    // The label is checked after validate(), which is where the bar is brought in line with the
    // column's state.
    column->unloadPage();
    column->validate();
    EXPECT_FALSE(title->titleLabel()->text());
}

TEST_F(BrowserColumnTest, BackForwardAndReloadAreHandledWithAndWithoutAPage) {
    // With nothing to act on, these three still report that they handled the item; the two
    // identifiers after the loop are refused.
    for (const char* identifier : {"back.browser", "forward.browser", "reload.browser"})
        EXPECT_TRUE(perform(identifier)) << identifier << " without a page";
    EXPECT_FALSE(perform("close")) << "not shown in a navigation";
    EXPECT_FALSE(perform("share.browser"));

    column->open("https://example.com/");
    EXPECT_TRUE(perform("back.browser"));
    EXPECT_TRUE(perform("forward.browser"));
    EXPECT_TRUE(perform("reload.browser"));
    // The same button is pressed again with the page marked as loading. It counts as a stop and
    // not as a second reload, which is why both counters end at 1.
    fake->loading = true;
    EXPECT_TRUE(perform("reload.browser"));
    EXPECT_EQ(fake->backs, 1);
    EXPECT_EQ(fake->forwards, 1);
    EXPECT_EQ(fake->reloads, 1);
    EXPECT_EQ(fake->stops, 1) << "reload stops a page that loads";
}

TEST_F(BrowserColumnTest, APrivateColumnMakesEveryPagePrivate) {
    class PrivateColumn final : public CoreBrowserViewController {
    public:
        // Set during construction, so the column is private before it gets its page maker or opens
        // anything.
        PrivateColumn() { setPrivateBrowsingEnabled(true); }
    };
    auto privateColumn = std::make_shared<PrivateColumn>();
    std::vector<bool> made;
    privateColumn->setPageMaker([&](bool isPrivate) {
        made.push_back(isPrivate);
        return std::make_shared<platform::FakePage>();
    });
    privateColumn->open("https://example.com/a");
    privateColumn->open("https://example.com/b");
    // Two opens give two entries, so a new page is made for each address and the flag is passed on
    // both times.
    EXPECT_EQ(made, (std::vector<bool>{true, true}));
    EXPECT_TRUE(privateColumn->browserPageController()->isPrivateBrowsingEnabled());
    // The fixture's column lives beside the private one and still makes an ordinary page, so the
    // setting belongs to one column.
    column->open("https://example.com/");
    EXPECT_FALSE(column->browserPageController()->isPrivateBrowsingEnabled());
}

TEST_F(BrowserColumnTest, UnloadingTearsThePageDown) {
    column->open("https://example.com/");
    // Both are held here because unloading lets go of the controller; the expectations below look
    // at what is left on the objects themselves.
    auto held = column->browserPageController();
    auto heldPage = fake;
    column->unloadPage();
    EXPECT_FALSE(column->browserPageController());
    EXPECT_FALSE(column->initialRequest());
    EXPECT_EQ(held->view()->superview(), nullptr);
    EXPECT_FALSE(heldPage->hasHandler("tarvel_sharingContext", std::string(CoreBrowserPageController::kPageWorld)));
    // An empty callback matters because the page can outlive the column's interest in it, as
    // `heldPage` does here.
    EXPECT_FALSE(heldPage->onNavigationPolicy) << "the page keeps nothing of the column";
}

} // namespace
} // namespace tarvel::web
