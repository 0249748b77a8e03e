/*
 * Checks how one bar segment, shared by a group of columns, is weighed, sized, hidden and filled
 * with items. A test describes its columns to segment, which makes the column records, a
 * controller and a Bar record tying them together. The Bar is then laid out and applied, or has
 * its fields written by hand and is just applied. Results are read from the segment view, its
 * items and the controller's weights. Calling segment again starts over with new columns, records
 * and controller, while the window and the navigation stay the same.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "corekit/navigation/CoreNavigationViewController_Layout_Bar.h"
#include "corekit/navigation/tests/BarItemTestSupport.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::nav {
namespace {

using test::ItemColumn;
using BarViewController = CoreNavigationViewController::BarViewController;
using Bar = CoreNavigationViewController::Layout::Data::Bar;
using Record = CoreNavigationViewController::Layout::Data::Controller;
using State = CoreBar::View::State;

// A window whose own buttons take a width the test chooses.
class ButtonsWindow final : public CoreWindow {
public:
    using CoreWindow::CoreWindow;
    // Gives the same width whatever the flag, so insets can be worked out from 70 unless a test
    // changes the field.
    double windowButtonsWidth(bool /*ignoringTransform*/) const override { return buttons; }
    double buttons = 70;
};

// Input for one record. The defaults describe a visible, uncovered column 300 wide at x 0, so a
// pair of empty braces is enough for a fully shown one.
struct Column {
    double x = 0;
    double width = 300;
    bool visible = true;
    double coveredLeft = 0;
    double coveredRight = 0;
};

// Segments over hand-made column records, in the bars of a navigation controller shown in a 1000 × 800 window.
class BarViewControllerTest : public test::NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        buttonsWindow = std::make_shared<ButtonsWindow>(ui::Rect(0, 0, 1000, 800), ui::Window::StyleMask::titled);
        // Both names refer to the same window; buttonsWindow keeps the type that lets a test set
        // the button width.
        window = buttonsWindow;
        window->setContentViewController(navigation);
        // Frames and superviews are set by hand because navigation->layout() is not run here. The
        // toolbar's top is 800 − 52 = 748.
        navigation->view()->setFrame(ui::Rect(0, 0, 1000, 800));
        navigation->navigationBar()->setFrame(ui::Rect(0, 0, 1000, 52));
        navigation->toolbar()->setFrame(ui::Rect(0, 748, 1000, 52));
        navigation->view()->addSubview(navigation->navigationBar());
        navigation->view()->addSubview(navigation->toolbar());
    }
    // Items its columns build: "fixed…" 48 wide, "flex…" flexible, "pinned…" 48 wide and shown only when pinned,
    // "title…" a title.
    static std::shared_ptr<CoreBarItem> makeItem(const std::string& id) {
        if (id.starts_with("title"))
            return CoreBarItem::Title::create(id, CoreBarItem::Title::SizeMode::regular);
        auto item = std::make_shared<CoreBarItem::View>(id);
        item->setView(CoreKitView::create(ui::Rect(0, 0, 48, 34)));
        // An item left without a width is the flexible one and takes what the others leave.
        if (!id.starts_with("flex"))
            item->setWidth(48);
        item->setVisibleOnlyWhenPinned(id.starts_with("pinned"));
        return item;
    }
    // The segment over columns with the given records, and its record laid out at translation 0.
    std::shared_ptr<Bar> segment(const std::vector<Column>& specs, CoreNavigationViewController::IdGroups ids = {},
                                 CoreBar::Edge edge = CoreBar::Edge::top) {
        // Starts over, so the column ids count from c0 again when a test calls this in a loop.
        columns.clear();
        std::vector<std::shared_ptr<Record>> records;
        for (size_t i = 0; i < specs.size(); ++i) {
            auto column = ItemColumn::create("c" + std::to_string(i), specs[i].width);
            // Makers are keyed by kind and column id, as in fixedc0. Any other id, such as
            // unknown, has no maker.
            for (const std::string name : {"fixed", "flex", "pinned", "title"})
                column->makers[name + column->id()] = makeItem;
            auto record = std::make_shared<Record>();
            record->ctrl = column;
            record->x = specs[i].x;
            record->width = specs[i].width;
            record->visible = specs[i].visible;
            record->covered = {specs[i].coveredLeft, specs[i].coveredRight};
            // On for every record, so that in these tests a missing inset comes from the segment's
            // position or the window, not from the record.
            record->showsWindowButtons = true;
            columns.push_back(column);
            records.push_back(record);
        }
        // Pads to one id group per column, so a test can leave out ids it does not care about.
        ids.resize(specs.size());
        const auto& bar = edge == CoreBar::Edge::top ? navigation->navigationBar() : navigation->toolbar();
        controller = BarViewController::make(bar, {columns.begin(), columns.end()}, std::move(ids), nullptr);
        return std::make_shared<Bar>(edge, controller, std::move(records));
    }
    // Laid out as the geometry pass does, then applied.
    void layOutAndApply(const std::shared_ptr<Bar>& bar) {
        // Layout fills in the record and apply carries it over to the views, so the order matters.
        // Tests that write the record's frame or hidden flag themselves call apply alone.
        bar->layout(*navigation->layouter());
        controller->apply(bar);
    }
    std::shared_ptr<ui::View> itemView(const std::string& id) {
        // An id without a view item gives null, so callers that use the result directly rely on
        // the item having been made.
        auto* item = dynamic_cast<CoreBarItem::View*>(CoreBarItem::item(id, controller, false).get());
        return item ? item->view() : nullptr;
    }

    std::shared_ptr<ButtonsWindow> buttonsWindow;
    std::vector<std::shared_ptr<ItemColumn>> columns;
    std::shared_ptr<BarViewController> controller;
};

