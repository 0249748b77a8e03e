/*
 * Puts an article pane into a navigation and a window over a fake page, then checks how its bars
 * slide away and return, how space pages or moves to another article, and how next and previous
 * requests reach the article list. Nothing moves by itself: animations advance when frames() ticks
 * the display source, timers when the clock is advanced and the main queue drained. A move sets
 * the pane's flags at once, while the bars reach their resting state after settle(). The fixture
 * installs process-wide objects, such as the root, the face and the display source, and takes them
 * out again in TearDown.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "appcore/AppState.h"
#include "appcore/ArticleListColumn.h"
#include "appcore/RootAccess.h"
#include "article/ArticleViewController.h"
#include "article/ArticleViewer.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/CorePanGestureRecognizer.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreBar_View.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Transform3D.h"
#include "platform/ui/Window.h"
#include "platform/webkit/FakePage.h"
#include "store/Settings.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

using Segment = corekit::nav::CoreBar::View;
using State = Segment::State;
using BarViewController = corekit::nav::CoreNavigationViewController::BarViewController;

const std::string kAutohide = "article.auto-hide-toolbars";

// The scroll position press() sets up before sending the key; the two outer values put the article
// exactly at an edge, where a new press leaves the article.
enum class Where { top, middle, end };

// The main window's root as the pane reaches it: an article list that records the moves asked of it.
class FakeRoot final : public app::RootAccess, public app::ArticleListColumn {
public:
    // The root doubles as its own article list, so one object both answers the pane's lookup and
    // records what it then asks for.
    app::ArticleListColumn* itemsCtrl() override { return this; }
    // The wrap flag goes into the text, so a test tells a wrapping request from a plain one by
    // comparing strings: selectNext(true) records "next wrapping".
    void selectNext(bool wrap) override { moves.push_back(std::string("next ") + (wrap ? "wrapping" : "plain")); }
    void selectPrevious(bool wrap) override {
        moves.push_back(std::string("previous ") + (wrap ? "wrapping" : "plain"));
    }
    bool canSelectNext() const override { return hasNext; }
    bool canSelectPrevious() const override { return hasPrevious; }
    // When true, space in the article neither pages nor changes the article, as the "with the
    // browser leading" row expects.
    bool isLastColumnPinned() const override { return lastColumnPinned; }
    // What the moves never ask.
    app::AccountsColumn* usersCtrl() override { return nullptr; }
    app::SidebarColumn* streamsCtrl() override { return nullptr; }
    app::ArticlePaneColumn* articleController() override { return nullptr; }
    app::BrowserColumn* browserController() override { return nullptr; }
    app::LayoutClass layoutClass() const override { return app::LayoutClass::Larger; }
    bool hasFolderColumn() const override { return false; }
    std::string listPinTarget() const override { return "streams"; }
    bool isListPinned() const override { return false; }
    std::optional<std::string> pinTargetId(std::string_view, int) const override { return std::nullopt; }
    std::optional<std::string> effectivePinnedColumnId() const override { return std::nullopt; }
    app::SidebarColumn* openFolderColumn(std::optional<std::string>) override { return nullptr; }
    void closeFolderColumn(std::optional<std::string>) override {}
    bool closeArticle() override { return false; }
    bool closeBrowser() override { return false; }
    void refreshRowHeights() override {}
    bool restore(const Stream::Object&, const std::shared_ptr<Item>&) override { return false; }
    void deselectAll() override {}
    void setTitleAlignment(int) override {}

    // Requests in the order they came. The list never really changes its selection, so repeated
    // moves keep being recorded; tests clear this between rows.
    std::vector<std::string> moves;
    bool hasNext = false;
    bool hasPrevious = false;
    bool lastColumnPinned = false;
};

// The pane over a fake page as the only column of a navigation in a window, its bars laid out, with hand-stepped
// frames on a clock that stands still, and the setting on.
class ArticlePaneMotionTest : public test::ModelTest {
protected:
    void SetUp() override {
        test::ModelTest::SetUp();
        // Makes this thread the owner of GLib's default main context for the length of the test.
        // TearDown must release it once, after the last drain.
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        // Installed before the pane and its bars exist, so that their animations run on hand-made
        // ticks from the start.
        corekit::anim::DisplayLinkManager::shared().setSource(&source);
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        app::AppState::shared().discardForTesting();
        settings().set(true, kAutohide);
        // The global holds a plain pointer to a member of this fixture, so TearDown has to clear
        // it before the fixture is destroyed.
        app::RootAccess::setCurrent(&root);
        pane = ArticleViewController::create([this](ui::Rect frame) { return ArticleViewer::create(frame, page); });
        navigation->setViewControllers({pane});
        window->setContentViewController(navigation);
        navigation->layout();
        // The viewer is loaded after the navigation has laid out its bars, and the drain then runs
        // work that was queued for the main loop meanwhile.
        pane->loadViewer();
        test::drainMainQueue();
        // Later helpers dereference both segments without checking, so a missing bar has to stop
        // the test here.
        ASSERT_TRUE(top() && bottom()) << "both bars hold the pane";
    }
    void TearDown() override {
        // Running animations are finished first, while the views, the display source and the root
        // they may use are all still in place.
        settle();
        app::RootAccess::setCurrent(nullptr);
        // The window lets go of the navigation before the fixture drops its own references. The
        // drain comes after that, so queued work left by the teardown still runs in this test and
        // not in the next one.
        window->setContentViewController(nullptr);
        navigation.reset();
        pane.reset();
        window.reset();
        test::drainMainQueue();
        settings().removeObject(kAutohide);
        app::AppState::shared().discardForTesting();
        corekit::CoreFace::setCurrent(nullptr);
        // The source is a fixture member, so the shared manager must stop pointing at it before it
        // goes away.
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
        g_main_context_release(g_main_context_default());
        test::ModelTest::TearDown();
    }

    std::shared_ptr<Segment> top() const { return segment(pane->navigationBarController()); }
    std::shared_ptr<Segment> bottom() const { return segment(pane->toolbarController()); }
    // Gives null for a missing controller or one of another type, which is how SetUp notices that
    // a bar does not hold the pane.
    static std::shared_ptr<Segment> segment(const std::shared_ptr<ui::ViewController>& bar) {
        auto controller = std::dynamic_pointer_cast<BarViewController>(bar);
        return controller ? controller->segment() : nullptr;
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            source.tick();
    }
    // Until no bar moves any more.
    void settle() {
        // A paused display link means that no animation wants frames. The cap of 2000 ticks keeps
        // an animation that never ends from hanging the run; the checks that follow would then see
        // the unfinished state.
        for (int i = 0; i < 2000 && !corekit::anim::DisplayLinkManager::shared().isPaused(); ++i)
            frames(1);
    }
    void collapsed() {
        pane->collapseBars();
        // The bars stay visible during the slide, so the hidden check below holds only after
        // settling.
        settle();
        ASSERT_TRUE(pane->collapsedBars());
        ASSERT_TRUE(top()->isHidden());
    }
    // Meant for the resting state. The transforms must be exactly identity, so an offset left over
    // from an interrupted slide fails here even when the flags look right.
    void expectShown(const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(pane->collapsedBars());
        EXPECT_FALSE(pane->collapsing());
        EXPECT_FALSE(pane->expanding());
        EXPECT_FALSE(pane->shouldCollapseBars());
        for (const auto& bar : {top(), bottom()}) {
            EXPECT_EQ(bar->state(), State::expanded);
            EXPECT_FALSE(bar->isHidden());
            EXPECT_EQ(bar->sublayerTransform3D(), ui::Transform3D::identity());
            EXPECT_EQ(bar->line()->transform3D(), ui::Transform3D::identity());
        }
    }
    // Transforms are not compared here: hidden bars may rest at any offset, and what counts is the
    // state, the hiding and the layout answer.
    void expectCollapsed(const char* when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(pane->collapsedBars());
        EXPECT_FALSE(pane->collapsing());
        EXPECT_FALSE(pane->expanding());
        EXPECT_TRUE(pane->shouldCollapseBars());
        for (const auto& bar : {top(), bottom()}) {
            EXPECT_EQ(bar->state(), State::collapsed);
            EXPECT_TRUE(bar->isHidden());
        }
    }
    // A space press in the article at a place in a content this high.
    void press(double contentHeight, Where where, bool shift, bool repeat) {
        auto scroll = pane->articleViewer()->scrollView();
        // The content size goes in before the range is read, because the positions below are
        // derived from that range.
        scroll->setContentSize(ui::Size{800, contentHeight});
        const auto range = scroll->scrollRange();
        // The end is the offset at which the last screenful shows: a range ending at 3000 with 700
        // visible would give 2300. The fixed 800 for the middle suits the 3000-high content used
        // with it, well away from both edges.
        const double y = where == Where::top      ? range.minY()
                         : where == Where::middle ? 800
                                                  : range.maxY() - scroll->bounds().height();
        scroll->setContentOffsetY(y);
        ui::Event key;
        key.type = ui::EventType::keyDown;
        key.keyCode = ui::keyCode::space;
        key.characters = key.charactersIgnoringModifiers = U" ";
        // Shift turns space from a page down into a page up.
        key.modifierFlags = shift ? ui::modifierFlags::shift : 0;
        // A repeat is a key being held. The pane lets it page but does not leave the article for
        // it, so holding space stops at the edge.
        key.isARepeat = repeat;
        // Into the article's page, which hands space to the scroll view as a page down or up.
        EXPECT_TRUE(page->press(key));
    }
    // Finds the item by its identifier in the toolbar's controller. Null comes back when the item
    // is absent or is not a button item.
    std::shared_ptr<corekit::CoreButton> nextButton() const {
        auto controller = std::dynamic_pointer_cast<BarViewController>(pane->toolbarController());
        auto item = corekit::nav::CoreBarItem::item("next.article", controller, false);
        auto* button = dynamic_cast<corekit::nav::CoreBarItem::Button*>(item.get());
        return button ? button->button() : nullptr;
    }

    ui::ManualDisplayLinkSource source{60};
    platform::ManualClock clock;
    // Declared after the clock it refers to, so it is destroyed first and the override never
    // outlives its clock.
    platform::ClockOverride clockOverride{clock};
    FakeRoot root;
    std::shared_ptr<platform::FakePage> page = std::make_shared<platform::FakePage>();
    std::shared_ptr<ArticleViewController> pane;
    std::shared_ptr<corekit::nav::CoreNavigationViewController> navigation =
        corekit::nav::CoreNavigationViewController::create();
    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 1000, 700));
};

TEST_F(ArticlePaneMotionTest, ACollapseSlidesBothBarsOutAndCountsForLayoutOnlyOnceItEnds) {
    pane->collapseBars();
    // The pane counts as collapsed from the moment the move starts, whereas the layout answer
    // waits for the slide to end.
    EXPECT_TRUE(pane->collapsedBars());
    EXPECT_TRUE(pane->collapsing());
    EXPECT_FALSE(pane->shouldCollapseBars()) << "the bars still show while they slide";
    // A sheet over the pane lays the bars out as they will be.
    struct StillPresentation final : ui::PresentationAnimator {
        // Empty animations leave the sheet simply presented until it is dismissed, and add no
        // motion of their own to the bar slide under test.
        void animatePresentation(ui::ViewController&, ui::ViewController&) override {}
        void animateDismissal(ui::ViewController&, ui::ViewController&) override {}
    };
    auto sheet = std::make_shared<ui::ViewController>();
    pane->presentViewController(sheet, std::make_shared<StillPresentation>());
    EXPECT_TRUE(pane->shouldCollapseBars());
    pane->dismissViewController(sheet);
    // Four ticks are enough to be under way but not finished. In the checks below m42 is the
    // vertical translation, negative upwards.
    frames(4);
    EXPECT_EQ(top()->state(), State::collapsing);
    EXPECT_LT(top()->sublayerTransform3D().m42, -1) << "the navigation bar goes up";
    EXPECT_GT(bottom()->sublayerTransform3D().m42, 1) << "the toolbar goes down";
    EXPECT_LT(top()->line()->transform3D().m42, -1) << "with its line";
    EXPECT_FALSE(top()->isHidden());
    settle();
    expectCollapsed("once the slide ends");

    pane->expandBars();
    EXPECT_TRUE(pane->expanding());
    EXPECT_EQ(top()->state(), State::expanding);
    EXPECT_FALSE(top()->isHidden());
    // No tick has run since expandBars(), so this is the starting offset: the bar is unhidden but
    // placed outside the view, which avoids a flash at its final position.
    EXPECT_LT(top()->sublayerTransform3D().m42, -50) << "it starts out of sight and slides in";
    EXPECT_GT(bottom()->line()->transform3D().m42, 50);
    settle();
    expectShown("once back");
}

// When one move replaces another, the end of the older one must not apply its result. In the first
// case a late collapse would hide bars that the expand has just brought back.
TEST_F(ArticlePaneMotionTest, AMoveStartedBeforeTheLastEndsIsTheOneThatSettles) {
    pane->collapseBars();
    frames(2);
    pane->expandBars();
    settle();
    expectShown("a collapse, then at once an expand");

    pane->collapseBars();
    frames(2);
    pane->expandBars();
    frames(1);
    pane->collapseBars();
    settle();
    expectCollapsed("collapse, expand, collapse");

    // No tick separates these calls, so a move can be replaced before it has drawn a single frame.
    pane->expandBars();
    pane->collapseBars();
    pane->expandBars();
    settle();
    expectShown("all within one frame");
}

TEST_F(ArticlePaneMotionTest, ScrollingDownCollapsesAndScrollingUpExpandsAwayFromTheEdges) {
    struct Case {
        const char* what;
        bool startCollapsed;
        bool settingOn;
        double dy, top, bottom;
        bool collapsedAfter;
    };
    // The sign of dy gives the direction, and the next two numbers are the room left above and
    // below. With dy 12 and 300 above, the bars collapse; with dy 12 and 0 above, collapsed bars
    // come back. With dy -12 and 0 below, they stay collapsed, so an upward movement at the very
    // end does not count as scrolling up.
    const Case cases[] = {
        {"down through the article", false, true, 12, 300, 900, true},
        {"down at the very top", true, true, 12, 0, 900, false},
        {"up through the article", true, true, -12, 300, 900, false},
        {"up at the very end", true, true, -12, 900, 0, true},
        {"down with the setting off", false, false, 12, 300, 900, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The setting is on while the starting state is built, and takes the row's value just
        // before the scroll.
        settings().set(true, kAutohide);
        if (c.startCollapsed)
            collapsed();
        settings().set(c.settingOn, kAutohide);
        pane->articleViewerDidScrollBy(*pane->articleViewer(), c.dy, c.top, c.bottom, false);
        settle();
        EXPECT_EQ(pane->collapsedBars(), c.collapsedAfter);
        EXPECT_EQ(top()->isHidden(), c.collapsedAfter);
        // Brings the bars back whatever the row did, so that the next one starts from shown bars.
        pane->expandBars();
        settle();
    }
}

TEST_F(ArticlePaneMotionTest, PointingAtABarScrollingToTheTopPanningPinningAndTurningTheSettingOffExpand) {
    auto& viewer = *pane->articleViewer();
    struct Case {
        const char* what;
        std::function<void()> trigger;
    };
    const Case cases[] = {
        {"the pointer over a bar", [&] { pane->articleViewerPointerEnteredBars(viewer); }},
        {"a scroll to the top", [&] { pane->articleViewerWillScrollToTop(viewer); }},
        {"a column pan",
         [&] { pane->navigationControllerWillBeginPan(*navigation, *corekit::CorePanGestureRecognizer::create()); }},
        {"a pin", [&] { pane->navigationControllerWillPin(*navigation, pane, {pane}); }},
        {"the setting turned off",
         [&] {
             // The value is stored before the change is announced, so an observer that reads the
             // setting on the notice already sees it off.
             settings().set(false, kAutohide);
             Settings::postDidChange(Settings::Key::articleAutohideToolbars);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings().set(true, kAutohide);
        collapsed();
        c.trigger();
        // Checked before any tick: the trigger itself must start the expand, not a later frame.
        EXPECT_FALSE(pane->collapsedBars());
        settle();
        expectShown(c.what);
    }

    settings().set(true, kAutohide);
    Settings::postDidChange(Settings::Key::articleAutohideToolbars);
    EXPECT_FALSE(pane->collapsedBars()) << "turning it on waits for the next scroll down";
    // With the setting on again, the pointer's exit collapses the bars without any scroll, the
    // counterpart of the first row above.
    pane->articleViewerPointerExitedBars(viewer);
    settle();
    expectCollapsed("the pointer leaving the bars");
}

TEST_F(ArticlePaneMotionTest, APinStopsTheArticlesRunningScroll) {
    auto scroll = pane->articleViewer()->scrollView();
    scroll->setContentSize(ui::Size{800, 5000});
    scroll->scrollToY(2000, true);
    frames(2);
    const double moving = scroll->bounds().minY();
    // Shows that the scroll had really begun; otherwise the equality at the end would hold for a
    // view that never moved.
    ASSERT_GT(moving, 0);
    pane->navigationControllerWillPin(*navigation, pane, {pane});
    // Ten more ticks would carry a live animation further towards 2000, so an unchanged offset
    // means it was cancelled where it stood.
    frames(10);
    EXPECT_EQ(scroll->bounds().minY(), moving);
}

TEST_F(ArticlePaneMotionTest, SpacePagesWithinTheArticleAndANewPressAtAnEdgeMovesOn) {
    struct Case {
        const char* what;
        double height;
        Where where;
        bool up, repeat, lastColumnPinned;
        std::vector<std::string> moves;
        bool pages; // the pane lets the host page, which slides the bars away going down and back going up
    };
    // Two things together leave the article: being at the edge in the direction of travel, and a
    // fresh press. An article shorter than the pane is at both edges at once, so either direction
    // moves on straight away.
    const Case cases[] = {
        {"down in the middle", 3000, Where::middle, false, false, false, {}, true},
        {"down at the end", 3000, Where::end, false, false, false, {"next plain"}, false},
        {"held down at the end", 3000, Where::end, false, true, false, {}, true},
        {"up in the middle", 3000, Where::middle, true, false, false, {}, true},
        {"up at the top", 3000, Where::top, true, false, false, {"previous plain"}, false},
        {"held up at the top", 3000, Where::top, true, true, false, {}, true},
        {"down in an article shorter than the pane", 200, Where::top, false, false, false, {"next plain"}, false},
        {"up in an article shorter than the pane", 200, Where::top, true, false, false, {"previous plain"}, false},
        {"with the browser leading", 3000, Where::middle, false, false, true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        root.moves.clear();
        root.lastColumnPinned = c.lastColumnPinned;
        // Rows going up start with the bars away, so that their return can be seen as the effect
        // of paging.
        if (c.up)
            collapsed();
        press(c.height, c.where, c.up, c.repeat);
        EXPECT_EQ(root.moves, c.moves);
        // Paging flips the starting state and anything else keeps it. Going down starts shown, so
        // collapsed equals pages; going up starts collapsed, so it is the opposite. "Up at the
        // top" has pages false and must therefore still be collapsed.
        EXPECT_EQ(pane->collapsedBars(), c.up ? !c.pages : c.pages);
        pane->expandBars();
        settle();
    }

    // The last row left this true, which would stop space from paging.
    root.lastColumnPinned = false;
    auto scroll = pane->articleViewer()->scrollView();
    press(3000, Where::middle, false, false);
    settle();
    // The middle position starts at 800, so anything beyond that is distance covered by the page
    // down.
    EXPECT_GT(scroll->bounds().minY(), 800) << "the host paged down";
}

TEST_F(ArticlePaneMotionTest, MovesAskTheArticleListAndOnlyAKeyFlashesTheNextButton) {
    const auto button = nextButton();
    ASSERT_TRUE(button) << "the toolbar's next-article item";
    // Enabled by hand, so the highlight checks do not depend on what the fake list reports.
    button->setEnabled(true);

    // The "item.next" menu item, chosen with the mouse: its shortcut sends its action to the pane.
    const auto shortcut = corekit::CoreShortcut::nextItem();
    EXPECT_EQ(shortcut->target(), pane);
    shortcut->performAction(corekit::CoreShortcut::menuAction, nullptr);
    EXPECT_EQ(root.moves, std::vector<std::string>{"next wrapping"});
    EXPECT_FALSE(button->isHighlighted()) << "no key, no flash";

    class KeyTarget final : public corekit::CoreKitView {
    public:
        using CoreKitView::CoreKitView;
        bool acceptsFirstResponder() const override { return true; }
        // Runs the action while the window is still delivering the key, so the pane is called in
        // the middle of a key event, unlike the direct menu call above.
        void keyDown(const ui::Event&) override { action(); }
        std::function<void()> action;
    };
    auto key = std::make_shared<KeyTarget>(ui::Rect(0, 0, 1, 1));
    pane->view()->addSubview(key);
    window->makeFirstResponder(key);
    ui::Event j;
    j.type = ui::EventType::keyDown;
    j.characters = j.charactersIgnoringModifiers = U"j";
    key->action = [&] { pane->performAction(ArticleViewController::nextAction, nullptr); };
    window->sendEvent(j);
    EXPECT_TRUE(button->isHighlighted()) << "the shortcut's key";
    // The highlight is ended by time, not by a key release: the clock moves on, the drain runs
    // what has become due, and one frame follows.
    clock.advance(std::chrono::milliseconds(150));
    test::drainMainQueue();
    frames(1);
    EXPECT_FALSE(button->isHighlighted());

    EXPECT_EQ(corekit::CoreShortcut::previousItem()->target(), pane);
    key->action = [&] {
        corekit::CoreShortcut::previousItem()->performAction(corekit::CoreShortcut::menuAction, nullptr);
    };
    window->sendEvent(j);
    EXPECT_FALSE(button->isHighlighted()) << "the previous article never flashes it";

    auto& viewer = *pane->articleViewer();
    pane->articleViewerNext(viewer);
    pane->articleViewerPrevious(viewer);
    // The whole history so far: menu and key moves wrap around the list, while those asked for by
    // the viewer are plain.
    EXPECT_EQ(root.moves, (std::vector<std::string>{"next wrapping", "next wrapping", "previous wrapping", "next plain",
                                                    "previous plain"}));

    // The two answers are kept opposite, so a pane that mixed up next and previous would fail in
    // both passes.
    for (bool answer : {true, false}) {
        root.hasNext = answer;
        root.hasPrevious = !answer;
        EXPECT_EQ(pane->articleViewerHasNext(viewer), answer);
        EXPECT_EQ(pane->articleViewerHasPrevious(viewer), !answer);
    }
    // The last pass left hasPrevious true, so the false answer below comes from the missing root
    // and not from the list. The moves are cleared to show that next() and space add none.
    app::RootAccess::setCurrent(nullptr);
    root.moves.clear();
    EXPECT_FALSE(pane->articleViewerHasPrevious(viewer)) << "no root, no list";
    pane->next(nullptr);
    EXPECT_FALSE(pane->articleViewerShouldSpacebarScroll(viewer, 1));
    EXPECT_TRUE(root.moves.empty());
}

} // namespace
} // namespace tarvel
