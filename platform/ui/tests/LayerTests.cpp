#include <numbers>

#include <gtest/gtest.h>

#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TransformLayer.h"

namespace tarvel::ui {
namespace {

void expectNear(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

std::shared_ptr<Layer> layerWithFrame(Rect frame) {
    auto layer = Layer::create();
    layer->setFrame(frame);
    return layer;
}

TEST(Layer, FrameFollowsPositionAnchorAndTransform) {
    auto layer = Layer::create();
    layer->setBounds(Rect(0, 0, 100, 50));
    layer->setPosition({60, 45});
    EXPECT_EQ(layer->frame(), Rect(10, 20, 100, 50));
    layer->setAnchorPoint({0, 0});
    EXPECT_EQ(layer->frame(), Rect(60, 45, 100, 50));
    layer->setAnchorPoint({0.5, 0.5});
    layer->setTransform(Transform3D::makeScale(2, 2, 1)); // about the anchor point
    EXPECT_EQ(layer->frame(), Rect(-40, -5, 200, 100));
    layer->setFrame(Rect(0, 0, 100, 50)); // the bounds scale with the frame under a transform
    EXPECT_EQ(layer->bounds().size, (Size{50, 25}));
    EXPECT_EQ(layer->position(), (Point{50, 25}));
    EXPECT_EQ(layer->frame(), Rect(0, 0, 100, 50));
}

TEST(Layer, ConvertsThroughTransformsAndScrolledBoundsAndBack) {
    auto root = layerWithFrame(Rect(0, 0, 400, 400));
    auto scroller = layerWithFrame(Rect(50, 50, 200, 200));
    scroller->setBounds(Rect(0, 40, 200, 200)); // scrolled down by 40
    auto turned = layerWithFrame(Rect(20, 60, 100, 50));
    turned->setTransform(Transform3D::makeRotation(std::numbers::pi / 2, 0, 0, 1));
    auto sibling = layerWithFrame(Rect(300, 10, 50, 50));
    root->addSublayer(scroller);
    scroller->addSublayer(turned);
    root->addSublayer(sibling);

    // The rotated layer's centre sits at its position; its (0, 0) corner turns about that centre.
    expectNear(turned->convertPointToLayer({50, 25}, root.get()), {50 + 70, 50 + 85 - 40});
    expectNear(turned->convertPointToLayer({0, 0}, scroller.get()), {70 + 25, 85 - 50});
    const Point start{12, 34};
    const Point there = turned->convertPointToLayer(start, sibling.get());
    expectNear(sibling->convertPointToLayer(there, turned.get()), start);
    expectNear(turned->convertPointFromLayer(there, sibling.get()), start);

    // Perspective in the sublayer transform: a point and back still meet.
    Transform3D perspective;
    perspective.m34 = -1.0 / 500;
    scroller->setSublayerTransform(perspective.rotated(0.3, 0, 1, 0));
    expectNear(root->convertPointToLayer(turned->convertPointToLayer(start, root.get()), turned.get()), start);
}

TEST(Layer, ACollapsedTransformIsNeverHitAndLeavesPointsUnconverted) {
    auto root = layerWithFrame(Rect(0, 0, 100, 100));
    auto bar = layerWithFrame(Rect(0, 0, 100, 20));
    root->addSublayer(bar);
    bar->setTransform(Transform3D::makeScale(1, 0, 1)); // a collapsing bar
    EXPECT_EQ(root->hitTest({50, 10}), root);
    EXPECT_EQ(bar->convertPointFromLayer({50, 10}, root.get()), (Point{50, 10}));
    EXPECT_EQ(root->convertPointToLayer({50, 10}, bar.get()), (Point{50, 10}));
}

TEST(Layer, HitTestFindsTheFrontMostVisibleLayer) {
    auto root = layerWithFrame(Rect(0, 0, 100, 100));
    auto back = layerWithFrame(Rect(0, 0, 60, 60));
    auto front = layerWithFrame(Rect(40, 40, 60, 60));
    root->addSublayer(back);
    root->addSublayer(front);
    EXPECT_EQ(root->hitTest({50, 50}), front);
    EXPECT_EQ(root->hitTest({10, 10}), back);
    back->setZPosition(1); // drawn in front, so hit in front
    EXPECT_EQ(root->hitTest({50, 50}), back);
    back->setHidden(true);
    EXPECT_EQ(root->hitTest({50, 50}), front);

    auto poking = layerWithFrame(Rect(50, 50, 40, 40)); // reaches out of front's bounds, to (130, 130) in root's
    front->addSublayer(poking);
    EXPECT_EQ(root->hitTest({110, 110}), poking);
    front->setMasksToBounds(true);
    EXPECT_EQ(root->hitTest({110, 110}), nullptr);
    EXPECT_EQ(root->hitTest({95, 95}), poking);
}

TEST(Layer, HitTestSurvivesALayerRemovedDuringTheWalk) {
    class Leaving final : public Layer {
    public:
        std::shared_ptr<Layer> hitTest(Point) override {
            removeFromSuperlayer(); // drops the last reference
            return nullptr;
        }
    };
    auto root = layerWithFrame(Rect(0, 0, 100, 100));
    auto back = layerWithFrame(Rect(0, 0, 100, 100));
    root->addSublayer(back);
    std::weak_ptr<Layer> leaving;
    {
        auto layer = std::make_shared<Leaving>();
        leaving = layer;
        root->addSublayer(layer);
    }
    EXPECT_EQ(root->hitTest({10, 10}), back);
    EXPECT_TRUE(leaving.expired());
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>>{back}));
}

TEST(Layer, TransformLayerKeepsDepthAndIsNotHitItself) {
    auto root = layerWithFrame(Rect(0, 0, 200, 200));
    auto cube = TransformLayer::create();
    cube->setFrame(Rect(0, 0, 200, 200));
    auto face = layerWithFrame(Rect(50, 50, 100, 100));
    root->addSublayer(cube);
    cube->addSublayer(face);
    EXPECT_EQ(root->hitTest({10, 10}), root);
    EXPECT_EQ(root->hitTest({100, 100}), face);
    // A face turned edge-on collapses: nothing of it is under any point.
    face->setTransform(Transform3D::makeRotation(std::numbers::pi / 2, 0, 1, 0));
    EXPECT_EQ(root->hitTest({100, 100}), root);
}

TEST(Layer, SublayerOrderingAndRemoval) {
    auto root = Layer::create();
    auto a = Layer::create(), b = Layer::create(), c = Layer::create();
    root->addSublayer(a);
    root->insertSublayer(b, 0);
    root->insertSublayerAbove(c, b.get());
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>>{b, c, a}));
    root->insertSublayerBelow(a, b.get());
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>>{a, b, c}));
    auto other = Layer::create();
    other->addSublayer(b); // taken from its old superlayer
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>>{a, c}));
    EXPECT_EQ(b->superlayer(), other);
    c->removeFromSuperlayer();
    EXPECT_EQ(c->superlayer(), nullptr);
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>>{a}));
}