TEST_F(BarViewControllerTest, ItemsAreMadeIntoTheSegmentWhichTheBarHoldsUntilNoControllerOfTheGroupIsLeft) {
    // There is no maker for unknown: it is asked for once like the other id and yields nothing,
    // without disturbing fixedc0.
    auto bar = segment({{}}, {{"fixedc0", "unknown"}});
    EXPECT_EQ(controller->identifer(), "navigationBar-c0");
    // A shared pointer of its own keeps the view alive after its controllers go, so its superview
    // can still be read at the end.
    const auto shown = controller->segment();
    EXPECT_EQ(shown->superview(), navigation->navigationBar());
    EXPECT_EQ(itemView("fixedc0")->superview(), shown);
    EXPECT_EQ(columns[0]->asked, (std::vector<std::string>{"fixedc0", "unknown"}));

    // Made again for the same group, a controller takes the segment over; another group gets one of its own.
    const CoreNavigationViewController::Children group(columns.begin(), columns.end());
    // The last argument lists earlier controllers to take over from, matched by their group of
    // columns. This one stands for c0 again and gets the same segment; the next one stands for d
    // and does not.
    auto rebuilt = BarViewController::make(navigation->navigationBar(), group, {{"fixedc0"}}, nullptr, {controller});
    EXPECT_EQ(rebuilt->segment(), shown);
    EXPECT_EQ(itemView("fixedc0")->superview(), shown);
    auto other =
        BarViewController::make(navigation->navigationBar(), {ItemColumn::create("d")}, {{}}, nullptr, {controller});
    EXPECT_NE(other->segment(), shown);
    // Both references have to go, since the Bar holds the controller as well. The segment then
    // stays for as long as the rebuilt controller uses it.
    bar.reset();
    controller.reset();
    EXPECT_EQ(shown->superview(), navigation->navigationBar()) << "still the rebuilt controller's";
    rebuilt.reset();
    EXPECT_EQ(shown->superview(), nullptr);
    EXPECT_EQ(shown->line()->superview(), nullptr) << "the line leaves with its segment";
    EXPECT_EQ(other->segment()->superview(), navigation->navigationBar());
}

