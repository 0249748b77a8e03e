#include <memory>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/controls/tests/ManualFrames.h"
#include "corekit/navigation/CoreBarItem_Refresher.h"
#include "corekit/tables/CoreScrollView.h"

namespace tarvel::corekit::nav {
namespace {

class Owner final : public CoreBarItemRefresherDelegate {
public:
    bool refresherShouldBegin(CoreRefresherItem&) override { return allows; }
    void refresherDidTrigger(CoreRefresherItem& item) override {
        ++triggers;
        triggered = dynamic_cast<CoreBarItem::Refresher*>(&item);
    }
    bool allows = true;
    int triggers = 0;
    CoreBarItem::Refresher* triggered = nullptr;
};

// A list without top spacing pulled down by the bar item's container, which tells the item on every layout.
class PulledList {
public:
    explicit PulledList(const std::shared_ptr<CoreBarItem::ClassicExtendedViewBase>& item) : m_item(item) {
        item->setAssociatedScrollView(list);
        item->container()->setFrame(ui::Rect(0, 0, 200, 52));
    }
    void drag(double pull) {
        if (!list->isTracking())
            list->willBeginDragging();
        show(pull);
    }
    void release(double pull) {
        list->didEndDragging(false);
        show(pull);
    }
    void show(double pull) {
        list->setBounds(ui::Rect(0, -pull, 320, 400));
        m_item->container()->layoutContents();
    }
    std::shared_ptr<tables::CoreScrollView> list = tables::CoreScrollView::create(ui::Rect(0, 0, 320, 400));

private:
    std::shared_ptr<CoreBarItem::ClassicExtendedViewBase> m_item;
};

TEST(CoreBarItemRefresher, ThePullDrivesTheKnobAndTheTitleMovesUpOnceWhileItShows) {
    test::ManualFrames frames;
    auto item = CoreBarItem::Refresher::create("title.refresher");
    const auto owner = std::make_shared<Owner>();
    item->delegate = owner;
    PulledList pulled(item);
    const auto& refresher = item->refresherView();
    ASSERT_EQ(refresher->superview(), item->status());
    const double halfLine = item->status()->font()->lineHeight() / 2;
    const auto shift = [&] { return item->container()->sublayerTransform3D().m42; };

    pulled.drag(50);
    frames.settle();
    EXPECT_TRUE(refresher->active());
    EXPECT_FALSE(item->text().has_value());
    EXPECT_EQ(shift(), 0);

    pulled.drag(120);
    frames.settle();
    ASSERT_TRUE(refresher->ready());
    EXPECT_EQ(item->text(), "") << "the caption gives the knob its place";
    EXPECT_EQ(shift(), -halfLine);

    // Released past the trigger: ready and now refreshing, the caption already empty: no second shift.
    item->container()->setSublayerTransform3D(ui::Transform3D::makeTranslation(0, 5, 0));
    pulled.release(120);
    EXPECT_TRUE(refresher->refreshing());
    EXPECT_EQ(owner->triggers, 1);
    EXPECT_EQ(owner->triggered, item.get());
    EXPECT_EQ(shift(), 5);

    refresher->endRefreshing();
    EXPECT_FALSE(item->text().has_value());
    EXPECT_EQ(shift(), 0) << "back down";
    frames.settle();
}

TEST(CoreBarItemRefresher, APresentCaptionIsEmptiedWithoutShiftingAndTheItemTakesItsKnobAlong) {
    test::ManualFrames frames;
    std::shared_ptr<CoreRefresherView> knob;
    {
        auto item = CoreBarItem::Refresher::create("title.refresher");
        PulledList pulled(item);
        item->setText("Updated just now");
        pulled.drag(120);
        EXPECT_EQ(item->text(), "");
        EXPECT_EQ(item->container()->sublayerTransform3D().m42, 0);
        knob = item->refresherView();
        ASSERT_EQ(knob->superview(), item->status());
        frames.settle();
    }
    EXPECT_EQ(knob->superview(), nullptr) << "the knob left with its item";
}

TEST(CoreBarItemCubeRefresher, TheCubeFollowsTheListsPullInItsBarColour) {
    test::ManualFrames frames;
    auto item = CoreBarItem::CubeRefresher::create("title.cube", 40);
    const auto cube = item->extendedView();
    EXPECT_EQ(cube->frame().size, ui::Size(56, 56));
    EXPECT_EQ(cube->root()->size(), 56);
    EXPECT_EQ(cube->root()->spacing(), 4);
    EXPECT_EQ(cube->ty, 8);

    PulledList pulled(item);
    EXPECT_EQ(cube->associatedScrollView(), pulled.list);
    item->faceDidChange();
    EXPECT_EQ(cube->backgroundColor(), std::nullopt) << "the front draws its colour itself";
    EXPECT_EQ(cube->side().color(), face(*cube)->navigationBar.image);

    pulled.drag(50);
    frames.settle();
    EXPECT_NEAR(cube->rotation(), 0.5, 1e-3);
}

} // namespace
} // namespace tarvel::corekit::nav
