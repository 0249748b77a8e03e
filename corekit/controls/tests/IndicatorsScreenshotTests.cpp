#include <memory>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/controls/CoreCubeView.h"
#include "corekit/controls/CorePullViewLayer.h"
#include "corekit/controls/TarvelIconView.h"
#include "corekit/controls/tests/ControlsScreenshotTest.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit {
namespace {

using PlainCube = CoreCubeView<CoreCubeSideLayer, CoreCubeSideLayer, CoreCubeSideLayer>;

class IndicatorsScreenshot : public test::ControlsScreenshotTest {
protected:
    IndicatorsScreenshot() : ControlsScreenshotTest(ui::Rect(0, 0, 330, 120)) {}

    // Where a point of a layer is seen in the window, from its top left.
    ui::Point inWindow(const ui::Layer& layer, ui::Point point) const {
        return layer.convertPointToLayer(point, content->layer().get());
    }

    test::ManualSprings springs;
};

TEST_F(IndicatorsScreenshot, TheIconTheTurnedCubeAndThePulledChevron) {
    const auto face = CoreFace::current();
    const ui::Color backdrop = face->background.color;
    content->setBackgroundColor(backdrop);

    // The application icon as its bar item makes it, flat: a rounded front with the star cut out.
    auto icon = TarvelIconView::create(ui::Rect(10, 10, 100, 100), 44, 2);
    const ui::Color iconColor = ui::Color::sRGB(0.1, 0.3, 0.8);
    icon->setBackgroundColor(iconColor);
    icon->root()->setAlpha(0);
    content->addSubview(icon);

    // A cube turned all the way, each face in a colour of its own.
    auto cube = PlainCube::create(ui::Rect(110, 10, 100, 100), 44, 2);
    const ui::Color front = ui::Color::sRGB(0.9, 0.2, 0.2), top = ui::Color::sRGB(0.2, 0.7, 0.2),
                    side = ui::Color::sRGB(0.9, 0.7, 0.1);
    cube->front().setColor(front);
    cube->top().setColor(top);
    cube->side().setColor(side);
    cube->root()->setAlpha(1);
    content->addSubview(cube);

    // The pull indicator at its trigger: the shape springs on into the full chevron.
    auto pullHost = CoreKitView::create(ui::Rect(220, 20, 100, 80));
    content->addSubview(pullHost);
    auto pull = CorePullViewLayer::create();
    pullHost->layer()->addSublayer(pull);
    pull->setFrame(ui::Rect(10, 20, 80, 40));
    pull->setDirection(CorePullViewLayer::Direction::next);
    pull->isTracking = true;
    pull->setDrag(1);

    // Where a leaving status label's fade ends: the model keeps an alpha of −1, the host draws it as 0.
    auto faded = CoreKitView::create(ui::Rect(300, 100, 20, 14));
    faded->setBackgroundColor(front);
    faded->setAlpha(-1);
    content->addSubview(faded);

    auto& host = show();
    springs.settle();
    test::waitForFrames(host.host().widget(), 2);
    const auto shot = test::Screenshot::take(*m_window, "cube");
    ASSERT_GT(shot.width(), 0) << shot.error();

    // The icon's front spans 38...82 both ways around the view's centre (60, 60).
    EXPECT_TRUE(shot.shows("the icon's front beside the star", 42, 60, iconColor));
    EXPECT_TRUE(shot.shows("the icon's front above the star", 60, 41, iconColor));
    EXPECT_TRUE(shot.shows("the backdrop through the star's centre", 60, 60, backdrop));
    EXPECT_TRUE(shot.shows("the backdrop at the front's rounded corner", 38.5, 38.5, backdrop, 0.1));
    EXPECT_TRUE(shot.shows("the backdrop where a turned cube would show its top", 60, 34, backdrop));

    const ui::Point frontCentre = inWindow(cube->front(), {22, 22});
    const ui::Point topCentre = inWindow(cube->top(), {22, 22});
    const ui::Point sideCentre = inWindow(cube->side(), {22, 22});
    EXPECT_TRUE(shot.shows("the cube's front", frontCentre.x, frontCentre.y, front));
    EXPECT_TRUE(shot.shows("the cube's top", topCentre.x, topCentre.y, top));
    EXPECT_TRUE(shot.shows("the cube's side", sideCentre.x, sideCentre.y, side));

    // The chevron in the shape's coordinates: wings (10, 48) and (50, 48), tip (30, 66); the bar lay on y = 30.
    const auto& shape = *pull->shapeLayer();
    const ui::Color stroke = test::over(*shape.strokeColor(), backdrop);
    const ui::Point leftArm = inWindow(shape, {20, 57}), rightArm = inWindow(shape, {40, 57});
    const ui::Point barMiddle = inWindow(shape, {30, 30});
    EXPECT_TRUE(shot.shows("the chevron's left arm", leftArm.x, leftArm.y, stroke, 0.06));
    EXPECT_TRUE(shot.shows("the chevron's right arm", rightArm.x, rightArm.y, stroke, 0.06));
    EXPECT_TRUE(shot.shows("the backdrop where the straight bar's middle was", barMiddle.x, barMiddle.y, backdrop));

    EXPECT_TRUE(shot.shows("nothing of a view at alpha −1", 310, 107, backdrop));
}

} // namespace
} // namespace tarvel::corekit
