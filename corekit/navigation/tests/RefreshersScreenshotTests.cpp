/*
 * Paints the knob refresher and the cube refresher in one bar and checks single pixels of the
 * screenshot. Each item is placed over a scroll view of its own, then drag moves that view's
 * bounds and lays the item out, and the manual frames are settled before anything is measured.
 * Geometry is asserted before the window is shown, so a later pixel mismatch points at painting
 * rather than at layout. Expected colours are mixed from the current face, and sample points are
 * worked out from the views' frames.
 */
#include <memory>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/controls/tests/ControlsScreenshotTest.h"
#include "corekit/controls/tests/ManualFrames.h"
#include "corekit/navigation/CoreBarItem_Refresher.h"
#include "corekit/navigation/tests/BarItemTestSupport.h"
#include "corekit/tables/CoreScrollView.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit::nav {
namespace {

constexpr double kRefresherBarWidth = 400;
constexpr double kRefresherBarHeight = 140;

// Both refreshers side by side in a navigation bar segment, each over a list of its own pulled down.
class RefreshersScreenshot : public test::ControlsScreenshotTest {
protected:
    RefreshersScreenshot() : ControlsScreenshotTest(ui::Rect(0, 0, kRefresherBarWidth, kRefresherBarHeight)) {}

    // With x at 0 and 200 the two 200-point containers fill the 400-point bar side by side without
    // overlapping.
    void place(const std::shared_ptr<CoreBarItem::ClassicExtendedViewBase>& item,
               const std::shared_ptr<tables::CoreScrollView>& list, double x) {
        item->setAssociatedScrollView(list);
        segment->addSubview(item->container());
        item->container()->setFrame(ui::Rect(x, 0, 200, kRefresherBarHeight));
        item->faceDidChange();
    }
    void drag(const std::shared_ptr<CoreBarItem::ClassicExtendedViewBase>& item,
              const std::shared_ptr<tables::CoreScrollView>& list, double pull) {
        // Only the first call for a list begins the drag, so repeated calls are steps of one
        // gesture.
        if (!list->isTracking())
            list->willBeginDragging();
        // Pulling content down means a negative bounds origin: a pull of 60 puts the origin at
        // -60. The container is then laid out by hand so that the item follows the new position at
        // once.
        list->setBounds(ui::Rect(0, -pull, 320, 400));
        item->container()->layoutContents();
    }
    // A colour as it shows over the bar.
    ui::Color overBar(const ui::Color& color) const { return test::over(color, face->navigationBar.background.color); }