TEST(Layer, KeepsValuesAsSetAndTracksItsContents) {
    auto layer = Layer::create();
    layer->setOpacity(1.5f);
    EXPECT_EQ(layer->opacity(), 1.5f);
    layer->setOpacity(-0.25f);
    EXPECT_EQ(layer->opacity(), -0.25f);
    EXPECT_EQ(gravityNamed(gravityName(ContentsGravity::resizeAspectFill)), ContentsGravity::resizeAspectFill);
    EXPECT_EQ(gravityName(ContentsGravity::bottomLeft), "bottomLeft");
    EXPECT_FALSE(gravityNamed("middle"));

    layer->setBounds(Rect(0, 0, 10, 10));
    EXPECT_FALSE(layer->needsDisplay());
    layer->setNeedsDisplayOnBoundsChange(true);
    layer->setBounds(Rect(0, 0, 20, 10));
    EXPECT_TRUE(layer->needsDisplay());
    EXPECT_FALSE(layer->contentsAreValid());
    EXPECT_EQ(layer->dirtyRect(), Rect(0, 0, 20, 10));

    auto shape = ShapeLayer::create();
    EXPECT_EQ(shape->fillColor(), Color::black());
    EXPECT_FALSE(shape->strokeColor());
}

} // namespace
} // namespace tarvel::ui
