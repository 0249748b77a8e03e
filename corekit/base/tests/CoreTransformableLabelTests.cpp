#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/Animator_Configuration.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreTransformableLabel.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Font.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit {
namespace {

using Label = CoreTransformableLabel;
using ui::Rect;
using ui::Transform3D;

std::shared_ptr<const ui::Font> morphFont(double size = 13) {
    return ui::Font::system(size, ui::FontWeight::regular);
}

bool isFinite(const Transform3D& t) {
    for (const double v : {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24, t.m31, t.m32, t.m33, t.m34, t.m41,
                           t.m42, t.m43, t.m44})
        if (!std::isfinite(v))
            return false;
    return true;
}

// Frames by hand on the shared display-link manager, with a clock that only the frames move.
class CoreTransformableLabelTests : public ::testing::Test {
protected:
    void SetUp() override { anim::DisplayLinkManager::shared().setSource(&source); }
    void TearDown() override {
        for (int i = 0; i < 5000 && !anim::DisplayLinkManager::shared().isPaused(); ++i)
            source.tick();
        anim::DisplayLinkManager::shared().setSource(nullptr);
    }

    std::shared_ptr<Label> makeLabel(const std::string& text, TextAlignment alignment = TextAlignment::left) {
        auto label = Label::create(Rect(0, 0, 300, 40));
        label->update({.text = text, .font = morphFont(), .alignment = alignment}, false);
        return label;
    }
    // Runs frames until nothing of the label moves; every transform seen on the way is checked.
    void settle(Label& label) {
        for (int i = 0; i < 3000; ++i) {
            bool moving = false;
            for (const auto& view : label.subviews()) {
                EXPECT_TRUE(isFinite(view->sublayerTransform3D())) << "frame " << i;
                EXPECT_TRUE(std::isfinite(view->alpha())) << "frame " << i;
                moving = moving || anim::AnimatableViewAnimator::Checker(view).isAnimating();
            }
            if (!moving)
                return;
            source.tick();
        }
        ADD_FAILURE() << "still moving";
    }

