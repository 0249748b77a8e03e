/*
 * Checks the registry through which the layout knows its views: two-way maps from cells and
 * headers to index paths, sections and represented objects, and the pooling that empties them. The
 * tests register views by hand instead of running a layout pass, so a rule is seen on its own. The
 * two directions must stay in step: moving a view to another key, or giving its key to another
 * view, clears the old entry on both sides.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/tables/tests/TableTestSupport.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::tables {
namespace {

// Counts resets instead of performing them: the override does not call the base, so nothing but
// the counter changes.
class CountingCell final : public CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;
    void resetForReuse() override { ++resets; }
    int resets = 0;
};

class CoreTableViewLayoutRegistry : public test::TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        anim::DisplayLinkManager::shared().setSource(&source);
    }
    void TearDown() override {
        // The maps are emptied while the table still exists, and the shared manager then lets go
        // of source before the fixture that owns it is destroyed.
        layout().resetViewMaps();
        anim::DisplayLinkManager::shared().setSource(nullptr);
        TableTest::TearDown();
    }
    // Without an argument the cell gets the identifier "cell". With std::nullopt it has none, and
    // such a cell is hidden when enqueued but enters no pool.
    std::shared_ptr<CountingCell> cell(std::optional<std::string> identifier = "cell") {
        auto made = CoreTableViewCell::make<CountingCell>(CoreTableViewCellStyle::defaultStyle, std::move(identifier));
        table->addSubview(made);
        return made;
    }
    std::size_t pooled(const std::string& identifier) {
        const auto& pools = table->cellReusables().reusables();
        const auto it = pools.find(identifier);
        return it == pools.end() ? 0 : it->second.size();
    }

    ui::ManualDisplayLinkSource source{60};
    platform::ManualClock clock;
    // Declared after clock, so it is destroyed first and does not outlive the clock it refers to.
    platform::ClockOverride clockOverride{clock};
    const IndexPath p = makeIndexPath(0, 1), q = makeIndexPath(0, 2);
};

TEST_F(CoreTableViewLayoutRegistry, AViewMovedToAnotherKeyIsOnlyUnderTheNewOne) {
    auto a = cell();
    layout().setCellIndexPath(a, p);
    layout().setCellIndexPath(a, q);
    EXPECT_EQ(layout().cellForIndexPath().count(p), 0u);
    EXPECT_EQ(layout().cellForIndexPath().at(q), a);
    EXPECT_EQ(layout().indexPathForCell().at(a), q);
    EXPECT_EQ(layout().indexPathForCell().size(), 1u);

    layout().setCellIndexPath(a, std::nullopt);
    EXPECT_TRUE(layout().cellForIndexPath().empty());
    EXPECT_TRUE(layout().indexPathForCell().empty());
}

TEST_F(CoreTableViewLayoutRegistry, TakingOverAKeyClearsThePreviousHoldersEntry) {
    auto a = cell(), b = cell();
    const RepresentedObject object = std::make_shared<std::string>("article 7");
    layout().setCellIndexPath(a, p);
    layout().setCellRepresentedObject(a, object);
    // b takes over both keys while a still holds them. a must lose its reverse entries here, or
    // unregistering a later on would find p and the object there and erase what now belongs to b.
    layout().setCellIndexPath(b, p);
    layout().setCellRepresentedObject(b, object);
    EXPECT_EQ(layout().indexPathForCell().count(a), 0u);
    EXPECT_EQ(layout().representedObjectForCell().count(a), 0u);

    // Unregistering the old holder leaves the new one registered, and pooling everything spares the visible view.
    layout().setCellIndexPath(a, std::nullopt);
    layout().enqueueCell(a);
    EXPECT_EQ(layout().cellForIndexPath().at(p), b);
    EXPECT_EQ(layout().cellForRepresentedObject().at(object), b);
    EXPECT_FALSE(b->isHidden());
}

TEST_F(CoreTableViewLayoutRegistry, EnqueuingPoolsEachViewOnceHiddenAndReset) {
    auto a = cell(), b = cell(), anonymous = cell(std::nullopt);
    layout().setCellIndexPath(a, p);
    layout().setCellRepresentedObject(a, std::make_shared<int>(1)); // in both maps
    layout().setCellIndexPath(b, q);
    layout().setCellIndexPath(anonymous, makeIndexPath(0, 3));
    auto header = CoreTableViewHeaderTitleView::create("header");
    table->addSubview(header);
    layout().setHeaderViewSection(header, 0);
    layout().setHeaderViewRepresentedObject(header, std::make_shared<int>(2));

    // a can be reached through two maps, so emptying them one after the other must not enqueue it
    // twice. The header goes to a pool separate from the one for cells.
    layout().enqueueAllViews();
    EXPECT_EQ(a->resets, 1) << "enqueued once";
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(a->superview().get(), table->contentView().get()) << "a pooled view stays in the table";
    EXPECT_EQ(pooled("cell"), 2u) << "two views of one identifier in one set";
    EXPECT_TRUE(anonymous->isHidden()) << "hidden, though never pooled";
    EXPECT_EQ(table->headerFooterReusables().reusables().at("header").size(), 1u);
    EXPECT_TRUE(layout().cellForIndexPath().empty());
    EXPECT_TRUE(layout().cellForRepresentedObject().empty());
    EXPECT_TRUE(layout().headerViewForSection().empty());

    layout().enqueueCell(a);
    EXPECT_EQ(pooled("cell"), 2u) << "a view enqueued twice is there once";
}

TEST_F(CoreTableViewLayoutRegistry, WithoutItsTableAnEnqueueOnlyUnregisters) {
    CoreTableViewLayout orphan{std::weak_ptr<CoreTableView>()};
    auto a = cell();
    // Hiding and resetting are part of handing a view to the table's pool. With the weak pointer
    // empty there is no pool to hand it to, so only the map entries go.
    orphan.setCellIndexPath(a, p);
    orphan.enqueueCell(a);
    EXPECT_TRUE(orphan.cellForIndexPath().empty());
    EXPECT_FALSE(a->isHidden());
    EXPECT_EQ(a->resets, 0);
}

TEST_F(CoreTableViewLayoutRegistry, ARegisteredViewRunningASpringIsAnimatingUntilItIsPooled) {
    EXPECT_FALSE(layout().isAnimating());
    auto a = cell();
    a->setFrame(ui::Rect(0, 0, 320, 44));
    layout().setCellIndexPath(a, p);
    EXPECT_FALSE(layout().isAnimating());
    {
        anim::AnimatableViewAnimator animator(a);
        animator.setFrame(ui::Rect(0, 200, 320, 44));
    }
    source.tick();
    EXPECT_TRUE(layout().isAnimating());

    layout().cancelAllAnimations();
    EXPECT_FALSE(layout().isAnimating());
    // Read from the layer after the cancel, wherever the single tick had brought it. The next tick
    // must move it neither on to 200 nor back to 0.
    const ui::Rect stopped = a->layer()->frame();
    source.tick();
    EXPECT_EQ(a->layer()->frame(), stopped) << "the frame stays where it stood";
}

} // namespace
} // namespace tarvel::corekit::tables
