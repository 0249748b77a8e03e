#include <gtest/gtest.h>

#include "platform/ui/GraphicsContext.h"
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
