/*
 * Checks how bar segments of a navigation controller are placed, sized and filled with items. The
 * earlier tests build one segment by hand over column records, run a single layout pass on it, and
 * read the results from the segment, its column records and its item records. The later ones go
 * through Data or through the whole navigation controller, where updates build or keep the bar
 * controllers and an apply places them. State passes through the fixture: its columns and bar
 * controller belong to the segment built last, so values tied to an earlier segment have to be
 * read before the next is built.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/navigation/CoreNavigationViewController_Layout_Bar.h"
#include "corekit/navigation/tests/BarItemTestSupport.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::nav {
namespace {

using test::ItemColumn;
using Data = CoreNavigationViewController::Layout::Data;
using Record = Data::Controller;
// Serves both as an item's width and as a column's, since both are compared with the same flexible
// value.
constexpr double kBarFlex = CoreSizeableViewController::kFlexibleWidth;

// The geometry copied straight into a column's record, so a test can choose positions and coverage
// that no real column layout has to produce first.
struct BarColumn {
    double x;
    double width;
    bool visible = true;
    double coveredRight = 0;
};

// Segments built by hand over column records, in a bar of a chosen width, laid out at translation 0.
class BarLayout : public test::NavigationTest {
protected:
    // The base fixture goes first because the navigation controller is used right after it. Both
    // bars join the view, so a segment can be built on either edge.
    void SetUp() override {
        NavigationTest::SetUp();
        navigation->view()->addSubview(navigation->navigationBar());
        navigation->view()->addSubview(navigation->toolbar());
    }
    // Items a column builds: "fixed…" 48 wide, "flex…" flexible, "shrink…" 48 wide and able to shrink,
    // "title…" covering the bar with content 120 wide.
    static void addMakers(ItemColumn& column) {
        // Each maker captures its name by value, because the loop variable is gone by the time a
        // column calls the maker.
        for (const std::string name : {"fixed", "fixed2", "flex", "shrink", "title"})
            column.makers[name] = [name](const std::string& id) {
                // "title" also gets 48 here; its 120 is the content width, which matters when the
                // item slides in.
                auto item = std::make_shared<test::TraitItem>(id, name == "flex" ? kBarFlex : 48);
                item->shrinks = name == "shrink";
                item->covers = name == "title";
                if (item->covers)
                    item->content = 120;
                return item;
            };
    }
    // Builds one segment over the specs and returns it not yet laid out; the caller runs lay() on
    // it. Each call replaces the fixture's columns and bar controller.
    std::shared_ptr<Data::Bar> segment(const std::vector<BarColumn>& specs, CoreNavigationViewController::IdGroups ids,
                                       double barWidth, CoreBar::Edge edge = CoreBar::Edge::top) {
        const auto& barView = edge == CoreBar::Edge::top ? navigation->navigationBar() : navigation->toolbar();
        barView->setFrame(ui::Rect(0, 0, barWidth, 52));
        // Columns left from an earlier call would otherwise be handed to the new bar controller as
        // well.
        columns.clear();
        std::vector<std::shared_ptr<Record>> records;
        for (size_t i = 0; i < specs.size(); ++i) {
            // The ids "c0", "c1" and so on are the keys the tests use in configurations and in
            // controllerVisibility.
            auto column = ItemColumn::create("c" + std::to_string(i), specs[i].width);
            addMakers(*column);
            auto record = std::make_shared<Record>();
            record->ctrl = column;
            record->x = specs[i].x;
            record->width = specs[i].width;
            record->visible = specs[i].visible;
            record->covered.right = specs[i].coveredRight;
            columns.push_back(column);
            records.push_back(record);
        }
        // Brings the rows to one per column: a missing row becomes an empty one and a surplus row
        // is dropped.
        ids.resize(specs.size());
        barController = test::makeBarController(barView, columns, std::move(ids));
        barController->view()->setFrame(ui::Rect(0, 0, barWidth, 52));
        return std::make_shared<Data::Bar>(edge, barController, std::move(records));
    }
    void lay(Data::Bar& bar) { bar.layout(*navigation->layouter()); }

    // Columns of the segment built last, in the order of its specs.
    std::vector<std::shared_ptr<ItemColumn>> columns;
    std::shared_ptr<test::FakeBarViewController> barController;
};

TEST_F(BarLayout, OneVisibleColumnGivesTheSegmentItsFrameAndFullOverlap) {
    auto bar = segment({{0, 300}}, {{}}, 1000);
    lay(*bar);
    EXPECT_FALSE(bar->isHidden);
    EXPECT_EQ(bar->frame.minX(), 0);
    EXPECT_EQ(bar->frame.width(), 300);
    EXPECT_EQ(bar->frame.height(), 52);
    EXPECT_EQ(bar->barWidth, 300);
    EXPECT_EQ(bar->controllers[0]->barOverlaps.at(barController->identifer()), 1);
    // Has to be read before the next segment() call, which puts another controller in the fixture.
    EXPECT_EQ(barController->identifer(), "navigationBar-c0");

    auto hidden = segment({{0, 300, false}}, {{}}, 1000);
    lay(*hidden);
    EXPECT_TRUE(hidden->isHidden);
}

// The column spans 800 to 1100 in a bar of 1000, so 200 of its 300 points fit. The frame keeps
// 38.2 of the 100 points beyond the edge, while the overlap counts just the part inside, 200 /
// 300.
TEST_F(BarLayout, ASegmentPastTheRightEdgeKeepsOnlyPartOfTheOverflow) {
    auto bar = segment({{800, 300}}, {{}}, 1000);
    lay(*bar);
    EXPECT_DOUBLE_EQ(bar->frame.width(), 200 + 38.2);
    EXPECT_DOUBLE_EQ(bar->controllers[0]->barOverlaps.at(barController->identifer()), 200.0 / 300);
}

// Fixed widths are taken off the budget first and flexible items split the rest: 300 - 48 - 48
// leaves 204 for one, and (300 - 48) / 2 gives 126 to each of two. With a budget of 80 the two 48s
// are 16 too many, so the flexible item drops to 0 and a shrinkable one gives up the 16, ending at
// 32. With nothing to shrink, the row simply runs past its budget.
TEST_F(BarLayout, RowsGiveFixedItemsTheirWidthAndFlexibleOnesWhatIsLeftButNeverLessThanNothing) {
    const struct {
        const char* name;
        double budget;
        std::vector<std::string> row;
        // Both lists run parallel to row, one entry per item from left to right.
        std::vector<double> widths, xs;
    } cases[] = {
        {"room to spare", 300, {"fixed", "flex", "fixed2"}, {48, 204, 48}, {0, 48, 252}},
        {"overflow taken by the shrinkable item", 80, {"shrink", "flex", "fixed"}, {32, 0, 48}, {0, 32, 32}},
        {"overflow with nothing to shrink", 80, {"fixed", "flex", "fixed2"}, {48, 0, 48}, {0, 48, 48}},
        {"two flexible items share", 300, {"flex", "fixed", "-flexible-space-"}, {126, 48, 126}, {0, 126, 174}},
    };
    for (const auto& c : cases) {
        auto bar = segment({{0, c.budget}}, {c.row}, 1000);
        lay(*bar);
        // Stops the test here on a mismatch, since the loop below indexes the items by the row's
        // size.
        ASSERT_EQ(bar->items.at(0).size(), c.row.size()) << c.name;
        for (size_t i = 0; i < c.row.size(); ++i) {
            const auto& item = *bar->items[0][i];
            EXPECT_DOUBLE_EQ(item.width, c.widths[i]) << c.name << " " << item.identifier;
            EXPECT_DOUBLE_EQ(item.configurations.at("c0").x, c.xs[i]) << c.name << " " << item.identifier;
            EXPECT_EQ(item.y, (52 - 34) / 2) << c.name;
        }
    }
}

// An id listed by two columns gives one item record with a configuration per column, so four
// listed ids make three flat items. The width is shared, but x is kept per column: the title comes
// after a 48 wide item in c0 and first in c1.
TEST_F(BarLayout, ColumnsOfOneSegmentShareAnItemListedByBoth) {
    auto bar = segment({{0, 300}, {300, 400}}, {{"fixed", "title"}, {"title", "flex"}}, 1000);
    ASSERT_EQ(bar->flatItems.size(), 3u);
    EXPECT_EQ(bar->items[0][1], bar->items[1][0]);
    EXPECT_EQ(bar->items[0][1]->configurations.size(), 2u);
    EXPECT_EQ(bar->items[0][1]->barControllerCount, 2);
    lay(*bar);
    EXPECT_EQ(bar->frame.width(), 700);
    EXPECT_EQ(bar->items[0][1]->configurations.at("c0").x, 48);
    EXPECT_EQ(bar->items[1][0]->configurations.at("c1").x, 0);
    // The row gets 652, not the 352 that c1's own 400 points would leave.
    EXPECT_EQ(bar->items[1][1]->width, 700 - 48) << "a segment of several columns gives each row its whole width";
}

// Half shown, the item is 120 away from its resting place, and coverage on the column's right
// turns the offset negative. Fully shown, the factor 1 - visibility is 0 and the offset
// disappears.
TEST_F(BarLayout, AnItemOfAPartlyShownSegmentSlidesInFromTheSideItEnters) {
    const struct {
        double coveredRight;
        double x;
    } cases[] = {{0, 120}, {10, -120}};
    for (const auto& c : cases) {
        auto bar = segment({{0, 600, true, c.coveredRight}}, {{"title"}}, 600);
        lay(*bar);
        // Set after the layout pass: x() works from the visibility at the time of the call, so no
        // second pass is needed.
        barController->controllerVisibility["c0"] = 0.5;
        // (1 − 0.5) × (600 − 120) × 0.5
        EXPECT_DOUBLE_EQ(bar->items[0][0]->x(), c.x) << c.coveredRight;
        barController->controllerVisibility["c0"] = 1;
        EXPECT_EQ(bar->items[0][0]->x(), 0);
    }
    // The shared flexible item rests at 48 in c0 and at 0 in c1. Visibilities 1 and 3 act as
    // weights here, giving 48 / 4 = 12.
    auto bar = segment({{0, 300}, {300, 300}}, {{"fixed", "flex"}, {"flex"}}, 1000);
    lay(*bar);
    barController->controllerVisibility = {{"c0", 1}, {"c1", 3}};
    EXPECT_DOUBLE_EQ(bar->items[0][1]->x(), (48 * 1 + 0 * 3) / 4.0) << "weighted by the columns' visibility";
    // Gives up the fixture's reference while the segment is still in scope; x() must still find
    // the visibilities set above.
    barController.reset();
    EXPECT_DOUBLE_EQ(bar->items[0][1]->x(), 12) << "the record keeps its controller alive";
}

// A column without the matching bar moves the segment by its full height of 52, and a column half
// outside the bar does not reduce that. Top spacing counts at the top edge, while the toolbar case
// ignores its 30.
TEST_F(BarLayout, AnExtendableSegmentFollowsItsColumnsOffsets) {
    const struct {
        const char* name;
        CoreBar::Edge edge;
        bool hasBar;
        double x;
        double spacingTop;
        double extended;
    } cases[] = {
        {"no navigation bar", CoreBar::Edge::top, false, 0, 0, -52},
        {"half inside, no navigation bar", CoreBar::Edge::top, false, 500, 0, -52},
        {"a scroll column's top spacing", CoreBar::Edge::top, true, 0, 30.3, 30.5},
        {"no toolbar", CoreBar::Edge::bottom, false, 0, 0, -52},
        {"a toolbar", CoreBar::Edge::bottom, true, 0, 30, 0},
    };
    for (const auto& c : cases) {
        auto bar = segment({{c.x, 1000}}, {{}}, 1000, c.edge);
        columns[0]->setHasNavigationBar(c.hasBar);
        columns[0]->setHasToolbar(c.hasBar);
        columns[0]->spacingTop = c.spacingTop;
        barController->view()->setWantsLayer(true);
        // At scale 2 positions fall on half points, which is why a spacing of 30.3 comes out as
        // 30.5.
        barController->view()->layer()->setContentsScale(2);
        // Set by hand because segment() creates the Bar directly, without Data::addNavigationBar,
        // through which the next test gets the flag.
        bar->extendable = true;
        lay(*bar);
        EXPECT_DOUBLE_EQ(bar->extended, c.extended) << c.name;
    }
    // The column lacks its bar as in the first case, but without the flag the offset stays 0, even
    // for a single column.
    auto fixed = segment({{0, 1000}}, {{}}, 1000);
    columns[0]->setHasNavigationBar(false);
    lay(*fixed);
    EXPECT_EQ(fixed->extended, 0) << "not extendable";
}

// A lone column qualifies whatever its width; with several, one fixed column among flexible ones
// is enough to rule the segment out.
TEST_F(BarLayout, ASegmentIsExtendableWithOneColumnOrWhenEveryColumnIsFlexible) {
    const struct {
        std::vector<double> widths;
        bool extendable;
    } cases[] = {{{300}, true}, {{kBarFlex, kBarFlex}, true}, {{kBarFlex, 300}, false}};
    for (const auto& c : cases) {
        Data data(std::nullopt);
        std::vector<std::shared_ptr<ItemColumn>> cols;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            cols.push_back(ItemColumn::create("e" + std::to_string(i), c.widths[i]));
            data.addController(cols.back());
            data.controllers.at(cols.back()->id())->width = 200; // the record's width does not count
        }
        data.addNavigationBar(test::makeBarController(navigation->navigationBar(), cols));
        data.addToolbar(test::makeBarController(navigation->toolbar(), cols));
        EXPECT_EQ(data.navigationBars.at(0)->extendable, c.extendable) << c.widths.size();
        EXPECT_EQ(data.navigationBars.at(0)->edge, CoreBar::Edge::top);
        EXPECT_EQ(data.toolbars.at(0)->edge, CoreBar::Edge::bottom);
        EXPECT_EQ(data.navigationBars.at(0)->controllers.size(), c.widths.size());
    }
}

// Runs the whole path from setViewControllers through layout instead of calling the bar's layout
// directly.
TEST_F(BarLayout, TheGeometryPassLaysOutEverySegment) {
    auto a = ItemColumn::create("list", 300);
    auto b = ItemColumn::create("reader", kBarFlex);
    a->setNavigationBarItemIdentifiers({"sync", "-flexible-space-", "add.*"});
    b->setToolbarItemIdentifiers({"share.browser"});
    show();
    navigation->setViewControllers({a, b});
    navigation->layout();
    const auto& data = *navigation->layouter()->data;
    // No grouping is set, so each of the two columns gets a segment of its own.
    ASSERT_EQ(data.navigationBars.size(), 2u);
    const auto& first = *data.navigationBars[0];
    EXPECT_FALSE(first.isHidden);
    EXPECT_EQ(first.frame.width(), 300);
    ASSERT_EQ(first.items.at(0).size(), 3u);
    // The flexible space takes 300 - 96 = 204, which puts the last item at 252, flush with the
    // segment's right end.
    EXPECT_EQ(first.items[0][1]->width, 300 - 2 * 48);
    EXPECT_EQ(first.items[0][2]->configurations.at("list").x, 300 - 48);
    // The reader pins alone, so it is as wide as the view at its own pin; beside the list it ends at the view's
    // edge, its 700 points all inside the bar.
    EXPECT_EQ(data.controllers.at("reader")->fullWidth, 1000);
    EXPECT_EQ(data.controllers.at("reader")->width, 700);
    EXPECT_DOUBLE_EQ(data.controllers.at("reader")->barOverlaps.at(data.toolbars.at(1)->barViewController->identifer()),
                     1);
}

// Follows one two-column segment through a series of updates. After each, its records must point
// at the current columns and the current bar controller, whether that controller was kept or
// replaced.
TEST_F(BarLayout, EveryUpdateBindsTheSegmentsItemsToItsOwnColumnsControllerAndItemWidths) {
    auto a = ItemColumn::create("a", 300);
    auto b = ItemColumn::create("b", 400);
    addMakers(*a);
    addMakers(*b);
    a->setNavigationBarItemIdentifiers({"fixed", "flex"});
    b->setNavigationBarItemIdentifiers({"fixed", "fixed2"});
    // Puts both columns into one segment; without it they would get one each.
    navigation->navigationBars = {{"a", "b"}};
    show();
    navigation->setViewControllers({a, b});
    navigation->layout();
    const auto item = CoreBarItem::item("fixed", layout().navigationBarControllers.at(0), false);
    ASSERT_TRUE(item);
    // Differs from the 48 the maker gives, so a later 60 can only have been read from the live
    // item.
    item->setWidth(60);
    // A plain update keeps the segment's controller, a forced one (a separator drag) builds it again in place,
    // and a column replaced under the same id makes a new one, which takes over the segment's item records.
    struct Step {
        const char* name;
        bool force;
        // Puts a new column under the id "b" before the update, so anything still tied to the old
        // one shows up.
        bool replaceColumn;
    };
    const Step steps[] = {{"plain", false, false},
                          {"forced", true, false},
                          {"forced again", true, false},
                          {"b replaced", true, true},
                          {"forced after", true, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.replaceColumn) {
            b = ItemColumn::create("b", 400);
            addMakers(*b);
            b->setNavigationBarItemIdentifiers({"fixed", "fixed2"});
            navigation->setViewControllers({a, b});
        }
        // Taken after the column swap and before the update, so a changed controller is the
        // update's doing. The copied pointer also keeps the old controller alive, so a new one
        // cannot reuse its address and compare equal.
        const auto before = layout().navigationBarControllers.at(0);
        layout().update(step.force, std::nullopt);
        const auto& data = *layout().data;
        ASSERT_EQ(data.navigationBars.size(), 1u);
        const auto& bar = *data.navigationBars[0];
        EXPECT_EQ(bar.barViewController == before, !step.replaceColumn);
        EXPECT_EQ(bar.barViewController->viewControllers(), (CoreNavigationViewController::Children{a, b}));
        ASSERT_EQ(bar.items.size(), 2u);
        const auto& shared = *bar.items[0][0];
        EXPECT_EQ(bar.items[1][0].get(), &shared) << "one record for an item two columns list";
        EXPECT_EQ(shared.preferredWidth, 60) << "the item's width as it is now";
        EXPECT_EQ(shared.configurations.at("a").controller.get(), data.controllers.at("a").get());
        EXPECT_EQ(shared.configurations.at("b").controller.get(), data.controllers.at("b").get());
        for (const auto& row : bar.items)
            for (const auto& record : row) {
                // The record refers to its controller weakly, so a record taken over from an
                // earlier segment must be bound again or this pointer would be stale or empty.
                EXPECT_EQ(record->barViewController.lock(), bar.barViewController) << record->identifier;
                EXPECT_EQ(record->item.lock()->barViewController(), bar.barViewController)
                    << record->identifier << ": its clicks go to the segment's columns";
            }
        // Lays the segment out with the updated records: of 300 + 400 = 700 points the first item
        // takes 60, leaving 640.
        navigation->layouter()->apply(0);
        EXPECT_EQ(bar.items[0][1]->width, 700 - 60) << "the flexible item takes what the wider one leaves";
    }
}

// The kept controller must come out of a forced update with its items attached, its columns
// re-examined and no leftovers from the previous pass.
TEST_F(BarLayout, AForcedUpdateBuildsAKeptControllerAgainAsANewOneWouldBe) {
    auto a = ItemColumn::create("a", 300);
    auto b = ItemColumn::create("b", 400);
    for (const auto& column : {a, b}) {
        addMakers(*column);
        column->setNavigationBarItemIdentifiers({"sync", "fixed"}); // "sync": a button, shown by a view
    }
    show();
    navigation->setViewControllers({a, b});
    navigation->layout();
    navigation->layouter()->apply(0);
    ASSERT_EQ(layout().navigationBarControllers.size(), 2u);
    const auto kept = layout().navigationBarControllers[0];
    const auto button = CoreBarItem::item("sync", kept, false)->asView()->view();
    ASSERT_EQ(button->superview(), kept->segment());
    // Detached by hand so that finding it in the segment again proves the update put it back.
    button->removeFromSuperview();
    b->setHasNavigationBar(false); // which only a forced update sees

    layout().update(true, std::nullopt);
    ASSERT_EQ(layout().navigationBarControllers.size(), 1u) << "b's segment goes";
    EXPECT_EQ(layout().navigationBarControllers[0], kept);
    EXPECT_EQ(button->superview(), kept->segment()) << "the items came from the factory again";
    // Held by value, so it still shows the old position after the call below.
    const ui::Rect placed = kept->segment()->frame();
    kept->layoutBar(0, 0, 10); // a scroll before the next apply: no weights of an earlier pass to lay out with
    EXPECT_EQ(kept->segment()->frame(), placed);
    navigation->layouter()->apply(0);
    // One weight for the one remaining column; an entry for b would mean the earlier state had
    // survived.
    EXPECT_EQ(kept->visibles(), std::vector<double>{1});
}

} // namespace
} // namespace tarvel::corekit::nav
