/*
 * Checks the geometry, visibility and colours of a cube view built from three face layers. The
 * root layer's alpha serves as the rotation, from 0 for flat to 1 for fully turned, so the tests
 * turn the cube with setAlpha or an animator. Face points are converted into the view's layer to
 * see where they land. The star face is drawn into a cairo surface and read back pixel by pixel.
 */
#include <memory>

#include <cairo.h>
#include <gtest/gtest.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/controls/CoreCubeView.h"
#include "corekit/controls/TarvelIconView.h"
#include "corekit/controls/tests/ManualFrames.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit {
namespace {

using PlainCube = CoreCubeView<CoreCubeSideLayer, CoreCubeSideLayer, CoreCubeSideLayer>;

// Where a point of a face is seen in the cube view's own layer.
ui::Point seen(const CoreCubeViewBase& view, const ui::Layer& face, ui::Point point) {
    // The conversion runs through the root's and the face's transforms, so the result includes
    // rotation, spacing and centring.
    return face.convertPointToLayer(point, view.layer().get());
}

// The radius starts at 44 / 10 = 4.4, is halved at 0.05 and is gone by 0.15. At that point the
// side is already visible while the top is still hidden.
TEST(CoreCubeView, TheRotationShowsTheSideFirstThenTheTopAndSquaresTheFront) {
    struct RotationCase {
        double rotation;
        bool sideShown, topShown;
        double cornerRadius;
    };
    const RotationCase cases[] = {
        {0, false, false, 4.4}, // size / 10
        {0.05, false, false, 2.2},
        {0.15, true, false, 0},
        {1, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        auto cube = PlainCube::create(ui::Rect(0, 0, 100, 100));
        // A new cube is not ready until a rotation has been set, even if that rotation is 0.
        EXPECT_FALSE(cube->isReady());
        cube->root()->setAlpha(c.rotation);
        EXPECT_TRUE(cube->isReady());
        EXPECT_EQ(cube->rotation(), c.rotation);
        EXPECT_EQ(cube->side().isHidden(), !c.sideShown);
        EXPECT_EQ(cube->top().isHidden(), !c.topShown);
        EXPECT_NEAR(cube->front().cornerRadius(), c.cornerRadius, 1e-9);
        EXPECT_EQ(cube->top().rotation(), c.rotation) << "every face hears the rotation";
        EXPECT_EQ(cube->root()->opacity(), 1) << "the root's alpha is the rotation, not its opacity";
    }
}

TEST(CoreCubeView, AFlatCubeShowsItsFrontAtFullSizeInTheMiddleAndAnOddSpacingShiftsByHalfAPoint) {
    struct SpacingCase {
        double spacing;
        double shift;
    };
    for (const SpacingCase c : {SpacingCase{1, -0.5}, SpacingCase{2, 0}, SpacingCase{3, -0.5}}) {
        SCOPED_TRACE(c.spacing);
        // The front is 44 wide in a view of 100, so its margin is (100 - 44) / 2 = 28 and its far
        // edge 72. A spacing of 1 or 3 moves x to 27.5 and 71.5 and leaves y alone.
        auto cube = PlainCube::create(ui::Rect(0, 0, 100, 100), 44, c.spacing);
        cube->root()->setAlpha(0);
        const ui::Point topLeft = seen(*cube, cube->front(), {0, 0});
        const ui::Point bottomRight = seen(*cube, cube->front(), {44, 44});
        EXPECT_NEAR(topLeft.x, 28 + c.shift, 1e-9);
        EXPECT_NEAR(topLeft.y, 28, 1e-9);
        EXPECT_NEAR(bottomRight.x, 72 + c.shift, 1e-9);
        EXPECT_NEAR(bottomRight.y, 72, 1e-9);
    }
}

TEST(CoreCubeView, AtFullRotationTheTopShowsAboveTheFrontAndTheSideToItsRight) {
    auto cube = PlainCube::create(ui::Rect(0, 0, 100, 100), 44, 2);
    // The rotation must be set before any point is converted, as it places the faces.
    cube->root()->setAlpha(1);
    const ui::Point front = seen(*cube, cube->front(), {22, 22});
    // In a face of 44, (22, 0) is the middle of the upper edge and (44, 22) that of the right
    // edge. Y grows downwards, so "above" means a smaller y.
    const ui::Point frontTop = seen(*cube, cube->front(), {22, 0});
    const ui::Point frontRight = seen(*cube, cube->front(), {44, 22});
    const ui::Point top = seen(*cube, cube->top(), {22, 22});
    const ui::Point side = seen(*cube, cube->side(), {22, 22});
    EXPECT_LT(top.y, frontTop.y) << "the top lies above the front's upper edge";
    EXPECT_GT(side.x, frontRight.x) << "the side lies right of the front's right edge";
    EXPECT_LT(front.x, 50) << "turned, the front moves left of the middle";
    EXPECT_GT(front.y, 50) << "and below it";
}

TEST(CoreCubeView, TheBackgroundColourColoursEveryFaceAndTheStarFaceKeepsItsOwn) {
    const ui::Color red = ui::Color::sRGB(1, 0, 0);
    auto plain = PlainCube::create(ui::Rect(0, 0, 60, 60));
    EXPECT_EQ(plain->backgroundColor(), ui::Color::black()) << "black at first";
    plain->setBackgroundColor(red);
    EXPECT_EQ(plain->backgroundColor(), red);
    for (const ui::Layer* face : {static_cast<ui::Layer*>(&plain->front()), static_cast<ui::Layer*>(&plain->top()),
                                  static_cast<ui::Layer*>(&plain->side())})
        EXPECT_EQ(face->backgroundColor(), red);
    // The qualified call reads the plain layer's own colour, not the cube colour that the root
    // answers with.
    EXPECT_EQ(plain->root()->ui::Layer::backgroundColor(), std::nullopt) << "the root itself shows nothing";

    auto icon = TarvelIconView::create(ui::Rect(0, 0, 60, 60));
    icon->setBackgroundColor(red);
    EXPECT_EQ(icon->backgroundColor(), std::nullopt) << "read from the front's background, which the star leaves";
    // The star face takes the cube's colour as its drawing colour, so its background stays empty
    // and the view's getter finds none, while the top is coloured as in a plain cube.
    EXPECT_EQ(icon->front().color(), red);
    EXPECT_TRUE(icon->front().needsDisplay());
    EXPECT_EQ(icon->top().backgroundColor(), red);
}

TEST(CoreCubeView, ResizingKeepsTheCubeCentredAndTheRotationSprings) {
    test::ManualFrames frames;
    auto cube = PlainCube::create(ui::Rect(0, 0, 100, 100));
    EXPECT_EQ(cube->root()->position(), ui::Point(50, 50));
    // The root is placed at the middle of the view's own bounds, so a new origin changes nothing,
    // while a size of 60 × 80 puts it at (30, 40).
    cube->setFrame(ui::Rect(10, 10, 100, 100));
    EXPECT_EQ(cube->root()->position(), ui::Point(50, 50)) << "a move leaves the root";
    cube->setFrame(ui::Rect(10, 10, 60, 80));
    EXPECT_EQ(cube->root()->position(), ui::Point(30, 40));

    // Sets the starting value without animation; the animator then runs from 0 to 1, and two
    // frames must leave it strictly between.
    cube->root()->setAlpha(0);
    anim::AnimatableViewAnimator(cube->root()).setAlpha(1);
    frames.run(2);
    EXPECT_GT(cube->rotation(), 0);
    EXPECT_LT(cube->rotation(), 1);
    frames.settle();
    EXPECT_EQ(cube->rotation(), 1);
    EXPECT_FALSE(cube->top().isHidden());
}

TEST(CoreCubeView, TheStarFaceDrawsItsColourWithTheStarCutOutAndNothingWithout) {
    TarvelStarCubeSideLayer star;
    star.setFrame(ui::Rect(0, 0, 44, 44));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 44, 44);
    cairo_t* cairo = cairo_create(surface);
    {
        // Each display gets a context of its own in its own block, so this one is gone before the
        // next drawing starts on the same cairo_t.
        ui::GraphicsContext context(cairo);
        star.display(context);
        EXPECT_FALSE(context.hasDrawn()) << "no colour, no drawing";
    }
    star.setColor(ui::Color::sRGB(0, 0, 1));
    EXPECT_TRUE(star.needsDisplay());
    {
        ui::GraphicsContext context(cairo);
        star.display(context);
    }
    // Cairo requires a flush before the pixels are read directly, or pending drawing could be
    // missing.
    cairo_surface_flush(surface);
    const auto alphaAt = [&](int x, int y) {
        // Rows are stride bytes apart, which may exceed width × 4. Offset 3 is the high byte on a
        // little-endian machine.
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return row[x * 4 + 3]; // ARGB32 in native order: alpha is the high byte
    };
    // In a face of 44 the middle is (22, 22), and the arm is sampled 8 pixels above it. The other
    // two samples lie near the left and lower edges, outside the star.
    EXPECT_EQ(alphaAt(22, 22), 0) << "the star's centre is cut out";
    EXPECT_EQ(alphaAt(22, 14), 0) << "and its upper arm";
    EXPECT_EQ(alphaAt(3, 22), 255) << "the colour beside the star";
    EXPECT_EQ(alphaAt(22, 42), 255) << "and below it";
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);

    star.setContentsScale(2);
    EXPECT_TRUE(star.needsDisplay()) << "a new scale redraws";
}

} // namespace
} // namespace tarvel::corekit
