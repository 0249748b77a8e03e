#include <memory>

#include <gtest/gtest.h>

#include "platform/ui/AnimatableView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tarvel::ui {
namespace {

Transform3D shifted(double x) {
    return Transform3D::makeTranslation(x, 0, 0);
}

TEST(AnimatableView, PixelFloorAlignsDownToTheScreensPixels) {
    struct FloorCase {
        double value, scale, expected;
    };
    const FloorCase cases[] = {
        {10.3, 2, 10.0}, {10.3, 1, 10.0}, {10.75, 2, 10.5}, {-0.25, 2, -0.5}, {7.9, 3, 23.0 / 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.scale);
        auto layer = Layer::create(); // a stand-alone layer's scale is its contentsScale
        layer->setContentsScale(c.scale);
        EXPECT_DOUBLE_EQ(pixelFloor(*layer, c.value), c.expected);
    }
}

TEST(AnimatableView, ALayerIsItsOwnBackingObjectAndMovesByItsCentre) {
    auto layer = Layer::create();
    layer->setFrame(Rect(10, 20, 100, 50));
    EXPECT_EQ(layer->backingView(), layer);
    EXPECT_EQ(layer->backingObject(), layer.get());
    EXPECT_EQ(layer->center(), (Point{60, 45}));
    layer->setCenter({0, 0});
    EXPECT_EQ(layer->frame(), Rect(-50, -25, 100, 50));

    layer->setAlpha(0.25);
    EXPECT_FLOAT_EQ(layer->opacity(), 0.25f);
    layer->setTransform3D(shifted(5));
    layer->setSublayerTransform3D(shifted(7));
    EXPECT_EQ(layer->transform(), shifted(5));
    EXPECT_EQ(layer->sublayerTransform(), shifted(7));
}

TEST(AnimatableView, AViewIsBackedByItsLayerUnlessItAnimatesItself) {
    auto plain = View::create(Rect(0, 0, 10, 10));
    ASSERT_EQ(plain->layer(), nullptr);
    auto backing = plain->backingView();
    EXPECT_TRUE(plain->wantsLayer());
    ASSERT_NE(plain->layer(), nullptr);
    EXPECT_EQ(backing, plain->layer());
    // Without a reference, the same answer, and the layer is made on first request there too.
    auto later = View::create(Rect(0, 0, 10, 10));
    const auto* object = later->backingObject();
    ASSERT_NE(later->layer(), nullptr);
    EXPECT_EQ(object, later->layer().get());

    class SelfBacked final : public View {
    public:
        using View::View;
        bool usesViewAsBackingView() const override { return true; }
    };
    auto own = std::make_shared<SelfBacked>(Rect(0, 0, 10, 10));
    EXPECT_EQ(own->backingView(), own);
    EXPECT_EQ(own->backingObject(), own.get());
    EXPECT_EQ(own->layer(), nullptr);
}

TEST(AnimatableView, AViewsScaleIsItsWindowsElseItsLayersElseOne) {
    auto view = View::create(Rect(0, 0, 10, 10));
    EXPECT_EQ(view->screenScale(), 1);
    view->setWantsLayer(true);
    view->layer()->setContentsScale(3);
    EXPECT_EQ(view->screenScale(), 3);
    EXPECT_EQ(view->layer()->screenScale(), 3); // a view's layer answers for its view
    auto window = Window::create(Rect(0, 0, 100, 100));
    window->setBackingScaleFactor(2);
    window->contentView()->addSubview(view);
    EXPECT_EQ(view->screenScale(), 2);
    EXPECT_EQ(view->layer()->screenScale(), 2);
}

TEST(AnimatableView, AViewsCentreIsWhereItsLayerIsButSettingItKeepsTheFramesSize) {
    auto view = View::initWith(Rect(0, 0, 40, 20));
    view->layer()->setPosition({100, 100}); // as an animation leaves it
    EXPECT_EQ(view->center(), (Point{120, 110}));
    view->setCenter({50, 50});
    EXPECT_EQ(view->frame(), Rect(30, 40, 40, 20));
    EXPECT_EQ(view->center(), (Point{50, 50})); // the frame placed the layer again
}

TEST(AnimatableView, AWindowMovesByItsFrameAndHasNoTransforms) {
    auto window = Window::create(Rect(100, 100, 200, 100));
    AnimatableView& animatable = *window;
    EXPECT_EQ(animatable.backingView(), nullptr);
    EXPECT_EQ(animatable.backingObject(), nullptr);
    EXPECT_EQ(animatable.center(), (Point{200, 150}));
    animatable.setCenter({0, 0});
    EXPECT_EQ(window->frame(), Rect(-100, -50, 200, 100));
    animatable.setFrame(Rect(10, 10, 300, 300));
    EXPECT_EQ(window->size(), (Size{300, 300}));

    animatable.setTransform3D(shifted(5));
    animatable.setSublayerTransform3D(shifted(5));
    EXPECT_EQ(animatable.transform3D(), Transform3D::identity());
    EXPECT_EQ(animatable.sublayerTransform3D(), Transform3D::identity());
    animatable.setAlpha(0.5);
    EXPECT_EQ(window->alphaValue(), 0.5);
    window->setBackingScaleFactor(2);
    EXPECT_EQ(animatable.screenScale(), 2);
}

} // namespace
} // namespace tarvel::ui
