#include <gtest/gtest.h>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/tests/Canvas.h"

namespace tarvel::ui {
namespace {

TEST(GraphicsContext, MultipliesTheGlobalAlphaIntoEverySourceAndRestoresItWithTheState) {
    Canvas canvas;
    auto& c = canvas.context;
    c.setFillColor(Color::grey(0, 0.5));
    c.save();
    c.setAlpha(0.5);
    c.setFillColor(Color::black());
    c.fillRect(Rect(0, 0, 10, 10));
    c.setStrokeColor(Color::black());
    c.setLineWidth(4);
    c.strokeRect(Rect(20, 20, 20, 20));
    c.restore();
    c.fillRect(Rect(50, 50, 10, 10));
    EXPECT_NEAR(canvas.alphaAt(5, 5), 128, 1) << "the fill under alpha 0.5";
    EXPECT_NEAR(canvas.alphaAt(20, 30), 128, 1) << "the stroke under alpha 0.5";
    EXPECT_NEAR(canvas.alphaAt(55, 55), 128, 1) << "the colour before the save, at alpha 1 again";
    EXPECT_DOUBLE_EQ(c.alpha(), 1);
    c.setAlpha(3);
    EXPECT_DOUBLE_EQ(c.alpha(), 1) << "clamped";
}

TEST(GraphicsContext, FillsRingsByTheChosenRule) {
    Path ring;
    ring.addEllipse(Rect(10, 10, 80, 80));
    ring.addEllipse(Rect(30, 30, 40, 40)); // the same direction: winding fills the hole, even-odd leaves it
    for (auto rule : {GraphicsContext::FillRule::winding, GraphicsContext::FillRule::evenOdd}) {
        Canvas canvas;
        canvas.context.fillPath(ring, rule);
        EXPECT_EQ(canvas.alphaAt(20, 50), 255) << "the ring itself";
        EXPECT_EQ(canvas.alphaAt(50, 50), rule == GraphicsContext::FillRule::winding ? 255 : 0) << "the hole";
    }
}

TEST(GraphicsContext, TheClearBlendModeErasesAndEndsWithItsState) {
    Canvas canvas;
    auto& c = canvas.context;
    c.fillRect(Rect(0, 0, 100, 100));
    c.save();
    c.setBlendMode(GraphicsContext::BlendMode::clear);
    c.fillRect(Rect(0, 0, 50, 100));
    c.restore();
    c.setFillColor(Color::grey(0, 0.5));
    c.fillRect(Rect(0, 0, 100, 10));
    EXPECT_EQ(canvas.alphaAt(25, 50), 0) << "the cleared half";
    EXPECT_EQ(canvas.alphaAt(75, 50), 255) << "the half left alone";
    EXPECT_NEAR(canvas.alphaAt(25, 5), 128, 1) << "normal blending again after the restore";
}

TEST(GraphicsContext, ClipsInTheCurrentCoordinatesAndReportsTheClipBox) {
    Canvas canvas;
    auto& c = canvas.context;
    c.translate(10, 20);
    c.clipToRect(Rect(0, 0, 30, 30));
    const Rect box = c.clipBoundingBox();
    EXPECT_EQ(box, Rect(0, 0, 30, 30));
    c.scale(2, 2);
    EXPECT_EQ(c.clipBoundingBox(), Rect(0, 0, 15, 15)) << "in the scaled coordinates";
    Path triangle;
    triangle.moveTo({0, 0});
    triangle.lineTo({20, 0});
    triangle.lineTo({0, 20});
    triangle.close();
    c.clipToPath(triangle);
    c.fillRect(Rect(-50, -50, 200, 200));
    EXPECT_EQ(canvas.alphaAt(12, 22), 255) << "inside both clips";
    EXPECT_EQ(canvas.alphaAt(38, 48), 0) << "inside the rectangle, outside the triangle";
    EXPECT_EQ(canvas.alphaAt(5, 5), 0) << "outside the rectangle";
}

TEST(GraphicsContext, ATransparencyLayerCompositesItsDrawingAsOne) {
    Canvas canvas;
    auto& c = canvas.context;
    c.setAlpha(0.5);
    c.beginTransparencyLayer();
    EXPECT_DOUBLE_EQ(c.alpha(), 1) << "inside a layer alpha starts at 1";
    c.fillRect(Rect(0, 0, 60, 60));
    c.fillRect(Rect(40, 40, 60, 60)); // overlaps the first: opaque within the group
    c.endTransparencyLayer();
    EXPECT_DOUBLE_EQ(c.alpha(), 0.5);
    EXPECT_NEAR(canvas.alphaAt(10, 10), 128, 1);
    EXPECT_NEAR(canvas.alphaAt(50, 50), 128, 1) << "the overlap is not darker";
    EXPECT_TRUE(c.hasDrawn());
}

TEST(GraphicsContext, BlendModesActOnlyWhereTheShapeIsDrawn) {
    using Mode = GraphicsContext::BlendMode;
    struct Case {
        Mode mode;
        std::uint32_t inside; // over opaque red, filling with half-transparent blue
    };
    const Case cases[] = {
        {Mode::sourceIn, 0x80000080u},       // the source where the destination is
        {Mode::destinationOut, 0x80800000u}, // the destination less the source's alpha
        {Mode::copy, 0x80000080u},
        {Mode::clear, 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Canvas canvas;
        auto& g = canvas.context;
        g.setFillColor(Color::sRGB(1, 0, 0));
        g.fillRect(Rect(0, 0, 100, 100));
        g.setBlendMode(c.mode);
        g.setFillColor(Color::sRGB(0, 0, 1, 0.5));
        g.fillRect(Rect(0, 0, 50, 50));
        EXPECT_NEAR(static_cast<int>(canvas.pixel(25, 25) >> 24), static_cast<int>(c.inside >> 24), 1);
        EXPECT_NEAR(static_cast<int>(canvas.pixel(25, 25) & 0xff), static_cast<int>(c.inside & 0xff), 1);
        EXPECT_EQ(canvas.pixel(75, 75), 0xffff0000u) << "outside the rectangle nothing changes";
    }
}

TEST(GraphicsContext, DrawsImagesUprightStretchedOverTheRectangle) {
    // Top row red, bottom row blue.
    const auto image = Image::fromBitmap(Bitmap{1, 2, {0xffff0000u, 0xff0000ffu}});
    Canvas canvas;
    canvas.context.setAlpha(0.5);
    canvas.context.drawImage(*image, Rect(10, 20, 40, 60));
    EXPECT_EQ(canvas.pixel(30, 25), 0x80800000u) << "the top row at the top, under the alpha";
    EXPECT_EQ(canvas.pixel(30, 75), 0x80000080u);
    EXPECT_EQ(canvas.alphaAt(9, 50), 0) << "nothing beside the rectangle";
    EXPECT_EQ(canvas.alphaAt(30, 81), 0);
    canvas.context.drawImage(*Image::empty(), Rect(0, 0, 100, 100));
    EXPECT_EQ(canvas.alphaAt(5, 5), 0) << "an empty image draws nothing";
}

TEST(GraphicsContext, FillsALinearGradientAtAnAngle) {
    const GraphicsContext::GradientStop stops[] = {{Color::white(), 0}, {Color::black(), 1}};
    Path box;
    box.addRect(Rect(0, 0, 100, 100));
    Canvas down;
    down.context.fillPathWithLinearGradient(box, {std::begin(stops), std::end(stops)}, 90);
    EXPECT_GT(down.pixel(50, 1) & 0xff, 250u) << "90 degrees runs from the top down";
    EXPECT_LT(down.pixel(50, 98) & 0xff, 5u);
    EXPECT_EQ(down.pixel(1, 50), down.pixel(98, 50)) << "constant across";
    Canvas across;
    across.context.fillPathWithLinearGradient(box, {std::begin(stops), std::end(stops)}, 0);
    EXPECT_GT(across.pixel(1, 50) & 0xff, 250u);
    EXPECT_LT(across.pixel(98, 50) & 0xff, 5u);
}

TEST(GraphicsContext, ATransparencyLayerCastsItsShadowAsOne) {
    Canvas canvas;
    auto& g = canvas.context;
    g.setShadow(GraphicsContext::Shadow{Size(0, 0), 8, Color::black()});
    g.beginTransparencyLayer();
    g.setFillColor(Color::white());
    g.fillRect(Rect(30, 30, 40, 40));
    g.endTransparencyLayer();
    EXPECT_EQ(canvas.pixel(50, 50), 0xffffffffu) << "the drawing above its shadow";
    EXPECT_GT(canvas.alphaAt(27, 50), 40) << "the shadow just outside the edge";
    EXPECT_LT(canvas.pixel(27, 50) & 0xff, 10u) << "in the shadow's black";
    EXPECT_EQ(canvas.alphaAt(5, 5), 0) << "nothing far away";
    g.fillRect(Rect(0, 80, 10, 10));
    EXPECT_EQ(canvas.alphaAt(12, 85), 0) << "a fill outside a layer casts none";
}

TEST(GraphicsContext, ConvertsRectanglesToDeviceSpace) {
    Canvas canvas;
    canvas.context.translate(0, 40);
    canvas.context.scale(2, -2);
    const Rect device = canvas.context.convertToDeviceSpace(Rect(0, 0, 100, 100));
    EXPECT_EQ(device, Rect(0, -160, 200, 200));
}

TEST(GraphicsContext, KeepsAStackOfCurrentContexts) {
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    Canvas outer, inner;
    {
        CurrentGraphicsContext a(outer.context);
        {
            CurrentGraphicsContext b(inner.context);
            EXPECT_EQ(GraphicsContext::current(), &inner.context);
        }
        EXPECT_EQ(GraphicsContext::current(), &outer.context);
    }
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    EXPECT_FALSE(outer.context.hasDrawn());
}

} // namespace
} // namespace tarvel::ui
