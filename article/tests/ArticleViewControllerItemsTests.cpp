/*
 * Checks which toolbar items and shortcuts the article pane offers, and their state, tips and
 * drawing, without a web view. A test changes an input, such as the shown article, the layout, the
 * list, the pinned browser or a stored setting, then has the pane validate and reads the buttons
 * or shortcut titles. Changes to the bar itself arrive later, through the main queue, so those
 * tests drain it before they look. App state, item state, the current root, the face and the user
 * defaults are shared by the whole process, which is why the fixture resets them around each test.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "appcore/AppState.h"
#include "appcore/RootAccess.h"
#include "appcore/SharingPicker.h"
#include "appcore/SharingService.h"
#include "article/ArticleViewController.h"
#include "article/ArticleViewer.h"
#include "article/testsupport/PaneRoot.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/ImageContext.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Window.h"
#include "platform/webkit/FakePage.h"
#include "store/Item_State.h"
#include "store/Settings.h"
#include "store/Store_IO.h"
#include "store/testsupport/ModelTestSupport.h"
#include "sync/ServiceConnector.h"

namespace tarvel {
namespace {

using corekit::CoreShortcut;
using corekit::nav::CoreBarItem;

// The pane over a fake page as the only column of a root navigation in a 700-pt window.
class ArticleViewControllerItemsTest : public test::ModelTest {
protected:
    void SetUp() override {
        test::ModelTest::SetUp();
        // Makes this thread the owner of the default main context for the length of the test;
        // TearDown releases it.
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        Item::State::discardForTesting();
        app::AppState::shared().discardForTesting();
        app::RootAccess::setCurrent(root.get());
        // The viewer factory hands over the fixture's fake page, so the pane and the test work on
        // the same page object.
        pane = ArticleViewController::create([this](ui::Rect frame) { return ArticleViewer::create(frame, page); });
        root->setViewControllers({pane});
        window = ui::Window::create(ui::Rect{0, 0, 700, 600});
        window->setContentViewController(root);
        root->layout();
        pane->loadViewer();
        // Runs what loading has queued, so that a test starts with nothing left over from the
        // set-up.
        test::drainMainQueue();
    }
    void TearDown() override {
        // The keys are removed, not set to false, because a missing "bionic.toolbar" counts as on.
        defaults()->removeObject("bionic.toolbar");
        defaults()->removeObject("article.bionic-reader");
        // The window lets go of the root before the window, the pane and the root are dropped in
        // turn.
        window->setContentViewController(nullptr);
        window.reset();
        pane.reset();
        root.reset();
        app::RootAccess::setCurrent(nullptr);
        test::drainMainQueue();
        // An empty job, there only to wait for the writer before the shared item and app state is
        // thrown away.
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        Item::State::discardForTesting();
        app::AppState::shared().discardForTesting();
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
        test::ModelTest::TearDown();
    }

    static std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standard(); }
    // Can be null when the pane has no such item, hence the ASSERT_TRUE on it in several tests.
    // The result is the bar item; its button() is the control with the state and the tip.
    std::shared_ptr<CoreBarItem::Button> button(std::string_view identifier) const {
        return pane->buttonItem(identifier);
    }
    // Adds the item in a write and gives back the object the database holds for that id, which
    // callers use from then on in place of the one they passed.
    std::shared_ptr<Item> store(const std::shared_ptr<Item>& item) const {
        write([&] { EXPECT_TRUE(database()->add(item).has_value()); });
        return database()->object<Item>(item->id());
    }
    // Makes an article current in both places that matter here: the app state, which is asked for
    // the current item, and the pane, which is told of the change. Each call adds a new item, so
    // callers pass an id not used before in the test.
    std::shared_ptr<Item> show(const std::string& id, std::optional<std::string> link) {
        auto item = makeItem(id, 1700000000, 1);
        item->setLink(std::move(link));
        item = store(item);
        app::AppState::shared().saveItem(item.get());
        pane->itemDidChangeTo(item, 1, true);
        return item;
    }

    // Page and root exist before SetUp runs, as the viewer factory and RootAccess need them there;
    // pane and window are made in SetUp.
    std::shared_ptr<platform::FakePage> page = std::make_shared<platform::FakePage>();
    std::shared_ptr<test::PaneRoot> root = std::make_shared<test::PaneRoot>();
    std::shared_ptr<ArticleViewController> pane;
    std::shared_ptr<ui::Window> window;
};

TEST_F(ArticleViewControllerItemsTest, ItemsFollowTheShownArticleAndTheLayout) {
    ASSERT_TRUE(button("close.*"));
    ASSERT_TRUE(button("toggle-unread.article"));
    struct Case {
        const char* name;
        app::LayoutClass layout;
        bool shown;
        bool closeEnabled;
    };
    // Close is off in just one of these cases, the large layout with nothing shown. The four
    // article items go by whether there is an article, whatever the layout.
    const Case cases[] = {
        {"nothing shown in the large layout", app::LayoutClass::Large, false, false},
        {"nothing shown in the medium layout", app::LayoutClass::Medium, false, true},
        {"an article in the larger layout", app::LayoutClass::Larger, true, true},
    };
    // The last case leaves its article shown, and the checks after the loop rely on that.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root->layoutValue = c.layout;
        if (c.shown)
            show(std::string("a") + c.name, std::string("https://example.com/a"));
        else
            pane->itemDidChangeTo(std::shared_ptr<Item>(), 0, true);
        pane->validate();
        EXPECT_EQ(button("close.*")->button()->isEnabled(), c.closeEnabled);
        for (const char* identifier :
             {"toggle-unread.article", "toggle-starred.article", "readability", "bionic-reader"})
            EXPECT_EQ(button(identifier)->button()->isEnabled(), c.shown) << identifier;
    }
    const auto unread = button("toggle-unread.article")->button();
    // A newly made article is unread and not starred. The unread item is therefore selected and
    // the star is not, and each tip names what a click would do.
    EXPECT_TRUE(unread->isSelected());
    EXPECT_EQ(unread->toolTip(), "Mark as Read");
    EXPECT_FALSE(button("toggle-starred.article")->button()->isSelected());
    EXPECT_EQ(button("toggle-starred.article")->button()->toolTip(), "Star");
    EXPECT_EQ(button("readability")->button()->toolTip(), "Show Reader View");
    EXPECT_TRUE(button("share.browser")->button()->isEnabled());

    // The link has a value, but one of white space only, so this tests for a blank link and not
    // for a missing one.
    show("b", std::string(" \n"));
    pane->validate();
    EXPECT_FALSE(button("share.browser")->button()->isEnabled()) << "a blank link has nothing to share";
    EXPECT_EQ(button("share.browser")->button()->toolTip(), "Share\u2026");

    // The value is written straight to the defaults, so validate() has to pick it up from there.
    defaults()->set(true, "article.bionic-reader");
    pane->validate();
    EXPECT_TRUE(button("bionic-reader")->button()->isSelected());
    EXPECT_EQ(button("bionic-reader")->button()->toolTip(), "Exit Bionic Reading View");
}

TEST_F(ArticleViewControllerItemsTest, NextButtonFollowsTheList) {
    ASSERT_TRUE(button("next.article"));
    pane->validate();
    EXPECT_FALSE(button("next.article")->button()->isEnabled());
    // The list is changed behind the pane's back; the button is read again only after another
    // validate().
    root->list.hasNext = true;
    pane->validate();
    EXPECT_TRUE(button("next.article")->button()->isEnabled());
}

TEST_F(ArticleViewControllerItemsTest, ReaderItemSwaysWhileTheReadablePageLoads) {
    // The override is in place before the first drawing, so the sway timer lands on the manual
    // clock. The clock is declared first and so outlives the override that refers to it.
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    show("r", std::string("https://example.com/r"));
    // Empty HTML with "enteringReader" set is the loading state: the item is selected, since
    // reader view is on its way, but cannot be clicked.
    pane->articleViewer()->setContent(ArticleContent::Record{{"id", "r"}, {"html", ""}, {"enteringReader", "1"}},
                                      nullptr);
    pane->validate();
    const auto reader = button("readability")->button();
    EXPECT_TRUE(reader->isSelected());
    EXPECT_FALSE(reader->isEnabled());
    EXPECT_EQ(reader->toolTip(), "Hide Reader View");
    // The title is first set to something else, so finding the tip's text afterwards proves that
    // validateShortcut wrote it.
    CoreShortcut::toggleReaderView()->setTitle("Toggle Reader View");
    pane->validateShortcut(*CoreShortcut::toggleReaderView());
    EXPECT_EQ(CoreShortcut::toggleReaderView()->title(), "Hide Reader View") << "the shortcut reads the item's tip";

    // Calls the button's drawing handler straight into a bitmap, with no window involved. The
    // handler also moves the bars and starts or stops the timer, so each call counts as one frame.
    const auto draw = [&] {
        return corekit::makeImage(
                   reader->bounds().size, 1,
                   [&](ui::GraphicsContext& context) { reader->drawingHandler()(*reader, context, reader->bounds()); })
            ->bitmap();
    };
    // Clears the redraw mark, moves the clock on and runs what has come due on the main queue.
    const auto step = [&](std::chrono::milliseconds span) {
        reader->setNeedsDisplay(false);
        clock.advance(span);
        test::drainMainQueue();
    };
    // Other timers may already be waiting, so the counts below are taken relative to this one.
    const auto idle = clock.scheduled();
    const auto first = draw();
    EXPECT_EQ(clock.scheduled(), idle + 1) << "the loading state starts the timer";
    EXPECT_NE(draw(), first) << "each drawing moves the bars";
    // 34 ms is just over 1/30 s (33.3 ms), so one firing falls due and the second, at 66.7 ms,
    // does not.
    step(std::chrono::milliseconds(34));
    EXPECT_EQ(clock.scheduled(), idle + 1) << "the timer repeats every 1/30 s";
    draw();
    EXPECT_EQ(clock.scheduled(), idle + 1) << "one timer however often it draws";

    // With HTML present and no "enteringReader" the item leaves the loading state: enabled again
    // and no longer selected.
    pane->articleViewer()->setContent(ArticleContent::Record{{"id", "r"}, {"html", "<p>x</p>"}}, nullptr);
    pane->validate();
    EXPECT_TRUE(reader->isEnabled());
    EXPECT_FALSE(reader->isSelected());
    const auto still = draw();
    EXPECT_EQ(draw(), still) << "no sway once the page is shown";
    step(std::chrono::milliseconds(34));
    EXPECT_EQ(clock.scheduled(), idle) << "a drawing in another state stops the timer";
}

TEST_F(ArticleViewControllerItemsTest, ShortcutsFollowTheArticleAndThePinnedBrowser) {
    root->browser = std::make_shared<test::FakeBrowserColumn>();
    root->browser->setPageMaker([](bool) { return std::make_shared<platform::FakePage>(); });
    root->browser->view()->setFrame(ui::Rect(0, 0, 600, 500));
    // A case without a page opens nothing in the browser, and one without a title leaves the
    // shortcut's title unchecked.
    struct Case {
        const char* name;
        bool current;
        bool browserPinned;
        std::optional<std::string> page;
        std::shared_ptr<CoreShortcut> shortcut;
        bool enabled;
        std::optional<std::string> title;
    };
    const Case cases[] = {
        {"toggleBrowser closes a pinned browser without an article", false, true, std::nullopt,
         CoreShortcut::viewInBrowser(), true, "Close Browser"},
        {"toggleBrowser needs an article otherwise", false, false, std::nullopt, CoreShortcut::viewInBrowser(), false,
         "View in Browser"},
        {"the reader view is off while the browser is pinned", true, true, std::nullopt,
         CoreShortcut::toggleReaderView(), false, std::nullopt},
        {"the reading aid likewise", true, true, std::nullopt, CoreShortcut::toggleReadingAidView(), false,
         std::nullopt},
        {"defaultBrowser: a non-http page cannot go out", true, true, "file:///tmp/page.html",
         CoreShortcut::openInDefaultBrowser(), false, std::nullopt},
        {"defaultBrowser: an https page can", false, true, "https://example.com/", CoreShortcut::openInDefaultBrowser(),
         true, std::nullopt},
        {"defaultBrowser: the article's link otherwise", true, false, std::nullopt,
         CoreShortcut::openInDefaultBrowser(), true, std::nullopt},
        {"toggle read needs an article", false, false, std::nullopt, CoreShortcut::toggleRead(), false, std::nullopt},
    };
    // Numbers the articles so that each gets an id of its own; the four cases with an article use
    // s0 to s3.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without an article clears the app state alone; the pane gets no itemDidChangeTo
        // call.
        if (c.current)
            show("s" + std::to_string(n++), std::string("https://example.com/s"));
        else
            app::AppState::shared().saveItem(nullptr);
        // The browser column is kept from case to case, so a page opened in one is not closed for
        // the next. The pin is set afresh each time.
        root->lastColumnPinned = c.browserPinned;
        if (c.page)
            root->browser->open(*c.page);
        EXPECT_EQ(pane->validateShortcut(*c.shortcut), c.enabled);
        if (c.title) {
            EXPECT_EQ(c.shortcut->title(), *c.title);
        }
    }
}

TEST_F(ArticleViewControllerItemsTest, ServiceItemsExistOnlyForOfferedServices) {
    EXPECT_EQ(pane->itemWithIdentifier("service.com.example.gone"), nullptr) << "no longer offered: no item";
    EXPECT_EQ(pane->itemWithIdentifier("tag.article"), nullptr) << "the factory's plain button";
    // Takes the first service on offer and names none, so the test does not depend on which ones
    // there are, only on there being one.
    const auto offered = app::SharingPicker::availableServices();
    ASSERT_FALSE(offered.empty());
    const auto& service = offered.front();
    // A missing item and an item that is not a button both end as null here, and the next check
    // catches either.
    auto item =
        std::dynamic_pointer_cast<CoreBarItem::Button>(pane->itemWithIdentifier("service." + service->identifier()));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->button()->toolTip(), service->title());
    EXPECT_EQ(item->notificationText(), service->notificationText());
}

TEST_F(ArticleViewControllerItemsTest, TheReadingAidItemLeavesAfterItsSettingIsSwitchedOff) {
    // Asks the pane which items it wants in the bar, while inBar below looks at the bar as it was
    // last laid out. The two differ until the main queue has run.
    const auto listed = [&] {
        const auto ids = pane->navigationBarItemIdentifiers();
        return std::find(ids.begin(), ids.end(), "bionic-reader") != ids.end();
    };
    ASSERT_TRUE(listed()) << "no value counts as on";
    ASSERT_TRUE(button("bionic-reader"));
    defaults()->set(false, "bionic.toolbar");
    // The defaults were written directly, not through a Settings setter, so the change is
    // announced by hand.
    Settings::postDidChange(Settings::Key::readingAidToolbar);
    EXPECT_FALSE(listed()) << "the kept inputs follow the setting";
    const auto inBar = [&] {
        auto bar = std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController::BarViewController>(
            pane->navigationBarController());
        // A missing or empty bar counts as still holding the item, so the EXPECT_FALSE below
        // cannot pass just because there is no bar.
        if (!bar || bar->barItemIdentifiers().empty())
            return true;
        const auto& ids = bar->barItemIdentifiers().front();
        return std::find(ids.begin(), ids.end(), "bionic-reader") != ids.end();
    };
    EXPECT_TRUE(inBar()) << "not before the next turn";
    // The new layout of the bar waits in the main queue, and this runs it.
    test::drainMainQueue();
    EXPECT_FALSE(inBar()) << "the bars were laid out again";
    defaults()->removeObject("bionic.toolbar");
    EXPECT_TRUE(listed());
}

TEST_F(ArticleViewControllerItemsTest, ShareFeedbackOnlyForTheShownArticlesLink) {
    // The button exists only after the setting is stored, the change is posted and the queue has
    // run, in that order.
    Settings::setToolbarSharingServices({std::string(app::kCopyLinkServiceId)});
    Settings::postDidChange(Settings::Key::toolbarSharingServices);
    test::drainMainQueue();
    const auto item = button("service." + std::string(app::kCopyLinkServiceId));
    ASSERT_TRUE(item) << "the service joined the bar";
    show("shared", std::string("https://example.com/shared"));
    const auto host = item->button()->superview();
    ASSERT_TRUE(host);
    // The feedback appears as one more view beside the button in its superview, so counting the
    // subviews shows whether it came.
    const auto flashes = [&] { return host->subviews().size(); };
    const auto before = flashes();
    const auto share = [&](const std::string& url) {
        ServiceConnector::postDidShare(std::string(app::kCopyLinkServiceId), {{"url", url}});
        test::drainMainQueue();
    };
    share("https://example.com/other");
    EXPECT_EQ(flashes(), before) << "another link gives no feedback";
    share("https://example.com/shared");
    EXPECT_EQ(flashes(), before + 1) << "the shown article's link flashes the service's text";
    // The fixture's TearDown clears only the two reading aid keys, so this test takes its own
    // setting back.
    platform::UserDefaults::standard()->removeObject(Settings::rawValue(Settings::Key::toolbarSharingServices));
    Settings::postDidChange(Settings::Key::toolbarSharingServices);
}

} // namespace
} // namespace tarvel
