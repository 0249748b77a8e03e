#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreVisualEffectView.h"
#include "corekit/navigation/CoreBar_View.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transform3D.h"

namespace tarvel::corekit::nav {
namespace {

using Segment = CoreBar::View;
using State = Segment::State;

// A navigation bar and a toolbar in the navigation controller's view, shown in a 1000 × 800 window, with one
// segment each.
class BarSegmentTest : public test::NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        show(1000);
        navigation->navigationBar()->setFrame(ui::Rect(0, 0, 1000, 52));
        navigation->toolbar()->setFrame(ui::Rect(0, 748, 1000, 52));
        navigation->view()->addSubview(navigation->navigationBar());
        navigation->view()->addSubview(navigation->toolbar());
        navigation->navigationBar()->addSubview(top);
        navigation->toolbar()->addSubview(bottom);
        top->setFrame(ui::Rect(100, 0, 400, 52));
        bottom->setFrame(ui::Rect(100, 0, 400, 52));
    }
    ui::Event press(const ui::View& view, ui::Point inView, int clicks = 1) {
        ui::Event event;
        event.type = ui::EventType::leftMouseDown;
        event.clickCount = clicks;
        event.locationInWindow = view.convertPointToView(inView, nullptr);
        return event;
    }
    std::shared_ptr<ui::View> hit(const ui::View& view, ui::Point inView) {
        return window->hitTest(view.convertPointToView(inView, nullptr));
    }

    std::shared_ptr<Segment> top = Segment::create(CoreBar::Edge::top);
    std::shared_ptr<Segment> bottom = Segment::create(CoreBar::Edge::bottom);
};

TEST(BarSegmentState, RawValuesReadBackAndAnyOtherStringIsNoState) {
    for (State state : {State::expanded, State::collapsed, State::expanding, State::collapsing})
        EXPECT_EQ(Segment::stateFromRawValue(Segment::rawValue(state)), state);
    EXPECT_EQ(Segment::rawValue(State::collapsing), "collapsing");
    EXPECT_EQ(Segment::stateFromRawValue("Collapsed"), std::nullopt);
}