    // Declared before the items, so it is constructed before them and destroyed after them.
    test::ManualFrames frames;
    // Read while the fixture is being constructed, before SetUp runs, so a face must already be
    // current by then.
    std::shared_ptr<CoreFace> face = CoreFace::current();
    std::shared_ptr<test::TestNavigationBar> bar =
        std::make_shared<test::TestNavigationBar>(ui::Rect(0, 0, kRefresherBarWidth, kRefresherBarHeight));
    std::shared_ptr<test::TestBarSegment> segment =
        std::make_shared<test::TestBarSegment>(ui::Rect(0, 0, kRefresherBarWidth, kRefresherBarHeight));
    std::shared_ptr<CoreBarItem::Refresher> knobItem = CoreBarItem::Refresher::create("title.refresher");
    std::shared_ptr<CoreBarItem::CubeRefresher> cubeItem = CoreBarItem::CubeRefresher::create("title.cube", 40);
    std::shared_ptr<tables::CoreScrollView> knobList = tables::CoreScrollView::create(ui::Rect(0, 0, 320, 400));
    std::shared_ptr<tables::CoreScrollView> cubeList = tables::CoreScrollView::create(ui::Rect(0, 0, 320, 400));
};

TEST_F(RefreshersScreenshot, TheKnobArmedAtFullWidthAndTheCubeMidRoll) {
    content->setBackgroundColor(face->background.color);
    content->addSubview(bar);
    segment->setBackgroundColor(face->navigationBar.background.color);
    bar->addSubview(segment);
    knobItem->setTitle("Articles");
    knobItem->applyTitle();
    place(knobItem, knobList, 0);
    place(cubeItem, cubeList, 200);

    // The knob is pulled in two steps, 60 and then 120, within one drag; the cube takes a single
    // step of 50, which leaves it half rolled.
    drag(knobItem, knobList, 60);
    drag(knobItem, knobList, 120);
    drag(cubeItem, cubeList, 50);
    // Must come before the checks below, which expect the settled knob width and rotation.
    frames.settle();
    const auto& refresher = knobItem->refresherView();
    ASSERT_TRUE(refresher->ready());
    ASSERT_NEAR(refresher->knob()->frame().width(), 32, 0.01);
    const auto cube = cubeItem->extendedView();
    ASSERT_NEAR(cube->rotation(), 0.5, 0.01);

    auto& host = show();
    // Lets the window draw before the picture is taken.
    test::waitForFrames(host.host().widget(), 2);
    const auto shot = test::Screenshot::take(*m_window, "refreshers");
    ASSERT_GT(shot.width(), 0) << shot.error();

    // The container's sublayer transform lifts everything in it by half a status line.
    const double lift = knobItem->container()->sublayerTransform3D().m42;
    // The knob's frame is relative to the refresher and the refresher's to the status view, so the
    // origins are added up; frames leave out the sublayer transform, hence the separate lift.
    const ui::Rect knob = refresher->knob()->frame();
    const ui::Rect status = knobItem->status()->frame();
    const ui::Point knobCentre(status.minX() + refresher->frame().minX() + knob.midX(),
                               status.minY() + refresher->frame().minY() + knob.midY() + lift);
    const ui::Color image = face->navigationBar.image;
    // The face's own alpha is scaled, not replaced: an image colour of alpha 0.8 would give ink of
    // 0.4 over the bar.
    const ui::Color knobInk = overBar(image.withAlpha(image.rgba().alpha * 0.5));
    EXPECT_TRUE(shot.shows("the knob's centre", knobCentre.x, knobCentre.y, knobInk, 0.05));
    // The knob is 32 points wide, so its ends lie 16 from the centre: 14 to the left is 2 points
    // inside, and 20 to the right is 4 points outside.
    EXPECT_TRUE(shot.shows("the knob's left end", knobCentre.x - 14, knobCentre.y, knobInk, 0.05));
    EXPECT_TRUE(shot.shows("beyond the knob's right end", knobCentre.x + 20, knobCentre.y,
                           face->navigationBar.background.color, 0.02));

    // Half way through its roll the cube shows its arrow face above, its front below left and its side below
    // right; the faces are faint washes of the bar's image colour, the side the strongest.
    const ui::Rect frame = cube->frame();
    // Only x needs the container's origin, 200 for the cube, because the container sits at y = 0.
    const ui::Point middle(cubeItem->container()->frame().minX() + frame.midX(), frame.midY());
    const auto wash = [&](double alpha) { return overBar(image.withAlpha(image.rgba().alpha * alpha)); };
    EXPECT_TRUE(shot.shows("the front face", middle.x - 20, middle.y + 20, wash(0.1), 0.02));
    EXPECT_TRUE(shot.shows("the side face", middle.x + 15, middle.y + 20, wash(0.15), 0.02));
    EXPECT_TRUE(shot.shows("the arrow face beside its arrow", middle.x - 20, middle.y - 20, wash(0.1), 0.02));
    // A negative check: something must be drawn here that differs from the plain wash by more than
    // the tolerance.
    EXPECT_FALSE(shot.shows("the arrow on its face", middle.x, middle.y - 15, wash(0.1), 0.06));
    EXPECT_TRUE(
        shot.shows("the bar beside the cube", middle.x + 60, middle.y, face->navigationBar.background.color, 0.02));
}

} // namespace
} // namespace tarvel::corekit::nav
