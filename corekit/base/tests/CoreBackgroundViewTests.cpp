#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreBackgroundView.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Roles.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transform3D.h"

namespace tarvel::corekit {
namespace {

using Background = CoreFace::Background;

class BackgroundBarView final : public CoreKitView, public roles::BarView {};
class BackgroundHeader final : public CoreBackgroundView, public roles::TableHeaderFooterView {
public:
    using CoreBackgroundView::CoreBackgroundView;
};
class BackgroundWrapper final : public CoreKitView, public roles::NavigationWrapper {
public:
    using CoreKitView::CoreKitView;
};

const ui::Color kRed = ui::Color::sRGB(1, 0, 0);
const ui::Color kTint = ui::Color::sRGB(0, 0, 1, 0.25);

Background plain(ui::Color color, std::optional<ui::Color> overlay = std::nullopt) {
    return Background{color, overlay, std::nullopt};
}
Background material(std::int64_t kind, std::optional<ui::Color> overlay = std::nullopt) {
    return Background{kRed, overlay, kind};
}

// The auxiliary views among the view's subviews, back to front, as letters: e effect, o overlay, c clear.
std::string auxiliaries(const CoreBackgroundView& view) {
    std::string seen;
    for (const auto& subview : view.subviews()) {
        if (subview == view.effectView())
            seen += 'e';
        else if (subview == view.overlayView())
            seen += 'o';
        else if (subview == view.clearView())
            seen += 'c';
    }
    return seen;
}

TEST(CoreBackgroundView, EachKindOfBackgroundMakesExactlyTheViewsItNeeds) {
    struct KindCase {
        const char* what;
        std::any background;
        const char* views;
        std::optional<ui::Color> own; // the view's own background colour
    };
    const KindCase cases[] = {
        {"a colour", kRed, "", kRed},
        {"a background without material", plain(kRed), "", kRed},
        {"a background without material, with an overlay", plain(kRed, kTint), "o", kRed},
        {"a material", material(CoreFace::Material::contentBackground), "e", ui::Color::clear()},
        {"a material with an overlay", material(CoreFace::Material::sidebar, kTint), "eo", ui::Color::clear()},
        {"nothing", std::any(), "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto view = CoreBackgroundView::create(ui::Rect(0, 0, 100, 40));
        view->addSubview(CoreKitView::create(ui::Rect(0, 0, 10, 10))); // content stays in front of them
        view->setBackground(c.background);
        EXPECT_EQ(auxiliaries(*view), c.views);
        EXPECT_EQ(view->subviews().back()->frame(), ui::Rect(0, 0, 10, 10));
        EXPECT_EQ(view->backgroundColor(), c.own);
        EXPECT_EQ(view->clearView(), nullptr);
        if (view->effectView()) {
            EXPECT_EQ(view->effectView()->frame(), view->bounds());
            EXPECT_EQ(view->effectView()->visualEffectView()->material(),
                      std::any_cast<Background>(c.background).material);
            EXPECT_FALSE(view->needsSizeAdjustment());
        }
        if (view->overlayView()) {
            EXPECT_EQ(view->overlayView()->backgroundColor(), kTint);
        }
    }
}

TEST(CoreBackgroundView, AnEqualBackgroundChangesNothingWhileAColourIsSetAgain) {
    auto view = CoreBackgroundView::create(ui::Rect(0, 0, 100, 40));
    view->setBackground(material(CoreFace::Material::sidebar, kTint));
    const auto effect = view->effectView();
    const auto overlay = view->overlayView();
    overlay->setBackgroundColor(kRed); // marks what a second pass would repaint
    view->setBackground(material(CoreFace::Material::sidebar, kTint));
    EXPECT_EQ(view->effectView(), effect);
    EXPECT_EQ(view->overlayView(), overlay);
    EXPECT_EQ(overlay->backgroundColor(), kRed);
    EXPECT_EQ(auxiliaries(*view), "eo");

    view->setBackground(kRed);
    view->setBackgroundColor(kTint);
    view->setBackground(kRed);
    EXPECT_EQ(view->backgroundColor(), kRed);
}

TEST(CoreBackgroundView, MovesBetweenStatesAndDropsWhatTheNewOneDoesNotNeed) {
    auto view = CoreBackgroundView::create(ui::Rect(0, 0, 100, 40));
    view->setBackground(material(CoreFace::Material::sidebar, kTint));
    const auto effect = view->effectView();

    view->setBackground(material(CoreFace::Material::contentBackground));
    EXPECT_EQ(view->effectView(), effect) << "an effect view stays for another material";
    EXPECT_EQ(effect->visualEffectView()->material(), CoreFace::Material::contentBackground);
    EXPECT_EQ(auxiliaries(*view), "e") << "no overlay: the old overlay view goes";

    view->setBackground(plain(kRed, kTint));
    EXPECT_EQ(auxiliaries(*view), "o");
    EXPECT_EQ(effect->superview(), nullptr);
    EXPECT_EQ(view->backgroundColor(), kRed);

    view->setBackground(material(CoreFace::Material::sidebar, kTint));
    EXPECT_EQ(auxiliaries(*view), "eo") << "a new effect view goes behind the overlay kept from before";

    view->setBackground(std::any());
    EXPECT_EQ(auxiliaries(*view), "");
    EXPECT_TRUE(view->subviews().empty());
    EXPECT_EQ(view->backgroundColor(), std::nullopt);
}

TEST(CoreBackgroundView, TheSidebarMaterialInABarOrAHeaderShowsNoEffectView) {
    auto bar = std::make_shared<BackgroundBarView>();
    auto inBar = CoreBackgroundView::create(ui::Rect(0, 0, 100, 40));
    bar->addSubview(inBar);
    inBar->setBackground(material(CoreFace::Material::contentBackground));
    ASSERT_NE(inBar->effectView(), nullptr);
    inBar->setBackground(material(CoreFace::Material::sidebar));
    EXPECT_EQ(inBar->effectView(), nullptr) << "the bar shows the column's material";
    EXPECT_EQ(auxiliaries(*inBar), "");
    EXPECT_TRUE(inBar->needsSizeAdjustment());

    // A header over a column's material: the hole shows what the column's effect view paints.
    auto column = CoreBackgroundView::create(ui::Rect(0, 0, 100, 300));
    column->setBackground(material(CoreFace::Material::sidebar));
    auto header = std::make_shared<BackgroundHeader>(ui::Rect(0, 20, 100, 30));
    column->addSubview(header);
    header->addSubview(CoreKitView::create(ui::Rect(0, 0, 10, 10)));
    header->setBackground(material(CoreFace::Material::sidebar));
    const auto clear = header->clearView();
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(header->effectView(), nullptr);
    EXPECT_EQ(auxiliaries(*header), "c");
    EXPECT_EQ(header->subviews().front(), clear);
    EXPECT_EQ(clear->frame(), header->bounds());
    EXPECT_EQ(clear->layer()->compositingFilter(), "clear");
    EXPECT_TRUE(clear->layer()->masksToBounds());
    EXPECT_EQ(clear->backgroundColor(), materialColor(CoreFace::Material::sidebar, ui::SystemAppearance::light));

    header->setBackground(material(CoreFace::Material::sidebar, kTint));
    EXPECT_EQ(header->clearView(), clear) << "made once";
    header->setBackground(material(CoreFace::Material::contentBackground));
    EXPECT_EQ(header->clearView(), nullptr);
    EXPECT_EQ(auxiliaries(*header), "e") << "other materials get an effect view in a header too";
}

TEST(CoreBackgroundView, InAColumnWrapperTheEffectViewLivesInTheWrapperAndGoesWithTheView) {
    auto wrapper = std::make_shared<BackgroundWrapper>(ui::Rect(0, 0, 400, 300));
    auto behind = CoreKitView::create(ui::Rect(0, 0, 400, 300));
    wrapper->addSubview(behind);
    auto column = CoreBackgroundView::create(ui::Rect(30, 0, 200, 300));
    wrapper->addSubview(column);
    column->setBackground(material(CoreFace::Material::sidebar, kTint));

    const auto effect = column->effectView();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->superview(), wrapper);
    EXPECT_EQ(wrapper->subviews().front(), effect);
    EXPECT_EQ(effect->frame(), ui::Rect(0, 0, 200, 300));
    EXPECT_EQ(effect->sublayerTransform3D(), ui::Transform3D::makeTranslation(30, 0, 0));
    EXPECT_EQ(effect->autoresizingMask(), ui::View::Autoresizing::notSizable);
    EXPECT_TRUE(column->needsSizeAdjustment());
    EXPECT_EQ(auxiliaries(*column), "o");

    column->setFrame(ui::Rect(30, 0, 250, 280));
    EXPECT_EQ(effect->frame(), ui::Rect(0, 0, 250, 280)) << "a resize carries over";
    EXPECT_EQ(effect->sublayerTransform3D(), ui::Transform3D::makeTranslation(30, 0, 0));
    column->setFrame(ui::Rect(60, 10, 250, 280));
    EXPECT_EQ(effect->frame(), ui::Rect(0, 0, 250, 280)) << "a move keeps the effect view's own y";
    EXPECT_EQ(effect->sublayerTransform3D(), ui::Transform3D::makeTranslation(60, 0, 0)) << "and shifts it to the x";

    wrapper->addSubview(CoreKitView::create());
    column->removeFromSuperview();
    column.reset();
    EXPECT_EQ(effect->superview(), nullptr);
    EXPECT_EQ(wrapper->subviews().size(), 2u);
}

TEST(CoreVisualEffectView, StandsAtXZeroAndShiftsItsEffectBy_x) {
    auto view = CoreVisualEffectView::create();
    view->setFrame(ui::Rect(30, 0, 200, 50));
    EXPECT_EQ(view->frame(), ui::Rect(0, 0, 200, 50));
    EXPECT_EQ(view->sublayerTransform3D(), ui::Transform3D::makeTranslation(30, 0, 0));
    EXPECT_EQ(view->visualEffectView()->frame(), ui::Rect(0, 0, 200, 50));
    EXPECT_FALSE(view->layer()->masksToBounds());

    view->setFrame(ui::Rect(0, 5, 100, 50));
    EXPECT_EQ(view->frame(), ui::Rect(0, 5, 100, 50));
    EXPECT_EQ(view->sublayerTransform3D(), ui::Transform3D::identity());
    EXPECT_EQ(view->visualEffectView()->frame(), ui::Rect(0, 0, 100, 50)) << "the effect fills the view";
}

TEST(CoreBackgroundView, ClicksPassThroughTheEffectAndOverlayViews) {
    auto container = CoreKitView::create(ui::Rect(0, 0, 300, 100));
    auto view = CoreBackgroundView::create(ui::Rect(0, 0, 300, 100));
    auto button = CoreKitView::create(ui::Rect(200, 0, 50, 50));
    view->addSubview(button);
    view->setBackground(material(CoreFace::Material::contentBackground, kTint));
    container->addSubview(view);
    ASSERT_EQ(auxiliaries(*view), "eo");

    EXPECT_EQ(container->hitTest(ui::Point(210, 10)), button);
    EXPECT_EQ(container->hitTest(ui::Point(50, 50)), view) << "the background view itself, not its overlay or effect";
    EXPECT_EQ(view->effectView()->hitTest(ui::Point(50, 50)), nullptr);
    EXPECT_EQ(view->overlayView()->hitTest(ui::Point(50, 50)), nullptr);
}

} // namespace
} // namespace tarvel::corekit
