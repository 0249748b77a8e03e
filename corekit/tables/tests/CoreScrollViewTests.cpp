#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/tables/CoreScrollView.h"
#include "corekit/tables/CoreScroller.h"
#include "corekit/tables/tests/ScrollTestSupport.h"
#include "platform/ui/ViewController.h"

namespace tarvel::corekit::tables {
namespace {

using ui::EventPhase;

// Records the delegate messages in order.
struct RecordingDelegate final : CoreScrollViewDelegate {
    std::vector<std::string> log;
    int scrolls = 0;
    double lastVelocity = 0;
    bool scrollViewDidScroll(CoreScrollView&) override {
        ++scrolls;
        return true;
    }
    bool scrollViewWillBeginDragging(CoreScrollView&) override { return note("willBeginDragging"); }
    bool scrollViewWillEndDragging(CoreScrollView&, ui::Point velocity, ui::Point*) override {
        lastVelocity = velocity.y;
        return note("willEndDragging");
    }
    bool scrollViewDidEndDragging(CoreScrollView&, bool decelerate) override {
        return note(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    bool scrollViewWillBeginDecelerating(CoreScrollView&) override { return note("willBeginDecelerating"); }
    bool scrollViewDidEndDecelerating(CoreScrollView&) override { return note("didEndDecelerating"); }
    bool note(std::string message) {
        log.push_back(std::move(message));
        return true;
    }
};

class CoreScrollViewTests : public test::ScrollViewTest {
protected:
    void SetUp() override {
        ScrollViewTest::SetUp();
        scrollView->setDelegate(delegate);
    }
    // A touchpad fling: fingers moving by the deltas, lifted, then the host's "decelerate".
    void fling(std::initializer_list<double> deltas) {
        dragBy(deltas);
        window->sendEvent(wheel(0, EventPhase::ended));
        window->sendEvent(wheel(0, EventPhase::none, EventPhase::began));
        test::drainMainQueue();
    }
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(CoreScrollViewTests, TheRubberBandDampsPullsPastEitherEndOnThePixelGrid) {
    window->setBackingScaleFactor(2);
    struct Case {
        double contentHeight;
        double y;
        double shown;
    };
    const Case cases[] = {
        {1000, -100, -49.5},                    // −(0.55·100·500)/(0.55·100 + 500) = −49.55, on half points
        {1000, 600, 549.5},                     // the same past the bottom end
        {1000, 250.3, 250.5},                   // inside: only rounded to the pixel grid
        {1000, 0, 0},         {200, 100, 49.5}, // shorter than the view: the range is the view's height, pulled at once
        {0, -20, -11},                          // no content: as high as the view
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        scrollView->setContentSize({400, c.contentHeight});
        scrollView->scrollToY(-1000, false); // a start away from each case's target
        scrollView->setContentOffsetY(c.y);
        EXPECT_EQ(y(), c.shown);
        EXPECT_EQ(scrollView->undampedY(), std::round(c.y * 2) / 2);
    }
}

TEST_F(CoreScrollViewTests, PullingWithTheTrackpadShowsTheDampedOffsetWhileUndampedYIsThePull) {
    dragBy({60, 40}); // fingers moving down pull the content down past the top
    EXPECT_EQ(scrollView->undampedY(), -100);
    EXPECT_NEAR(y(), -49.55, 0.5);
    EXPECT_EQ(y(), std::round(-(0.55 * 100 * 500) / (0.55 * 100 + 500)));
    EXPECT_TRUE(scrollView->isTracking());

    // Let go without momentum: the spring brings the content back to the top.
    window->sendEvent(wheel(0, EventPhase::ended));
    test::drainMainQueue();
    EXPECT_FALSE(scrollView->isDragging());
    ASSERT_TRUE(settle());
    EXPECT_EQ(y(), 0);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willBeginDragging", "willEndDragging", "didEndDragging"}));
}

TEST_F(CoreScrollViewTests, SettingTheCurrentUndampedYChangesNothing) {
    scrollView->setContentOffsetY(-100);
    const int scrolls = delegate->scrolls;
    ui::Rect moved = scrollView->bounds();
    moved.origin.y = 30; // the bounds moved behind the rubber band's back
    scrollView->ui::View::setBounds(moved);
    scrollView->setContentOffsetY(-100);
    EXPECT_EQ(y(), 30);
    EXPECT_EQ(delegate->scrolls, scrolls);
}

TEST_F(CoreScrollViewTests, ContentShorterThanTheViewClampsEveryStepToTheTopInset) {
    scrollView->setContentSize({400, 200});
    scrollView->setAdditionalAdjustedContentInset({30, 0, 0, 0});
    window->makeFirstResponder(scrollView);
    scrollView->scrollToY(120, false);
    EXPECT_EQ(y(), -30);
    scrollView->tryToPerform(actions::scrollLineDown, nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(y(), -30);
    window->sendEvent(wheel(-1, EventPhase::none, EventPhase::none, false));
    ASSERT_TRUE(settle());
    EXPECT_EQ(y(), -30);
    // With zero insets and no content height the range is exactly the bounds, and the scroller stands at 0.
    scrollView->setAdditionalAdjustedContentInset({});
    scrollView->setContentSize({400, 0});
    scrollView->scrollToY(0, false);
    EXPECT_EQ(scrollView->contentRect(), ui::Rect(0, 0, 400, 500));
    EXPECT_EQ(scrollView->verticalScroller()->doubleValue(), 0);
}

TEST_F(CoreScrollViewTests, AWheelLineMovesFiftyPointsAnimatedAndAPreciseDeltaMovesAtOnce) {
    window->sendEvent(wheel(-1, EventPhase::none, EventPhase::none, false));
    EXPECT_EQ(y(), 0); // animated: nothing before the first frame
    frames(1);
    EXPECT_GT(y(), 0);
    EXPECT_LT(y(), 50);
    ASSERT_TRUE(settle());
    EXPECT_EQ(y(), 50);

    window->sendEvent(wheel(-1));
    EXPECT_EQ(y(), 51);
    window->sendEvent(wheel(2.5));
    EXPECT_EQ(y(), 49); // 48.5 on the whole-point grid of scale 1
}

TEST_F(CoreScrollViewTests, ABurstOfWheelStepsIsOneDragAndGoesItsWholeWay) {
    // However few frames a busy program draws between the steps, each goes on from where the one before ends.
    for (const int framesBetween : {2, 0}) {
        SCOPED_TRACE(framesBetween);
        scrollView->scrollToY(0, false);
        delegate->log.clear();
        for (int i = 0; i < 3; ++i) {
            window->sendEvent(wheel(-1, EventPhase::none, EventPhase::none, false));
            frames(framesBetween);
        }
        EXPECT_TRUE(scrollView->isDragging());
        ASSERT_TRUE(settle());
        EXPECT_EQ(y(), 150);
        EXPECT_EQ(delegate->log, (std::vector<std::string>{"willBeginDragging", "willEndDragging", "didEndDragging"}));
    }

    delegate->log.clear();
    const double before = y();
    for (int i = 0; i < 3; ++i)
        window->sendEvent(wheel(-4));
    advance(0.04);
    EXPECT_TRUE(scrollView->isDragging());
    advance(0.01);
    EXPECT_FALSE(scrollView->isDragging());
    EXPECT_EQ(y(), before + 12);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willBeginDragging", "willEndDragging", "didEndDragging"}));
}

TEST_F(CoreScrollViewTests, AFlingDeceleratesBouncesOnceFromTheEndAndStopsOnAWholePoint) {
    scrollView->scrollToY(100, false);
    fling({12, 12, 12}); // fingers moving down: towards the top, fast enough to overshoot it
    EXPECT_TRUE(scrollView->isDecelerating());
    EXPECT_LT(delegate->lastVelocity, -500);

    int excursions = 0;
    bool beyond = false;
    for (int i = 0; i < 3000 && scrollView->isDecelerating(); ++i) {
        frames(1);
        const bool now = y() < 0;
        if (now && !beyond)
            ++excursions;
        beyond = now;
    }
    EXPECT_FALSE(scrollView->isDecelerating());
    EXPECT_EQ(excursions, 1);
    EXPECT_EQ(y(), 0);
    EXPECT_EQ(y(), std::round(y()));
    EXPECT_EQ(delegate->log,
              (std::vector<std::string>{"willBeginDragging", "willEndDragging", "didEndDragging(decelerate)",
                                        "willBeginDecelerating", "didEndDecelerating"}));
}

TEST_F(CoreScrollViewTests, AFlingInsideTheRangeEndsOnAWholePointWhenTheRefreshRateIsUnknown) {
    source.setFps(0); // the engine takes 60 for an unknown rate
    scrollView->scrollToY(100, false);
    fling({-3.3, -3.3, -3.3});
    ASSERT_TRUE(scrollView->isDecelerating());
    for (int i = 0; i < 3000 && scrollView->isDecelerating(); ++i)
        frames(1);
    EXPECT_FALSE(scrollView->isDecelerating());
    EXPECT_GT(y(), 110);
    EXPECT_LT(y(), 500);
    EXPECT_TRUE(std::isfinite(y()));
    EXPECT_EQ(y(), std::round(y()));
}

TEST_F(CoreScrollViewTests, AClickDuringTheDecelerationStopsItUnlessTheContentIsPulledPastAnEnd) {
    ui::Event click;
    click.type = ui::EventType::leftMouseDown;
    click.locationInWindow = {200, 250};
    click.clickCount = 1;

    scrollView->scrollToY(300, false);
    fling({-5, -5, -5});
    frames(3);
    ASSERT_TRUE(scrollView->isDecelerating());
    EXPECT_TRUE(scrollView->hasEventMonitor());
    const double stopped = y();
    window->sendEvent(click);
    EXPECT_FALSE(scrollView->isDecelerating());
    EXPECT_FALSE(scrollView->hasEventMonitor());
    frames(5);
    EXPECT_EQ(y(), std::round(stopped));

    // Flung past the top: the click only takes the monitor away, the bounce goes on.
    scrollView->scrollToY(60, false);
    fling({12, 12, 12});
    while (y() >= 0 && scrollView->isDecelerating())
        frames(1);
    ASSERT_TRUE(scrollView->isDecelerating());
    window->sendEvent(click);
    EXPECT_TRUE(scrollView->isDecelerating());
    EXPECT_FALSE(scrollView->hasEventMonitor());
    for (int i = 0; i < 3000 && scrollView->isDecelerating(); ++i)
        frames(1);
    EXPECT_EQ(y(), 0);
}

TEST_F(CoreScrollViewTests, KeyboardStepsLinesPagesAndEnds) {
    window->makeFirstResponder(scrollView);
    scrollView->setAdditionalAdjustedContentInset({30, 0, 0, 0});
    auto key = [&](bool repeat, std::uint64_t modifiers = 0) {
        ui::Event down;
        down.type = ui::EventType::keyDown;
        down.keyCode = ui::keyCode::downArrow;
        down.characters = down.charactersIgnoringModifiers = std::u32string(1, ui::functionKey::downArrow);
        down.isARepeat = repeat;
        down.modifierFlags = modifiers;
        window->sendEvent(down);
    };

    // Held down: each repeat continues from the last target, not from where the animation has got to.
    key(false);
    frames(1);
    key(true);
    frames(1);
    key(true);
    EXPECT_EQ(scrollView->targetY(), 150);
    ASSERT_TRUE(settle());
    EXPECT_EQ(y(), 150);
    // A fresh press starts from the shown position.
    scrollView->scrollToY(10, false);
    key(false);
    EXPECT_EQ(scrollView->targetY(), 60);

    struct Case {
        ui::Action action;
        double from;
        double to;
    };
    const Case cases[] = {
        {ui::actions::pageDown, 0, 450}, // 500 − 20 − 30
        {ui::actions::scrollPageDown, 0, 450},
        {actions::moveForward, 0, 450},
        {actions::moveToEndOfParagraph, 0, 450},
        {ui::actions::pageUp, 500, 50},
        {actions::moveBackward, 500, 50},
        {actions::scrollLineUp, 100, 50},
        {ui::actions::moveToEndOfDocument, 0, 500},
        {ui::actions::scrollToBeginningOfDocument, 300, -30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action.name()));
        scrollView->scrollToY(c.from, false);
        ASSERT_TRUE(window->firstResponder()->tryToPerform(c.action, nullptr));
        ASSERT_TRUE(settle());
        EXPECT_EQ(y(), c.to);
    }

    scrollView->scrollToY(0, false);
    key(false, ui::modifierFlags::option);
    ASSERT_TRUE(settle());
    EXPECT_EQ(y(), 500);
}

// A column controller with both bars, as the navigation code makes them.
class Column final : public ui::ViewController, public CoreScrollView::Column {
public:
    bool navigationBar = true;
    bool toolbar = true;
    bool hasNavigationBar() const override { return navigationBar; }
    bool hasToolbar() const override { return toolbar; }
};

TEST_F(CoreScrollViewTests, TheColumnsBarsSetTheInsetsAndTheContentKeepsItsDistanceFromTheTop) {
    scrollView->removeFromSuperview();
    auto column = std::make_shared<Column>();
    column->setView(CoreKitView::create(ui::Rect(0, 0, 400, 500)));
    column->view()->addSubview(scrollView);
    window->setContentViewController(column);

    EXPECT_EQ(scrollView->additionalAdjustedContentInset(), (ui::EdgeInsets{52, 0, 52, 0}));
    EXPECT_EQ(scrollView->adjustedContentInset(), (ui::EdgeInsets{52, 0, 52, 0}));
    EXPECT_EQ(y(), -52); // the top of the content just below the bar
    auto scroller = scrollView->verticalScroller()->frame();
    EXPECT_EQ(scroller.minY(), y() + 52);
    EXPECT_EQ(scroller.height(), 500 - 104);

    scrollView->scrollToY(100, false); // 152 below the top of the range
    column->navigationBar = false;
    column->toolbar = false;
    scrollView->updateAdditionalInsets(false);
    EXPECT_EQ(scrollView->adjustedContentInset(), (ui::EdgeInsets{}));
    EXPECT_EQ(y(), 152);
}

// A bar controller that records where its bar was laid out.
class BarController final : public ui::ViewController, public CoreScrollView::BarController {
public:
    std::vector<ui::Rect> layouts;
    void layoutBar(double x, double y, double width) override { layouts.push_back(ui::Rect(x, y, width, 0)); }
};

class BarredColumn final : public ui::ViewController, public ui::SizeableViewController {
public:
    std::shared_ptr<BarController> navigation = std::make_shared<BarController>();
    std::shared_ptr<BarController> toolbar = std::make_shared<BarController>();
    std::shared_ptr<ui::ViewController> navigationBarController() const override { return navigation; }
    std::shared_ptr<ui::ViewController> toolbarController() const override { return toolbar; }
};

TEST_F(CoreScrollViewTests, EveryScrollLaysTheColumnsBarsOutAgainWhereTheirViewsAre) {
    auto column = std::make_shared<BarredColumn>();
    column->setView(CoreKitView::create(ui::Rect(0, 0, 400, 500)));
    column->navigation->setView(CoreKitView::create(ui::Rect(0, 0, 400, 52)));
    column->toolbar->setView(CoreKitView::create(ui::Rect(0, 448, 400, 52)));
    scrollView->removeFromSuperview();
    column->view()->addSubview(scrollView);
    column->navigation->layouts.clear();
    column->toolbar->layouts.clear();

    scrollView->setContentOffsetY(80);
    EXPECT_EQ(column->navigation->layouts, (std::vector<ui::Rect>{ui::Rect(0, 0, 400, 0)}));
    EXPECT_EQ(column->toolbar->layouts, (std::vector<ui::Rect>{ui::Rect(0, 448, 400, 0)}));
}

// A subclass of the kind the table view is, made through the one factory.
class MaskingScrollView final : public CoreScrollView {
public:
    using CoreScrollView::CoreScrollView;
    int layerBoundsChanges = 0;
    void scrollLayerBoundsDidChange() override { ++layerBoundsChanges; }
};

TEST_F(CoreScrollViewTests, TheBackingLayerTellsItsViewOfEveryBoundsChange) {
    auto view = CoreScrollView::make<MaskingScrollView>(ui::Rect(0, 0, 400, 500));
    ASSERT_NE(view->verticalScroller(), nullptr);
    EXPECT_EQ(view->contentView()->superview(), view);
    view->setContentSize({400, 1000});
    const int before = view->layerBoundsChanges;
    view->setContentOffsetY(120);
    EXPECT_GT(view->layerBoundsChanges, before);
    EXPECT_EQ(view->layer()->bounds().minY(), 120);
}

struct FakeScrollNavigation final : CoreScrollView::Navigation {
    bool pending = false;
    int layouts = 0;
    bool needsLayout() const override { return pending; }
    void setNeedsLayout(bool needsLayout) override { pending = needsLayout; }
    void layout() override { ++layouts; }
};

TEST_F(CoreScrollViewTests, SpacingTopChangesLayOutTheNavigationOncePerTurnAndShiftTheContent) {
    auto navigation = std::make_shared<FakeScrollNavigation>();
    CoreScrollView::setNavigationLookup([navigation](ui::ViewController&) { return navigation; });
    auto column = std::make_shared<Column>();
    column->navigationBar = column->toolbar = false;
    column->setView(CoreKitView::create(ui::Rect(0, 0, 400, 500)));
    scrollView->removeFromSuperview();
    column->view()->addSubview(scrollView);
    window->setContentViewController(column);

    scrollView->setSpacingTop(40);
    scrollView->setSpacingTop(60);
    scrollView->setSpacingTop(60); // unchanged: nothing
    EXPECT_TRUE(navigation->pending);
    test::drainMainQueue();
    EXPECT_EQ(navigation->layouts, 1);
    EXPECT_FALSE(navigation->pending);
    EXPECT_EQ(scrollView->adjustedContentInset().top, 60);
    EXPECT_EQ(y(), -60);
    EXPECT_EQ(scrollView->visibleSpacingTop(), 60); // the header in full at rest, less once scrolled under the bar
    scrollView->setContentOffsetY(-30);
    EXPECT_EQ(scrollView->visibleSpacingTop(), 30);
    scrollView->setContentOffsetY(100);
    EXPECT_EQ(scrollView->visibleSpacingTop(), 0);
    CoreScrollView::setNavigationLookup(nullptr);
}

TEST_F(CoreScrollViewTests, TheIndicatorStyleFollowsTheBrightnessOfTheFace) {
    scrollView->setFace(CoreFace::dark());
    EXPECT_EQ(scrollView->indicatorStyle(), CoreScrollViewIndicatorStyle::white);
    EXPECT_EQ(scrollView->verticalScroller()->knob()->backgroundColor(), ui::Color::grey(1, 0.8));
    scrollView->setFace(CoreFace::light());
    EXPECT_EQ(scrollView->indicatorStyle(), CoreScrollViewIndicatorStyle::black);
    EXPECT_EQ(scrollView->verticalScroller()->knob()->backgroundColor(), ui::Color::grey(0, 0.5));
    EXPECT_EQ(indicatorStyleFromRawValue(3), std::nullopt);
}

TEST_F(CoreScrollViewTests, SubviewsGoIntoTheContentViewWhichFollowsTheContentSize) {
    auto row = CoreKitView::create(ui::Rect(0, 0, 400, 50));
    scrollView->addSubview(row);
    EXPECT_EQ(row->superview(), scrollView->contentView());
    scrollView->setContentSize({400, 2000});
    EXPECT_EQ(scrollView->contentView()->frame(), ui::Rect(0, 0, 400, 2000));
    scrollView->setFrame(ui::Rect(0, 0, 300, 500));
    EXPECT_EQ(scrollView->contentView()->frame().width(), 300);
    EXPECT_EQ(scrollView->verticalScroller()->frame().maxX(), 300);
}

TEST_F(CoreScrollViewTests, ANewPreferredScrollerStyleRecreatesTheScroller) {
    auto before = scrollView->verticalScroller();
    ui::setPreferredScrollerStyle(ui::ScrollerStyle::legacy);
    ASSERT_NE(scrollView->verticalScroller(), before);
    EXPECT_EQ(scrollView->verticalScroller()->style(), ui::ScrollerStyle::legacy);
    EXPECT_EQ(scrollView->verticalScroller()->superview(), scrollView);
    EXPECT_EQ(before->superview(), nullptr);
    scrollView->setHasVerticalScroller(false);
    ui::setPreferredScrollerStyle(ui::ScrollerStyle::overlay);
    EXPECT_EQ(scrollView->verticalScroller(), nullptr);
}

} // namespace
} // namespace tarvel::corekit::tables
