#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreLayer.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {
namespace {

// Records the window moves it is told of.
class MoveLogView final : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
    void viewWillMoveToWindow(ui::Window* window) override { log.push_back(window ? "willMove" : "willLeave"); }
    std::vector<std::string> log;
};

std::shared_ptr<CoreKitView> kitView(ui::Rect frame) {
    return CoreKitView::create(frame);
}

TEST(CoreKitView, AFreshViewIsBackedByATransparentCoreLayerThatScalesToFill) {
    auto view = kitView(ui::Rect(0, 0, 10, 10));
    auto layer = std::dynamic_pointer_cast<CoreLayer>(view->layer());
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->animationsEnabled);
    EXPECT_EQ(layer->cornerCurve(), ui::Layer::CornerCurve::continuous);
    EXPECT_FALSE(view->isOpaque());
    EXPECT_EQ(view->contentMode(), ui::View::ContentMode::scaleToFill);
    EXPECT_TRUE(view->isFlipped());
}

TEST(CoreKitView, IsHitWhereItsLayerIsSeenNotAtItsOldFrame) {
    auto container = kitView(ui::Rect(0, 0, 200, 200));
    auto moved = kitView(ui::Rect(10, 10, 50, 50));
    auto inner = kitView(ui::Rect(0, 0, 10, 10));
    moved->addSubview(inner);
    container->addSubview(moved);
    moved->layer()->setPosition({100, 100}); // where an animation has it now (anchor at the top left)

    EXPECT_EQ(container->hitTest({130, 130}), moved);
    EXPECT_EQ(container->hitTest({105, 105}), inner) << "subviews are found as if the frame were at the layer";
    EXPECT_EQ(container->hitTest({20, 20}), container) << "the old frame is empty now";
}

TEST(CoreKitView, NothingInsideAnInvisibleOrDisabledViewIsHit) {
    struct HiddenCase {
        const char* name;
        void (*hide)(CoreKitView&);
    };
    const HiddenCase cases[] = {
        {"opacity 0", [](CoreKitView& v) { v.layer()->setOpacity(0); }},
        {"hidden layer", [](CoreKitView& v) { v.layer()->setHidden(true); }},
        {"interaction off", [](CoreKitView& v) { v.setIsUserInteractionEnabled(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto container = kitView(ui::Rect(0, 0, 100, 100));
        auto faded = kitView(ui::Rect(10, 10, 50, 50));
        auto visible = kitView(ui::Rect(0, 0, 50, 50)); // fully opaque itself
        faded->addSubview(visible);
        container->addSubview(faded);
        ASSERT_EQ(container->hitTest({20, 20}), visible);
        c.hide(*faded);
        EXPECT_EQ(container->hitTest({20, 20}), container);
    }
}

TEST(CoreKitView, AnUnhittableViewLetsClicksThroughToWhatIsBehindButNotPastItsSubviews) {
    auto container = kitView(ui::Rect(0, 0, 100, 100));
    auto overlay = CoreKitView::Unhittable::create(ui::Rect(0, 0, 100, 100));
    auto button = kitView(ui::Rect(10, 10, 20, 20));
    overlay->addSubview(button);
    container->addSubview(overlay);
    EXPECT_EQ(container->hitTest({15, 15}), button);
    EXPECT_EQ(container->hitTest({60, 60}), container);
}

TEST(CoreKitView, ReorderingKeepsTheViewInItsWindow) {
    auto window = ui::Window::create(ui::Rect(0, 0, 100, 100));
    auto container = kitView(ui::Rect(0, 0, 100, 100));
    window->contentView()->addSubview(container);
    auto back = kitView(ui::Rect());
    auto front = std::make_shared<MoveLogView>(ui::Rect());
    container->addSubview(back);
    container->addSubview(front);
    front->log.clear();

    container->addSubview(front, ui::View::Ordering::below, nullptr);
    EXPECT_EQ(container->subviews().front(), front);
    EXPECT_EQ(container->layer()->sublayers().front(), front->layer());
    container->addSubview(front);
    EXPECT_EQ(container->subviews().back(), front);
    EXPECT_TRUE(front->log.empty()) << "it never left the window";
    EXPECT_EQ(front->window(), window);
}

TEST(CoreKitView, AViewTakenFromAnotherParentKeepsWhatItsLayerShows) {
    auto from = kitView(ui::Rect(0, 0, 100, 100));
    auto to = kitView(ui::Rect(0, 0, 100, 100));
    auto moving = kitView(ui::Rect(0, 0, 10, 10));
    from->addSubview(moving);
    moving->layer()->setPosition({40, 30}); // mid-animation, the view's own values behind
    moving->layer()->setOpacity(0.5f);

    to->addSubview(moving, ui::View::Ordering::above, nullptr);
    EXPECT_EQ(moving->frame(), ui::Rect(40, 30, 10, 10));
    EXPECT_EQ(moving->alphaValue(), 0.5);
}

TEST(CoreKitView, OnlyARedrawingViewPassesRectsToItsLayer) {
    auto view = kitView(ui::Rect(0, 0, 50, 50));
    view->setNeedsDisplayInRect(ui::Rect(0, 0, 5, 5));
    EXPECT_FALSE(view->layer()->needsDisplay());
    EXPECT_FALSE(view->needsDisplay());

    view->layer()->setNeedsDisplayOnBoundsChange(true);
    view->setNeedsDisplayInRect(ui::Rect(0, 0, 5, 5));
    EXPECT_EQ(view->layer()->dirtyRect(), ui::Rect(0, 0, 5, 5));

    auto other = kitView(ui::Rect(0, 0, 50, 50));
    other->setNeedsDisplay();
    EXPECT_EQ(other->layer()->dirtyRect(), ui::Rect(0, 0, 50, 50)) << "the whole layer, in any mode";
}

TEST(CoreKitView, ARedrawingViewIsDrawnAgainAtItsWindowsScale) {
    auto window = ui::Window::create(ui::Rect(0, 0, 100, 100));
    window->setBackingScaleFactor(2);
    auto scaled = kitView(ui::Rect(0, 0, 10, 10));
    auto redrawn = kitView(ui::Rect(0, 0, 10, 10));
    redrawn->layer()->setNeedsDisplayOnBoundsChange(true);
    window->contentView()->addSubview(scaled);
    window->contentView()->addSubview(redrawn);
    EXPECT_EQ(scaled->layer()->contentsScale(), 2);
    EXPECT_FALSE(scaled->layer()->needsDisplay());
    EXPECT_EQ(redrawn->layer()->contentsScale(), 2);
    EXPECT_TRUE(redrawn->layer()->needsDisplay());
}

TEST(CoreKitView, InteractionOffReachesEveryToolkitViewInsideUpToAPlainView) {
    auto outer = kitView(ui::Rect());
    auto inner = kitView(ui::Rect());
    auto plain = ui::View::create();
    auto beyond = kitView(ui::Rect());
    outer->addSubview(inner);
    inner->addSubview(plain);
    plain->addSubview(beyond);
    outer->setIsUserInteractionEnabled(false);
    EXPECT_TRUE(outer->isUserInteractionDisabledInHierarchy());
    EXPECT_TRUE(inner->isUserInteractionDisabledInHierarchy());
    EXPECT_FALSE(beyond->isUserInteractionDisabledInHierarchy());
}

} // namespace
} // namespace tarvel::corekit