    ui::ManualDisplayLinkSource source{60};
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
};

TEST_F(CoreTransformableLabelTests, TheContainerIsAsWideAsTheTextAndPlacedByAlignment) {
    struct PlacementCase {
        TextAlignment alignment;
        double tx;
    };
    for (const auto& c : {PlacementCase{TextAlignment::left, 0}, PlacementCase{TextAlignment::left, 20},
                          PlacementCase{TextAlignment::center, 0}, PlacementCase{TextAlignment::right, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.alignment) * 100 + c.tx);
        auto label = makeLabel("Inbox", c.alignment);
        label->update({.tx = c.tx}, false);
        const Rect frame = label->container()->frame();
        const double width = label->container()->label()->textWidth();
        EXPECT_EQ(frame.size.width, width);
        EXPECT_EQ(frame.size.height, morphFont()->lineHeight());
        EXPECT_EQ(frame.minY(), std::round((40 - frame.size.height) / 2));
        const double x = c.alignment == TextAlignment::center  ? std::floor((300 - width) / 2)
                         : c.alignment == TextAlignment::right ? 300 - width
                                                               : c.tx;
        EXPECT_EQ(frame.minX(), x);
        EXPECT_EQ(label->container()->label()->frame(), label->container()->bounds()) << "the label fills it";
    }
    // A long text is cut to the width left of tx.
    auto label = makeLabel(std::string(200, 'w'));
    label->update({.tx = 20}, false);
    EXPECT_EQ(label->container()->frame().minX(), 20);
    EXPECT_EQ(label->container()->frame().size.width, 280);
}

TEST_F(CoreTransformableLabelTests, AChangeWithoutAnimationStaysInTheSameContainer) {
    auto label = makeLabel("Inbox");
    const auto container = label->container();
    container->label()->layer()->setNeedsDisplay();
    label->update({.textColor = ui::Color::sRGB(1, 0, 0)}, false);
    EXPECT_EQ(label->container(), container);
    EXPECT_EQ(label->subviews().size(), 1u);
    EXPECT_EQ(container->label()->text(), std::optional<std::string>("Inbox")) << "the text kept";
    EXPECT_EQ(container->label()->textColor(), ui::Color::sRGB(1, 0, 0));
    EXPECT_FALSE(anim::AnimatableViewAnimator::Checker(container).isAnimating());

    label->update({.text = "Archive and more"}, false);
    EXPECT_EQ(container->frame().size.width, container->label()->textWidth()) << "laid out again";
}

TEST_F(CoreTransformableLabelTests, MorphingToAnEmptyTextKeepsEveryTransformFinite) {
    auto label = makeLabel("Inbox");
    const auto old = label->container();
    label->update({.text = ""}, true);
    const auto made = label->container();
    ASSERT_NE(made, old);
    EXPECT_EQ(label->subviews().size(), 2u);
    EXPECT_EQ(made->frame().size.width, 0);
    EXPECT_TRUE(isFinite(made->sublayerTransform3D()));
    EXPECT_EQ(made->sublayerTransform3D().m11, 1) << "no width to scale from: a cross-fade";
    settle(*label);
    ASSERT_EQ(label->subviews().size(), 1u) << "the old copy removed itself";
    EXPECT_EQ(label->subviews().front(), made);
    EXPECT_EQ(made->alpha(), 1);
    EXPECT_EQ(made->sublayerTransform3D(), Transform3D::identity());
}

TEST_F(CoreTransformableLabelTests, TheNewCopyStartsAtTheOldOnesPlaceAndSize) {
    // A longer text flush right: the new copy ends flush right at its own width and starts looking like the old.
    auto label = makeLabel("Inbox", TextAlignment::right);
    const Rect before = label->container()->frame();
    const auto old = label->container();
    label->update({.text = "Inbox and Archive", .font = morphFont(26)}, true);
    const auto made = label->container();
    const Rect after = made->frame();
    EXPECT_EQ(after.maxX(), 300);
    EXPECT_GT(after.size.width, before.size.width);
    const Transform3D start = made->sublayerTransform3D();
    EXPECT_NEAR(start.m11, before.size.width / after.size.width, 1e-9);
    EXPECT_NEAR(start.m22, 0.5, 1e-9) << "13 points over 26";
    EXPECT_NEAR(start.m41, before.minX() - after.minX(), 1e-9);
    EXPECT_NEAR(start.m42, before.minY() - after.minY(), 1e-9);
    EXPECT_EQ(made->alpha(), 0);

    source.tick();
    source.tick();
    EXPECT_GT(made->alpha(), 0) << "fading in";
    EXPECT_LT(old->alpha(), 1) << "fading out";
    EXPECT_GT(old->sublayerTransform3D().m22, 1) << "the old copy grows towards the new size";
    settle(*label);
    EXPECT_EQ(label->subviews().size(), 1u);
    EXPECT_EQ(made->sublayerTransform3D(), Transform3D::identity());
}

TEST_F(CoreTransformableLabelTests, TheContainerKeepsToThePixelGrid) {
    auto container = Label::LabelContainer::create();
    container->layer()->setContentsScale(2);
    container->setFrame(Rect(10.3, 5.6, 20.2, 16.1));
    EXPECT_EQ(container->frame(), Rect(10.5, 5.5, 20.5, 16.5)) << "origin rounded, size rounded up";
    EXPECT_EQ(container->label()->frame(), Rect(0, 0, 20.5, 16.5));
    EXPECT_EQ(container->layer()->anchorPoint(), ui::Point(0, 0)) << "scaled from its top-left corner";
}

TEST_F(CoreTransformableLabelTests, ResizingLaysTheContainerOutAgain) {
    auto label = makeLabel("Inbox", TextAlignment::right);
    label->setFrame(Rect(0, 0, 400, 40));
    EXPECT_EQ(label->container()->frame().maxX(), 400);
}

TEST_F(CoreTransformableLabelTests, WithAnimationsOffTheChangeEndsAtOnce) {
    anim::Animator::Configuration::setForcedDisabled(true);
    auto label = makeLabel("Inbox");
    label->update({.text = "Archive"}, true);
    for (int i = 0; i < 3 && label->subviews().size() > 1; ++i)
        source.tick();
    anim::Animator::Configuration::setForcedDisabled(false);
    EXPECT_EQ(label->subviews().size(), 1u);
    EXPECT_EQ(label->container()->alpha(), 1);
}

} // namespace
} // namespace tarvel::corekit
