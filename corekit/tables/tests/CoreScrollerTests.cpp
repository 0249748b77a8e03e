#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "corekit/tables/CoreScroller.h"
#include "corekit/tables/tests/ScrollTestSupport.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::tables {
namespace {

bool isFinite(const ui::Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

class CoreScrollerTests : public test::ScrollViewTest {
protected:
    CoreScroller& scroller() { return *scrollView->verticalScroller(); }
    // The knob in the scroller's coordinates.
    ui::Rect knob() { return scroller().knob()->frame().offsetBy(scroller().background()->frame().minX(), 0); }
    // A point of the scroller, as the window reports it.
    ui::Point inWindow(double x, double y) { return scroller().convertPointToView({x, y}, nullptr); }
    void movePointerTo(ui::Point location) {
        ui::Event moved;
        moved.type = ui::EventType::mouseMoved;
        moved.locationInWindow = location;
        window->sendEvent(moved);
    }
    ui::Event mouse(ui::EventType type, double x, double y, std::uint64_t modifiers = 0) {
        ui::Event event;
        event.type = type;
        event.locationInWindow = inWindow(x, y);
        event.clickCount = 1;
        event.modifierFlags = modifiers;
        return event;
    }
    void runAnimations(int count = 300) { frames(count); }
};

TEST_F(CoreScrollerTests, AVeryLongDocumentGivesAKnobOfTheMinimumLength) {
    scrollView->setContentSize({400, 1000000});
    EXPECT_EQ(scroller().knob()->frame().height(), 20);
    scrollView->scrollToY(1000000 - 500, false);
    EXPECT_EQ(scroller().doubleValue(), 1);
    // The knob's end stays inside the track: its inset of 2 from the bottom of the 500-point scroller.
    EXPECT_EQ(scroller().knob()->frame().maxY(), 498);
}

TEST_F(CoreScrollerTests, PositionAndProportionAreClampedWhenStored) {
    struct Case {
        double given;
        double stored;
    };
    for (const Case c : {Case{1.2, 1}, Case{-0.1, 0}, Case{0.25, 0.25}}) {
        SCOPED_TRACE(c.given);
        scroller().setDoubleValue(c.given);
        EXPECT_EQ(scroller().doubleValue(), c.stored);
        scroller().setKnobProportion(c.given);
        EXPECT_EQ(scroller().knobProportion(), c.stored);
    }
}

TEST_F(CoreScrollerTests, AnEmptyContentNeverPutsANaNFrameOnTheKnob) {
    scrollView->setContentSize({400, 1000});
    const ui::Rect shown = scroller().knob()->frame();
    scroller().setKnobProportion(std::numeric_limits<double>::quiet_NaN()); // 0/0 of an empty range
    EXPECT_EQ(scroller().knob()->frame(), shown);

    scrollView->setFrame(ui::Rect(0, 0, 0, 0));
    scrollView->setContentSize({0, 0});
    EXPECT_TRUE(isFinite(scroller().knob()->frame())) << scroller().knob()->frame().height();
    EXPECT_TRUE(isFinite(scroller().frame()));
    EXPECT_EQ(scroller().alpha(), 0); // nothing to scroll: an overlay scroller hides at once
}

TEST_F(CoreScrollerTests, AnOverlayScrollerShowsOnScrollAndHidesASecondAfterTheLast) {
    EXPECT_EQ(scroller().alpha(), 0);
    scrollView->setContentOffsetY(100);
    EXPECT_EQ(scroller().alpha(), 1);
    EXPECT_EQ(scroller().background()->frame().minX(), CoreScroller::kCollapsedX);
    advance(0.9);
    scrollView->setContentOffsetY(200); // restarts the countdown
    advance(0.9);
    runAnimations(60);
    EXPECT_EQ(scroller().alpha(), 1);
    advance(0.1);
    runAnimations();
    EXPECT_EQ(scroller().alpha(), 0);

    // With the pointer resting on it at full alpha it stays.
    scrollView->setContentOffsetY(300);
    movePointerTo(inWindow(8, 100));
    advance(1.0);
    runAnimations();
    EXPECT_EQ(scroller().alpha(), 1);
    movePointerTo({100, 100});
    scroller().mouseExited({});
    advance(1.0);
    runAnimations();
    EXPECT_EQ(scroller().alpha(), 0);
}

// The scroller shows what can be scrolled and where: a frame change shows it only when that changes with it.
TEST_F(CoreScrollerTests, AFrameChangeShowsAnOverlayScrollerOnlyWhenItsKnobChanges) {
    struct Case {
        const char* what;
        ui::Rect frame;
        double offset; // scrolled to first, and the scroller left to hide
        bool shown;
    } cases[] = {
        {"wider", ui::Rect(0, 0, 460, 500), 0, false},
        {"narrower", ui::Rect(0, 0, 320, 500), 0, false},
        {"moved", ui::Rect(40, 0, 400, 500), 0, false},
        {"narrower, scrolled down", ui::Rect(0, 0, 320, 500), 300, false},
        {"taller", ui::Rect(0, 0, 400, 560), 0, true},
        {"lower and wider", ui::Rect(0, 0, 460, 440), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scrollView->setFrame(ui::Rect(0, 0, 400, 500));
        scrollView->setContentOffsetY(c.offset + 1); // a scroll even where it already stands
        scrollView->setContentOffsetY(c.offset);
        advance(1.0);
        runAnimations();
        ASSERT_EQ(scroller().alpha(), 0);
        const double y = this->y();
        scrollView->setFrame(c.frame);
        EXPECT_EQ(scroller().alpha(), c.shown ? 1 : 0);
        if (!c.shown) {
            EXPECT_EQ(this->y(), y) << "a hidden scroller over content that moved";
        }
    }
    // A scroll during a frame change still shows it.
    scrollView->setContentSize({400, 1000});
    scrollView->setFrame(ui::Rect(0, 0, 400, 500));
    scrollView->scrollToY(500, false);
    advance(1.0);
    runAnimations();
    scrollView->setContentSize({400, 800}); // now 300 past the end
    scrollView->setFrame(ui::Rect(0, 0, 360, 500));
    EXPECT_EQ(y(), 300);
    EXPECT_EQ(scroller().alpha(), 1);
}

TEST_F(CoreScrollerTests, AnOverlayScrollerWidensWhenThePointerRestsOnIt) {
    scrollView->setContentOffsetY(100);
    movePointerTo(inWindow(8, 100));
    scroller().mouseEntered({});
    advance(0.04);
    runAnimations(10);
    EXPECT_EQ(scroller().background()->frame().minX(), CoreScroller::kCollapsedX);
    advance(0.01);
    runAnimations();
    EXPECT_EQ(scroller().background()->frame(), ui::Rect(0, 0, 16, 500));
    EXPECT_EQ(scroller().slot()->opacity(), 1);
    EXPECT_EQ(scroller().knob()->frame().width(), 16 - 4 - 1);
    EXPECT_EQ(scroller().knob()->cornerRadius(), 5.5); // a pill at every width

    // A pointer that leaves before the delay is up widens nothing.
    scrollView->setContentOffsetY(200);
    movePointerTo({100, 100});
    scrollView->setContentOffsetY(210); // shown already: the geometry stays until it hides
    advance(1.0);
    runAnimations();
    scrollView->setContentOffsetY(220); // shown again, collapsed: the pointer is elsewhere
    scroller().mouseEntered({});
    scroller().mouseExited({});
    advance(0.05);
    runAnimations();
    EXPECT_EQ(scroller().background()->frame().minX(), CoreScroller::kCollapsedX);
}

TEST_F(CoreScrollerTests, TheTrackingAreaIsRebuiltOnlyWhenTheSizeChanges) {
    ASSERT_EQ(scroller().trackingAreas().size(), 1u);
    const auto first = scroller().trackingAreas()[0];
    EXPECT_EQ(first->rect, ui::Rect(0, 0, 16, 500));
    EXPECT_EQ(first->owner.lock().get(), &scroller());
    scrollView->setContentOffsetY(100); // moves the scroller with the bounds, same size
    ASSERT_EQ(scroller().trackingAreas().size(), 1u);
    EXPECT_EQ(scroller().trackingAreas()[0], first);

    scrollView->setScrollIndicatorInsets({10, 0, 30, 0});
    scrollView->updateScroller();
    ASSERT_EQ(scroller().trackingAreas().size(), 1u);
    EXPECT_EQ(scroller().trackingAreas()[0]->rect, ui::Rect(0, 0, 16, 460));
    EXPECT_EQ(scroller().frame(), ui::Rect(384, 110, 16, 460));
    EXPECT_EQ(scroller().background()->frame().height(), 460); // the knob's track follows
}

class LegacyScrollerTests : public CoreScrollerTests {
protected:
    ui::ScrollerStyle style() const override { return ui::ScrollerStyle::legacy; }
};

TEST_F(LegacyScrollerTests, TheKnobBrightensUnderThePointerAndDimsAfterItLeaves) {
    EXPECT_EQ(scroller().frame(), ui::Rect(385, 0, 15, 500));
    EXPECT_EQ(scroller().alpha(), 1);
    EXPECT_FLOAT_EQ(scroller().knob()->opacity(), 0.5);
    scroller().mouseEntered({});
    advance(0.05);
    runAnimations();
    EXPECT_FLOAT_EQ(scroller().knob()->opacity(), 1);
    scroller().mouseExited({});
    advance(0.04);
    runAnimations(5);
    EXPECT_FLOAT_EQ(scroller().knob()->opacity(), 1);
    advance(0.01);
    runAnimations();
    EXPECT_FLOAT_EQ(scroller().knob()->opacity(), 0.5);
    EXPECT_TRUE(scroller().slot()->line()->isHidden());
}

TEST_F(LegacyScrollerTests, ADraggedKnobTracksThePointerAndWaitsPastTheEnd) {
    // 1000 points of content in 500: the knob is half the track, and each point of its travel of
    // (500 − 2·3)·(1 − 0.5) = 247 moves the content by 500 / 247.
    scrollView->setDelegate(std::shared_ptr<CoreScrollViewDelegate>());
    const double x = 8;
    double pointer = knob().midY();
    window->sendEvent(mouse(ui::EventType::leftMouseDown, x, pointer));
    ASSERT_TRUE(scroller().isDraggingKnob());
    EXPECT_TRUE(scrollView->isTracking());
    auto dragTo = [&](double to) {
        pointer = to;
        window->sendEvent(mouse(ui::EventType::leftMouseDragged, x, to));
    };
    dragTo(pointer + 24.7);
    EXPECT_NEAR(y(), 50, 0.5);
    const double atEnd = pointer + 247 - 24.7;
    dragTo(atEnd);
    EXPECT_EQ(y(), 500);
    dragTo(atEnd + 50); // past the bottom: the content stays at its end
    EXPECT_EQ(y(), 500);
    dragTo(atEnd + 1);
    EXPECT_EQ(y(), 500);
    dragTo(atEnd - 24.7); // back in range: it follows again
    EXPECT_NEAR(y(), 450, 0.5);
    window->sendEvent(mouse(ui::EventType::leftMouseUp, x, pointer));
    EXPECT_FALSE(scroller().isDraggingKnob());
    EXPECT_FALSE(scrollView->isTracking());
}

TEST_F(LegacyScrollerTests, ClicksInTheTrackPageAndOptionClickCentresTheKnobUnderThePointer) {
    scrollView->setContentSize({400, 3000});
    scrollView->scrollToY(1000, false);
    const ui::Rect k = knob();
    window->sendEvent(mouse(ui::EventType::leftMouseDown, 8, k.maxY() + 20));
    ASSERT_TRUE(settle());
    EXPECT_EQ(y(), 1480); // a page: 500 − 20
    window->sendEvent(mouse(ui::EventType::leftMouseDown, 8, knob().minY() - 5));
    ASSERT_TRUE(settle());
    EXPECT_EQ(y(), 1000);

    window->sendEvent(mouse(ui::EventType::leftMouseDown, 8, 400, ui::modifierFlags::option));
    EXPECT_EQ(y(), 1000); // animated
    ASSERT_TRUE(settle());
    EXPECT_NEAR(knob().midY(), 400, 1);
    window->sendEvent(mouse(ui::EventType::leftMouseDown, 8, 10, ui::modifierFlags::option));
    ASSERT_TRUE(settle());
    EXPECT_EQ(y(), 0); // clamped at the top
}

TEST_F(LegacyScrollerTests, ClicksAreIgnoredWhenThereIsNothingToScroll) {
    scrollView->setContentSize({400, 300});
    EXPECT_EQ(scroller().knob()->frame().height(), 0);
    window->sendEvent(mouse(ui::EventType::leftMouseDown, 8, 400));
    EXPECT_FALSE(scroller().isDraggingKnob());
    EXPECT_EQ(scrollView->scrollAnimator()->action(), nullptr);
    EXPECT_EQ(y(), 0);
}

} // namespace
} // namespace tarvel::corekit::tables
