#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TreePainter.h"
#include "platform/ui/View.h"
#include "platform/ui/tests/Canvas.h"

namespace tarvel::ui {
namespace {

// Fills its bounds in its colour and counts its draws.
class SwatchView final : public View {
public:
    SwatchView(Rect frame, Color colour) : View(frame), m_colour(colour) {}
    void draw(GraphicsContext& context, Rect /*dirtyRect*/) override {
        ++draws;
        context.setFillColor(m_colour);
        context.fillRect(bounds());
    }
    int draws = 0;

private:
    Color m_colour;
};

std::shared_ptr<Layer> square(Rect frame) {
    auto layer = Layer::create();
    layer->setAnchorPoint({0, 0});
    layer->setFrame(frame);
    layer->setBackgroundColor(Color::black());
    return layer;
}

TEST(TreePainter, ClampsOpacityWhenDrawingAndKeepsTheModelsValue) {
    Canvas canvas;
    auto root = square(Rect(0, 0, 100, 100));
    root->setBackgroundColor(std::nullopt);
    const struct {
        float opacity;
        int alpha;
    } cases[] = {{2.0f, 255}, {-1.0f, 0}, {0.5f, 128}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (int i = 0; i < 4; ++i) {
        auto layer = square(Rect(i * 20, 0, 10, 10));
        layer->setOpacity(cases[i].opacity);
        root->addSublayer(layer);
    }
    TreePainter::paintLayer(canvas.context, *root);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(canvas.alphaAt(i * 20 + 5, 5), cases[i].alpha, 1) << "opacity " << cases[i].opacity;
    EXPECT_EQ(root->sublayers()[0]->opacity(), 2.0f);
}

TEST(TreePainter, LeavesOutLayersWithGeometryThatIsNotFinite) {
    Canvas canvas;
    auto root = square(Rect(0, 0, 100, 100));
    root->setBackgroundColor(std::nullopt);
    auto broken = square(Rect(0, 0, 10, 10));
    broken->setPosition({std::numeric_limits<double>::infinity(), 0});
    auto skewed = square(Rect(20, 0, 10, 10));
    skewed->setTransform(Transform3D::makeScale(std::nan(""), 1, 1));
    root->addSublayer(broken);
    root->addSublayer(skewed);
    root->addSublayer(square(Rect(40, 0, 10, 10)));
    TreePainter::paintLayer(canvas.context, *root);
    EXPECT_EQ(canvas.alphaAt(45, 5), 255) << "the finite sibling is still drawn";
    EXPECT_EQ(canvas.alphaAt(25, 5), 0);
}

TEST(TreePainter, RoundsAndMasksToBoundsWithSublayersClipped) {
    Canvas canvas;
    auto card = square(Rect(10, 10, 80, 80));
    card->setCornerRadius(20);
    card->setMasksToBounds(true);
    auto overhang = square(Rect(40, 40, 100, 100)); // reaches past the card
    card->addSublayer(overhang);
    TreePainter::paintLayer(canvas.context, *card);
    EXPECT_EQ(canvas.alphaAt(12, 12), 0) << "the rounded corner";
    EXPECT_EQ(canvas.alphaAt(50, 50), 255) << "the centre";
    EXPECT_EQ(canvas.alphaAt(95, 60), 0) << "the sublayer outside the card";
    EXPECT_EQ(canvas.alphaAt(87, 87), 0) << "the sublayer in the rounded corner";
}

TEST(TreePainter, DrawsViewsWithAndWithoutLayersInTheirPlaces) {
    Canvas canvas;
    auto top = View::create(Rect(0, 0, 100, 100));
    auto plain = std::make_shared<SwatchView>(Rect(10, 10, 30, 30), Color::black());
    plain->setBoundsOrigin({5, 5}); // scrolled: its content moves up and left
    auto backed = std::make_shared<SwatchView>(Rect(60, 60, 20, 20), Color::black());
    backed->setWantsLayer(true);
    auto turned = ShapeLayer::create();
    Path bar;
    bar.addRect(Rect(0, 0, 20, 4));
    turned->setPath(bar);
    turned->setPosition({20, 0});
    turned->setBounds(Rect(0, 0, 20, 4));
    turned->setAnchorPoint({0, 0});
    turned->setTransform(Transform3D::makeRotation(M_PI / 2, 0, 0, 1)); // about its top left: +x to +y
    auto holder = View::create(Rect(0, 50, 50, 50));
    holder->setWantsLayer(true);
    holder->layer()->addSublayer(turned);
    top->addSubview(plain);
    top->addSubview(backed);
    top->addSubview(holder);
    TreePainter::paintView(canvas.context, *top);
    EXPECT_EQ(canvas.alphaAt(12, 12), 255) << "the plain view";
    EXPECT_EQ(canvas.alphaAt(38, 38), 255);
    EXPECT_EQ(canvas.alphaAt(9, 9), 0);
    EXPECT_EQ(canvas.alphaAt(65, 65), 255) << "the layer-backed view's contents";
    EXPECT_EQ(canvas.alphaAt(18, 65), 255) << "the turned bar in a view's layer";
    EXPECT_EQ(canvas.alphaAt(30, 52), 0) << "where the bar would be unturned";
    EXPECT_EQ(plain->draws, 1);
    EXPECT_FALSE(backed->needsDisplay());
    EXPECT_TRUE(backed->layer()->contentsAreValid());
}

} // namespace
} // namespace tarvel::ui