TEST_F(BarSegmentTest, TheLineRunsAlongTheBarsSideInsetByAtMostHalfTheWidthOneDevicePixelHigh) {
    struct Case {
        const char* what;
        double inset, width, scale;
        ui::Rect top, bottom; // in the bar
    };
    const Case cases[] = {
        {"no inset", 0, 400, 1, {100, 52, 400, 1}, {100, -1, 400, 1}},
        {"inset 5", 5, 30, 1, {105, 52, 20, 1}, {105, -1, 20, 1}},
        {"an inset past half the width", 20, 30, 1, {115, 52, 0, 1}, {115, -1, 0, 1}},
        {"a two-times screen", 0, 400, 2, {100, 52, 400, 0.5}, {100, -0.5, 400, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->setBackingScaleFactor(c.scale);
        for (const auto& segment : {top, bottom}) {
            segment->setSeparatorInset(c.inset);
            segment->setFrame(ui::Rect(100, 0, c.width, 52));
        }
        EXPECT_EQ(top->line()->superview(), navigation->navigationBar());
        EXPECT_EQ(top->line()->frame(), c.top);
        EXPECT_EQ(bottom->line()->frame(), c.bottom);
    }
    top->removeFromSuperview();
    EXPECT_EQ(top->line()->superview(), nullptr);
}

TEST_F(BarSegmentTest, EmptyNavigationBarAreaActsAsTheTitleBarAndCollapsingSegmentsTakeNoClicks) {
    auto item = CoreKitView::create(ui::Rect(10, 9, 48, 34));
    top->addSubview(item);
    EXPECT_EQ(hit(*top, {5, 5}), window->frameView()) << "empty navigation-bar area";
    EXPECT_EQ(hit(*top, {20, 20}), item) << "an item keeps its clicks";
    EXPECT_EQ(hit(*bottom, {5, 5}), bottom) << "a toolbar swallows its own";
    // Beside the segments the bars draw nothing: what lies under them takes the press, as the sidebar's last rows
    // under a toolbar that has a segment only over the article list.
    auto under = CoreKitView::create(ui::Rect(0, 0, 1000, 800));
    navigation->view()->addSubview(under, ui::View::Ordering::below, navigation->navigationBar().get());
    EXPECT_EQ(hit(*navigation->toolbar(), {50, 20}), under);
    EXPECT_EQ(hit(*navigation->navigationBar(), {50, 20}), under);
    for (State state : {State::collapsing, State::collapsed}) {
        SCOPED_TRACE(Segment::rawValue(state));
        top->setState(state);
        bottom->setState(state);
        EXPECT_NE(hit(*top, {20, 20}), item);
        EXPECT_NE(hit(*top, {5, 5}), window->frameView());
        EXPECT_NE(hit(*bottom, {5, 5}), bottom);
    }
}

TEST_F(BarSegmentTest, OnlyAPressOnTheEmptyNavigationBarReachesTheHostsTitleBarHandling) {
    std::vector<int> presses; // their click counts
    window->setOnTitleBarMouseDown([&](const ui::Event& event) { presses.push_back(event.clickCount); });
    auto item = CoreKitView::create(ui::Rect(10, 9, 48, 34));
    top->addSubview(item);
    // Content that refuses input also lets the frame view take the press; it is no title bar.
    auto busy = CoreKitView::create(ui::Rect(0, 100, 1000, 600));
    busy->setIsUserInteractionEnabled(false);
    navigation->view()->addSubview(busy);

    window->sendEvent(press(*top, {5, 5}));
    window->sendEvent(press(*top, {5, 5}, 2));
    window->sendEvent(press(*top, {20, 20}));
    window->sendEvent(press(*bottom, {5, 5}));
    window->sendEvent(press(*busy, {50, 50}));
    EXPECT_EQ(presses, (std::vector<int>{1, 2}));
}

TEST_F(BarSegmentTest, HidingMidSlideEndsTheSlideAtTheIdentity) {
    ui::ManualDisplayLinkSource source{60};
    anim::DisplayLinkManager::shared().setSource(&source);
    const auto up = ui::Transform3D::makeTranslation(0, -52, 0);
    {
        anim::AnimatableViewAnimator slide(top);
        slide.stiffness = 100;
        slide.setSublayerTransform3D(up);
        anim::AnimatableViewAnimator line(top->line());
        line.stiffness = 100;
        line.setTransform3D(up);
    }
    for (int i = 0; i < 5; ++i)
        source.tick();
    ASSERT_NE(top->sublayerTransform3D(), ui::Transform3D::identity()) << "under way";
    ASSERT_NE(top->sublayerTransform3D(), up);
    top->setHidden(true);
    EXPECT_EQ(top->sublayerTransform3D(), ui::Transform3D::identity());
    EXPECT_EQ(top->line()->transform3D(), ui::Transform3D::identity());
    EXPECT_TRUE(top->line()->isHidden());
    for (int i = 0; i < 30; ++i)
        source.tick();
    EXPECT_EQ(top->sublayerTransform3D(), ui::Transform3D::identity()) << "the slide does not go on";
    EXPECT_EQ(top->line()->transform3D(), ui::Transform3D::identity());
    anim::DisplayLinkManager::shared().setSource(nullptr);
}

TEST_F(BarSegmentTest, BackgroundsAreOpaqueColoursAndNoneInATranslucentBar) {
    const auto red = ui::Color::sRGB(1, 0, 0);
    top->setBackground(CoreFace::Background{red, std::nullopt, std::nullopt});
    EXPECT_EQ(top->background()->backgroundColor(), red);
    top->setBackground(CoreFace::Background{red.withAlpha(0.5), std::nullopt, CoreFace::Material::sidebar});
    EXPECT_EQ(top->background()->backgroundColor(),
              materialColor(CoreFace::Material::sidebar, ui::SystemAppearance::light));
    EXPECT_EQ(top->background()->effectView(), nullptr);

    navigation->navigationBar()->setIsTranslucent(true);
    top->setBackground(CoreFace::Background{red, std::nullopt, std::nullopt});
    EXPECT_EQ(top->background()->backgroundColor(), std::nullopt);
}

TEST_F(BarSegmentTest, TheFaceColoursBothBarsExceptANavigationBarUnderTheSystemTitleBar) {
    auto face = CoreFace::light();
    face->navigationBar.background = CoreFace::Background{ui::Color::sRGB(0.1, 0.2, 0.3), std::nullopt, std::nullopt};
    face->navigationBar.separator = ui::Color::sRGB(0.4, 0.5, 0.6);
    face->toolbar.background = CoreFace::Background{ui::Color::sRGB(0.7, 0.1, 0.1), std::nullopt, std::nullopt};
    face->toolbar.separator = ui::Color::sRGB(0.1, 0.7, 0.1);
    top->setFace(face);
    bottom->setFace(face);
    EXPECT_EQ(top->background()->backgroundColor(), face->navigationBar.background.color);
    EXPECT_EQ(top->line()->backgroundColor(), face->navigationBar.separator);
    EXPECT_EQ(bottom->background()->backgroundColor(), face->toolbar.background.color);
    EXPECT_EQ(bottom->line()->backgroundColor(), face->toolbar.separator);

    navigation->setUsesSystemTitleBar(true);
    top->setFace(CoreFace::dark());
    EXPECT_EQ(top->background()->backgroundColor(), std::nullopt) << "the backdrop shows through";
    EXPECT_EQ(top->line()->backgroundColor(), face->navigationBar.separator);
}

TEST_F(BarSegmentTest, SwitchingTheSystemTitleBarChangesTheBackdropAtOnce) {
    auto face = CoreFace::light();
    face->navigationBar.background = CoreFace::Background{ui::Color::sRGB(0.1, 0.2, 0.3), std::nullopt, std::nullopt};
    top->setFace(face);
    const auto& bar = navigation->navigationBar();
    ASSERT_FALSE(bar->background());

    navigation->setUsesSystemTitleBar(true);
    navigation->updateNavigationBarBackground();
    ASSERT_TRUE(bar->background()) << "no wait for the next bar to come";
    EXPECT_EQ(bar->background()->superview(), bar);
    EXPECT_EQ(bar->background()->frame(), bar->bounds());
    EXPECT_EQ(top->background()->backgroundColor(), std::nullopt) << "the segment no longer covers it";
    EXPECT_FALSE(navigation->toolbar()->background()) << "the toolbar keeps none";

    navigation->setUsesSystemTitleBar(false);
    navigation->updateNavigationBarBackground();
    EXPECT_FALSE(bar->background());
    EXPECT_EQ(top->background()->backgroundColor(), face->navigationBar.background.color);
}

} // namespace
} // namespace tarvel::corekit::nav