TEST_F(BarViewControllerTest, ColumnsWeighTheirShareOfTheSegment) {
    struct Case {
        const char* what;
        std::vector<Column> columns;
        std::vector<double> overlaps; // under the segment's identifer; negative: no entry
        std::vector<double> visibles;
    };
    // A lone column weighs 1 whatever covers it. Among several, a hidden one weighs 0 and a partly
    // covered one its uncovered share, (300 − 150) / 300 = 0.5, so the stored 0.9 is not used
    // there. When both are fully shown the stored overlaps decide: 0.8 for the first and 0 for the
    // second, which has no entry. Covers of 200 and 200 on 300 give (300 − 400) / 300 = −1/3.
    const Case cases[] = {
        {"a single column, however covered", {{0, 300, true, 200}}, {}, {1}},
        {"a single column of no width", {{0, 0}}, {}, {1}},
        {"two fully shown take their overlaps", {{0, 300}, {300, 300}}, {0.8, -1}, {0.8, 0}},
        {"half covered beside a hidden one", {{0, 300, true, 150}, {300, 300, false}}, {0.9, 0.9}, {0.5, 0}},
        {"no width weighs 1", {{0, 0}, {0, 300, false}}, {}, {1, 0}},
        // Covers past the width are kept as they come: the line's opacity below stays negative too.
        {"covered more than its width", {{0, 300, true, 200, 200}, {300, 300, false}}, {}, {-1.0 / 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bar = segment(c.columns);
        // A negative value means no entry, so it is kept out of the map instead of being stored as
        // an overlap.
        for (size_t i = 0; i < c.overlaps.size(); ++i)
            if (c.overlaps[i] >= 0)
                bar->controllers[i]->barOverlaps[controller->identifer()] = c.overlaps[i];
        bar->isHidden = false;
        bar->frame = ui::Rect(0, 0, 600, 52);
        controller->apply(bar);
        ASSERT_EQ(controller->visibles().size(), c.visibles.size());
        for (size_t i = 0; i < c.visibles.size(); ++i) {
            EXPECT_NEAR(controller->visibles()[i], c.visibles[i], 1e-9) << i;
            EXPECT_NEAR(controller->controllerVisibility.at(columns[i]->id()), c.visibles[i], 1e-9) << i;
        }
        // The separator's opacity is the sum of the weights, for example 0.5 + 0 = 0.5 for a
        // half-covered column beside a hidden one.
        double sum = 0;
        for (double v : c.visibles)
            sum += v;
        EXPECT_NEAR(controller->segment()->separatorOpacity(), sum, 1e-9);
        EXPECT_NEAR(controller->segment()->line()->layer()->opacity(), sum, 1e-6);
    }
}

TEST_F(BarViewControllerTest, WithoutColumnRecordsNothingIsWeighedAndLaterLayoutsChangeNothing) {
    controller = BarViewController::make(navigation->navigationBar(), {}, {}, nullptr);
    auto bar = std::make_shared<Bar>(CoreBar::Edge::top, controller, std::vector<std::shared_ptr<Record>>{});
    bar->isHidden = false;
    bar->frame = ui::Rect(10, 0, 500, 52);
    // Read before the apply, so the last check covers both calls: neither the record's frame nor
    // the values handed to layoutBar reach a segment without columns.
    const ui::Rect before = controller->segment()->frame();
    controller->apply(bar);
    EXPECT_TRUE(controller->visibles().empty());
    controller->layoutBar(40, 0, 300);
    EXPECT_EQ(controller->segment()->frame(), before);
}

TEST_F(BarViewControllerTest, ColumnsWithoutTheBarShrinkTheSegment) {
    // Two half-shown columns: the first has its bars and no top spacing, the second has neither bar.
    const std::vector<Column> halves = {{0, 300, true, 150}, {300, 300, true, 0, 150}};
    for (auto edge : {CoreBar::Edge::top, CoreBar::Edge::bottom}) {
        SCOPED_TRACE(edge == CoreBar::Edge::top ? "navigation bar" : "toolbar");
        auto bar = segment(halves, {}, edge);
        // Both columns weigh (300 − 150) / 300 = 0.5 and only the first keeps its bar, so the
        // height is 52 × 0.5 = 26. The flags are set on each turn because segment makes new
        // columns.
        columns[1]->setHasNavigationBar(false);
        columns[1]->setHasToolbar(false);
        bar->isHidden = false;
        bar->frame = ui::Rect(0, 0, 450, 52);
        controller->apply(bar);
        // A toolbar segment shrinks towards the window's bottom edge.
        const double top = edge == CoreBar::Edge::top ? 0 : 26;
        EXPECT_EQ(controller->segment()->frame(), ui::Rect(0, top, 450, 26));
        // Scroll steps between passes hand in the current origin; the segment stays where the apply put it.
        for (int i = 0; i < 100; ++i) {
            const ui::Rect f = controller->segment()->frame();
            controller->layoutBar(f.minX(), f.minY(), f.width());
        }
        EXPECT_EQ(controller->segment()->frame(), ui::Rect(0, top, 450, 26));
    }
}

TEST_F(BarViewControllerTest, AHiddenRecordHidesTheSegmentAndLeavesTheItems) {
    auto bar = segment({{0, 300}}, {{"fixedc0", "flexc0"}});
    layOutAndApply(bar);
    const ui::Rect placed = itemView("flexc0")->frame();
    EXPECT_EQ(placed.width(), 300 - 48 - 70) << "the flexible item gives the window buttons their room";
    bar->isHidden = true;
    // A segment laid out at x 500 is clear of the window buttons and gives the flexible item 300 −
    // 48 = 252. That its frame keeps the earlier width of 182 shows that a hidden record leaves
    // the items unplaced.
    bar->controllers[0]->x = 500;
    controller->apply(bar);
    EXPECT_TRUE(controller->segment()->isHidden());
    EXPECT_TRUE(controller->segment()->line()->isHidden());
    EXPECT_EQ(itemView("flexc0")->frame(), placed);
}

TEST_F(BarViewControllerTest, ItemsBeforeTheFlexibleOneMakeRoomForTheWindowButtons) {
    struct Case {
        const char* what;
        double segmentX;
        bool fullScreen;
        double inset;
    };
    // The inset is the part of the 70 pt buttons that reaches into the segment: 70 − 20 = 50 at x
    // 20, no more than 70 at x −10, and 0 at x 80 or in full screen.
    const Case cases[] = {
        {"a segment 20 pt from the window's left edge", 20, false, 50},
        {"a segment starting left of the window", -10, false, 70},
        {"beyond the buttons", 80, false, 0},
        {"in full screen", 20, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned mask = ui::Window::StyleMask::titled;
        // Set on every turn, as the cases share one window and must not depend on the mask the
        // last one left.
        buttonsWindow->setStyleMask(c.fullScreen ? mask | ui::Window::StyleMask::fullScreen : mask);
        auto bar = segment({{c.segmentX, 300}}, {{"fixedc0", "flexc0", "pinnedc0"}});
        layOutAndApply(bar);
        ASSERT_EQ(controller->segment()->frame().minX(), c.segmentX);
        EXPECT_EQ(itemView("fixedc0")->frame().minX(), c.inset);
        // The flexible item absorbs the whole inset. With 50 it starts at 98 and is 300 − 96 − 50
        // = 154 wide, so it ends at 252, where the pinned item starts with or without buttons.
        EXPECT_EQ(itemView("flexc0")->frame().minX(), c.inset + 48);
        EXPECT_EQ(itemView("flexc0")->frame().width(), 300 - 2 * 48 - c.inset);
        EXPECT_EQ(itemView("pinnedc0")->frame().minX(), 300 - 48) << "after the flexible item nothing moves";
    }
}

TEST_F(BarViewControllerTest, ATitleKeepsClearOfItsColumnsItemsOnEitherSideAndOfTheWindowButtons) {
    // Two columns; the second's title has nothing before it and stands past the window buttons.
    auto bar = segment({{20, 300}, {320, 300}}, {{"fixedc0", "pinnedc0", "titlec0", "flexc0"}, {"titlec1", "fixedc1"}});
    layOutAndApply(bar);
    // Reads what the pass handed to the title: the neighbours to keep clear of and the left
    // margin.
    const auto labelsOf = [&](const std::string& id) {
        return std::dynamic_pointer_cast<CoreBarItem::Title>(CoreBarItem::item(id, controller, false))->labels();
    };
    // The neighbours are weak references. An expired one is listed as gone instead of being
    // skipped, so a lost item fails the comparison.
    const auto ids = [](const std::vector<std::weak_ptr<CoreBarItem>>& items) {
        std::vector<std::string> names;
        for (const auto& item : items)
            names.push_back(item.lock() ? item.lock()->identifier() : "gone");
        return names;
    };
    const auto first = labelsOf("titlec0");
    // The lists follow the order of the ids and leave out the title itself.
    EXPECT_EQ(ids(first->leftItems), (std::vector<std::string>{"fixedc0", "pinnedc0"}));
    EXPECT_EQ(ids(first->rightItems), std::vector<std::string>{"flexc0"});
    // The first column starts at x 20, so 70 − 20 = 50 of the buttons reach into it.
    EXPECT_EQ(first->leftMargin, 50) << "the window buttons' inset of the column";
    const auto second = labelsOf("titlec1");
    // The first column's items stand left of this title in the same segment, yet none is listed,
    // because neighbours are taken per column.
    EXPECT_TRUE(second->leftItems.empty());
    EXPECT_EQ(ids(second->rightItems), std::vector<std::string>{"fixedc1"}) << "only its own column's items";
}

TEST_F(BarViewControllerTest, ItemsShownOnlyWhenPinnedFadeOverTheFirstHundredPointsTheSegmentLeaves) {
    struct Case {
        double segmentX;
        double alpha;
    };
    // The alpha is 1 − x / 100 and stays at 0 from x 100 on, so x 40 gives 0.6. At 0 the view is
    // hidden too, while an item without the flag keeps alpha 1.
    for (const auto& c : {Case{0, 1}, Case{40, 0.6}, Case{100, 0}, Case{150, 0}}) {
        SCOPED_TRACE(c.segmentX);
        auto bar = segment({{c.segmentX, 300}}, {{"pinnedc0", "fixedc0"}});
        layOutAndApply(bar);
        EXPECT_NEAR(CoreBarItem::item("pinnedc0", controller, false)->alpha(), c.alpha, 1e-9);
        EXPECT_EQ(itemView("pinnedc0")->isHidden(), c.alpha == 0);
        EXPECT_EQ(CoreBarItem::item("fixedc0", controller, false)->alpha(), 1);
    }
    // Half visible: the square of the weight, and the fade on top of it.
    auto bar = segment({{40, 300, true, 150}, {340, 300, false}}, {{"pinnedc0"}, {}});
    // The hidden second column is needed, since a lone column would weigh 1 however much of it is
    // covered. Here the first weighs 0.5, squared 0.25, and the fade of 0.6 at x 40 brings the
    // alpha to 0.15.
    bar->layout(*navigation->layouter());
    controller->apply(bar);
    EXPECT_NEAR(CoreBarItem::item("pinnedc0", controller, false)->alpha(), 0.6 * 0.25, 1e-9);
}

// A frame that would place every item as the last one did places nothing; what changed since, in the record or on
// an item or its view, is still placed on the next frame.
TEST_F(BarViewControllerTest, AFrameAfterOneThatChangedNothingStillPlacesWhatChanged) {
    buttonsWindow->buttons = 0; // no inset when the segment moves
    auto bar = segment({{0, 300}}, {{"fixedc0", "flexc0", "pinnedc0"}});
    layOutAndApply(bar);
    const auto fixed = itemView("fixedc0");
    const ui::Rect placed = fixed->frame();
    layOutAndApply(bar); // nothing changed
    EXPECT_EQ(fixed->frame(), placed);

    // In this step and the next two the record stays the same and just the item or its view
    // changes, so a comparison of records alone would miss all three.
    fixed->setFrame(placed.offsetBy(20, 5));
    layOutAndApply(bar);
    EXPECT_EQ(fixed->frame(), placed) << "a view moved by someone else goes back";

    const auto fixedItem = CoreBarItem::item("fixedc0", controller, false);
    fixedItem->setAlpha(0.3);
    layOutAndApply(bar);
    EXPECT_EQ(fixedItem->alpha(), 1);
    EXPECT_EQ(fixed->layer()->opacity(), 1) << "an alpha set on the item is put back";

    auto* viewItem = fixedItem->asView();
    // The item is the same object as before but its view is new and stands at its initial frame,
    // so the view has to be compared as well.
    viewItem->setView(CoreKitView::create(ui::Rect(0, 0, 48, 34)));
    layOutAndApply(bar);
    EXPECT_EQ(itemView("fixedc0")->frame(), placed) << "a new view is placed";

    // The same records at a new place and width: the fade and the flexible width follow.
    bar->controllers[0]->x = 40;
    // With x 40 the fade is 1 − 0.4 = 0.6. With width 400 the flexible item gets 400 − 96 = 304
    // and the pinned one starts at 352.
    bar->controllers[0]->width = 400;
    layOutAndApply(bar);
    EXPECT_NEAR(CoreBarItem::item("pinnedc0", controller, false)->alpha(), 0.6, 1e-9);
    EXPECT_EQ(itemView("flexc0")->frame().width(), 400 - 2 * 48);
    EXPECT_EQ(itemView("pinnedc0")->frame().minX(), 400 - 48);
}

// A rebuild takes the items the factory gave before while its cache is unchanged, and asks it again once an item
// was dropped from it.
TEST_F(BarViewControllerTest, ARebuildShowsTheItemsTheFactoryWouldGiveNow) {
    // The returned Bar is dropped at once; the fixture's controller member keeps the segment in
    // place.
    segment({{}}, {{"fixedc0", "flexc0"}});
    const auto shown = controller->segment();
    itemView("fixedc0")->removeFromSuperview();
    // Forgets the requests made while building, so the list shows just what the rebuild asks for.
    columns[0]->asked.clear();
    controller->rebuild(controller);
    EXPECT_EQ(itemView("fixedc0")->superview(), shown) << "a view taken out of the segment comes back";
    EXPECT_TRUE(columns[0]->asked.empty()) << "cached items are not made again";

    // Holding the old view keeps its address taken, so the new view cannot compare equal to it by
    // chance.
    const auto dropped = itemView("flexc0");
    // Detached before the purge, which drops items that are out of the view tree. The fixed item
    // is back in the segment and stays cached, so the flexible one alone is asked for again.
    dropped->removeFromSuperview();
    CoreBarItem::purgeDetachedItems();
    controller->rebuild(controller);
    EXPECT_EQ(columns[0]->asked, std::vector<std::string>{"flexc0"});
    ASSERT_NE(itemView("flexc0"), dropped);
    EXPECT_EQ(itemView("flexc0")->superview(), shown);
    EXPECT_EQ(itemView("fixedc0")->superview(), shown);
}

TEST_F(BarViewControllerTest, AColumnAskingToCollapseHidesTheSegmentUnlessATransitionOwnsTheState) {
    auto bar = segment({{0, 300}});
    bar->isHidden = false;
    bar->frame = ui::Rect(0, 0, 300, 52);
    // With no transition running, the request takes effect in the next apply: the segment is
    // hidden and its state becomes collapsed.
    columns[0]->collapses = true;
    controller->apply(bar);
    EXPECT_TRUE(controller->segment()->isHidden());
    EXPECT_EQ(controller->segment()->state(), State::collapsed);

    columns[0]->collapses = false;
    // The state expanding belongs to a running transition. The apply shows the segment but leaves
    // the state alone, rather than moving it on to expanded.
    controller->segment()->setState(State::expanding);
    controller->apply(bar);
    EXPECT_FALSE(controller->segment()->isHidden());
    EXPECT_EQ(controller->segment()->state(), State::expanding);
    controller->segment()->setState(State::expanded);
    columns[0]->collapses = true;
    // The opposite case: the column does ask to collapse, but layoutBar leaves the state at
    // collapsing and does not finish it as collapsed.
    controller->segment()->setState(State::collapsing);
    controller->layoutBar(0, 0, 300);
    EXPECT_EQ(controller->segment()->state(), State::collapsing);
}

} // namespace
} // namespace tarvel::corekit::nav
