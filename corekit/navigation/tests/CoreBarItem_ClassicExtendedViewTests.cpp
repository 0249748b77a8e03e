#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/base/Fonts.h"
#include "corekit/navigation/CoreBarItem_TitleView.h"
#include "corekit/navigation/TarvelIconBarItem.h"
#include "corekit/tables/CoreScrollView.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::nav {
namespace {

using Container = CoreBarItem::ClassicExtendedViewBase::ContainerView;

// A list scrolled so that `visible` points of top spacing show above its content.
std::shared_ptr<tables::CoreScrollView> list(double spacingTop, double visible) {
    auto scrollView = tables::CoreScrollView::create(ui::Rect(0, 0, 320, 400));
    scrollView->setSpacingTop(spacingTop);
    scrollView->setBounds(ui::Rect(0, spacingTop - visible, 320, 400));
    return scrollView;
}

// The bar lays a 2× container out at 200 points wide.
void place(const std::shared_ptr<Container>& container, double height = 52) {
    container->layer()->setContentsScale(2);
    container->setFrame(ui::Rect(0, 0, 200, height));
}

double labelLine() {
    return fonts::semibold15()->lineHeight();
}

TEST(ClassicExtendedView, APullBeyondTheTopSpacingDampsThePictureAndShowsItFully) {
    auto item = CoreBarItem::TitleView::create("title.image");
    const auto scrollView = list(0, 60);
    ASSERT_EQ(scrollView->visibleSpacingTop(), 60);
    item->setAssociatedScrollView(scrollView);
    const auto& container = item->container();
    place(container);

    // H = 112: the label rises by floor2(112·0.25·60 / (112 + 15)) = 13, the picture by d = floor2(2.92) = 2.5.
    const ui::Rect label = item->label()->frame();
    EXPECT_EQ(label, ui::Rect(0, 112 - 52 - 13, 200, 52));
    const double c = std::floor((52 - 1.1 * labelLine()) / 2 * 2) / 2;
    EXPECT_EQ(item->extendedView()->frame(), ui::Rect(78, c + label.minY() - 44 - 2.5, 44, 44));
    EXPECT_EQ(item->extendedView()->alpha(), 1);
    EXPECT_EQ(item->label()->alpha(), 1);
    EXPECT_EQ(item->status()->frame().minY(), label.minY() + 26 + labelLine() / 2);
}

TEST(ClassicExtendedView, AtRestThePictureIsHiddenAndTheLabelOnlyWhenItFadesWithIt) {
    for (const bool hiddenWhenCollapsed : {false, true}) {
        auto item = CoreBarItem::TitleView::create("title.image");
        const auto resting = list(0, 0);
        item->setAssociatedScrollView(resting);
        item->container()->hiddenWhenCollapsed = hiddenWhenCollapsed;
        place(item->container());
        EXPECT_EQ(item->label()->frame(), ui::Rect(0, 0, 200, 52)) << "no lift";
        EXPECT_EQ(item->extendedView()->alpha(), 0);
        EXPECT_EQ(item->label()->alpha(), hiddenWhenCollapsed ? 0 : 1);
        EXPECT_EQ(item->status()->alpha(), hiddenWhenCollapsed ? 0 : 1);
    }
}

TEST(ClassicExtendedView, WithoutAScrollViewItFollowsItsOwnFrame) {
    const struct {
        double height;
        double fade;   // raw: the renderer clamps it, the container keeps it
        double labelY; // H − 52 − the damped lift floor2(H·0.25·x / (H + 0.25·x)), x = H − 52
        bool imageOnly;
    } cases[] = {{104, 1, 52 - 11.5, false}, {130, 1, 78 - 16.5, false}, {26, -0.5, -26, false}, {104, 1, 40.5, true}};
    for (const auto& c : cases) {
        auto item = CoreBarItem::TitleView::create("title.image");
        item->container()->hiddenWhenCollapsed = true;
        item->container()->imageOnly = c.imageOnly;
        place(item->container(), c.height);
        EXPECT_DOUBLE_EQ(item->extendedView()->alpha(), c.fade) << c.height;
        EXPECT_DOUBLE_EQ(item->label()->alpha(), c.fade) << c.height;
        EXPECT_EQ(item->label()->frame().minY(), c.labelY) << c.height;
        if (c.imageOnly) {
            EXPECT_EQ(item->extendedView()->frame().minY(), std::floor((c.height - 44) / 2));
        }
    }
}

TEST(ClassicExtendedView, TheViewIsTheContainerOfItsOwnPictureClass) {
    auto item = CoreBarItem::TitleView::create("title.image");
    auto icon = TarvelIconBarItem::create("icon");
    const auto own = item->container();
    item->setView(icon->container());
    item->setView(ui::View::create());
    EXPECT_EQ(item->view(), own);
    auto again = CoreBarItem::TitleView::create("title.other");
    item->setView(again->container());
    EXPECT_EQ(item->view(), again->container());

    EXPECT_TRUE(item->hasFlexibleHeight());
    EXPECT_TRUE(item->wantsAssociatedScrollView());
    EXPECT_TRUE(item->isFlexible());
    EXPECT_EQ(own->autoresizingMask(), ui::View::Autoresizing::heightSizable);

    auto scrollView = list(0, 0);
    icon->setAssociatedScrollView(scrollView);
    EXPECT_EQ(icon->container()->associatedScrollView(), scrollView);
    scrollView.reset();
    EXPECT_EQ(icon->associatedScrollView(), nullptr) << "held weakly";
}

TEST(ClassicExtendedView, AFaceChangeColoursTheTextAndThePicture) {
    const auto face = CoreFace::sharedDark();
    for (const bool tinting : {true, false}) {
        auto item = CoreBarItem::TitleView::create("title.image", 44, tinting);
        item->container()->setFace(face);
        item->faceDidChange();
        EXPECT_EQ(item->label()->textColor(), face->navigationBar.title);
        EXPECT_EQ(item->status()->textColor(), face->navigationBar.text);
        EXPECT_EQ(item->extendedView()->color(), tinting ? std::optional(face->navigationBar.image) : std::nullopt);
    }
    auto icon = TarvelIconBarItem::create("icon");
    icon->container()->setFace(face);
    icon->faceDidChange();
    EXPECT_EQ(icon->extendedView()->front().color(), face->navigationBar.image);
}

TEST(TarvelIconBar, TheCubeSitsLowerWithoutATitleAndTurnsAwayAsTheListIsPulled) {
    auto icon = TarvelIconBarItem::create("icon.accounts");
    EXPECT_TRUE(icon->coversWholeBar());
    EXPECT_EQ(icon->extendedView()->frame().size, ui::Size(78, 78));
    EXPECT_EQ(icon->contentWidth(), 78);
    const auto lowered = ui::Transform3D::makeTranslation(0, 20, 0);
    EXPECT_EQ(icon->extendedView()->sublayerTransform3D(), lowered) << "made without a title";
    const struct {
        std::optional<std::string> title;
        bool lower;
    } titles[] = {{"Accounts", false}, {" \n\t", true}, {"", true}, {std::nullopt, true}};
    for (const auto& t : titles) {
        icon->setTitle(t.title);
        icon->updateIconOffset();
        EXPECT_EQ(icon->extendedView()->sublayerTransform3D(), t.lower ? lowered : ui::Transform3D::identity())
            << t.title.value_or("none");
    }

    const struct {
        double pull;
        double alpha;
    } pulls[] = {{0, 1}, {50, 0.5}, {100, 0}, {150, 0}};
    for (const auto& p : pulls) {
        const auto pulled = list(0, p.pull);
        icon->setAssociatedScrollView(pulled);
        place(icon->container());
        EXPECT_DOUBLE_EQ(icon->extendedView()->root()->alpha(), p.alpha) << p.pull;
    }
    auto spaced = list(80, 120); // 40 beyond a top spacing of 80
    icon->setAssociatedScrollView(spaced);
    place(icon->container());
    EXPECT_DOUBLE_EQ(icon->extendedView()->root()->alpha(), 0.6);
}

} // namespace
} // namespace tarvel::corekit::nav
