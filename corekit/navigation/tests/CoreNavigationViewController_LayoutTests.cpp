/*
 * Checks the geometry of the column strip: widths, pin offsets, the bar controllers made for the
 * columns, and where columns stand and whether they show at a scroll position. The work has two
 * stages. First update builds the layout record from the children, their widths and the groups,
 * with true forcing it; then place stores a translation and runs calculate over that record. A
 * test therefore sets children, groups and view size first, updates, and places last. A pending
 * insertion or removal is used up by one update and has to be set again for the next.
 */
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::nav {
namespace {

using test::FakeColumn;
using Record = CoreNavigationViewController::Layout::Data::Controller;
// Stands in place of a width for a column that takes what its group leaves over, though not less
// than its minimum.
constexpr double kFlex = CoreSizeableViewController::kFlexibleWidth;

// The width is a fixed number or kFlex; minWidth limits how far the column can be narrowed to make
// room for others.
struct ColumnSpec {
    std::string id;
    double width;
    double minWidth = 0;
};

class ColumnLayout : public test::NavigationTest {
protected:
    // Loads the columns but runs no update, so a test can still set groups or a pending change
    // before the first one.
    test::Columns make(const std::vector<ColumnSpec>& specs, double viewWidth) {
        test::Columns made;
        for (const auto& s : specs)
            made.push_back(FakeColumn::create(s.id, s.width, s.minWidth));
        load(made, viewWidth);
        return made;
    }
    // Looks the record up on every call, and an unknown id fails in at(). Tests call this again
    // after an update instead of keeping the reference, because the update makes a new record.
    Record& record(const std::string& id) { return *layout().data->controllers.at(id); }
    std::vector<double> widths() {
        std::vector<double> out;
        for (const auto& r : layout().data->controllersArray)
            out.push_back(r->width);
        return out;
    }
    // Lists the pinnable columns in strip order, so offsets need not rise: a head that skips a
    // column can pin further on than the column it skips. A pinnable column without an offset
    // fails in at().
    std::vector<std::pair<std::string, double>> pins() {
        std::vector<std::pair<std::string, double>> out;
        for (const auto& c : layout().pinnableViewControllers)
            out.emplace_back(c->id(), layout().pinForCtrl.at(c->id()));
        return out;
    }
    // ctrlForPin as offsets and head ids, in offset order.
    std::vector<std::pair<double, std::string>> heads() {
        std::vector<std::pair<double, std::string>> out;
        for (const auto& [offset, head] : layout().ctrlForPin)
            out.emplace_back(offset, head->id());
        return out;
    }
    std::vector<std::string> visibleIds() {
        std::vector<std::string> out;
        for (const auto& c : layout().visibleViewControllers)
            out.push_back(c->id());
        return out;
    }
    // The geometry pass at a translation, after an update.
    void place(double translation, double progress = 0) {
        // A negative translation scrolls the strip to the left. The progress tells how far an
        // insertion or removal has come.
        navigation->setStoredTranslation(translation);
        layout().calculate(progress);
    }
};

TEST_F(ColumnLayout, WidthsAndPinsFollowTheGroups) {
    struct Case {
        const char* name;
        double viewWidth;
        std::vector<ColumnSpec> columns;
        CoreNavigationViewController::IdGroups groups;
        std::vector<double> widths;
        std::vector<std::pair<std::string, double>> pins;
        double stripWidth;
    };
    const std::vector<ColumnSpec> main = {{"users", 200}, {"streams", 260}, {"items", 340}, {"article", kFlex, 400}};
    // A flexible column gets the view width less the rest of its group: 1200 − 260 − 340 = 600. At
    // 900 that leaves 300, under the article's minimum of 400, so streams and items drop to 220
    // and 300. The 380 then left is still short, and the article takes 400 anyway, for a strip of
    // 200 + 920 = 1120. Of two flexible columns the last gets its minimum, 250, and the first the
    // remaining 450.
    const Case cases[] = {
        {"no children", 800, {}, {}, {}, {}, 0},
        {"no pin groups",
         800,
         {{"A", 100}, {"B", 200}, {"C", 300}},
         {},
         {100, 200, 300},
         {{"A", 0}, {"B", 100}, {"C", 300}},
         600},
        {"a flexible column in no group", 800, {{"A", kFlex}}, {{"B"}}, {800}, {{"A", 0}}, 800},
        {"room for the article",
         1200,
         main,
         {{"streams", "items", "article"}},
         {200, 260, 340, 600},
         {{"users", 0}, {"streams", 200}},
         1400},
        {"the article's minimum taken from its group",
         900,
         {{"users", 200, 200}, {"streams", 260, 220}, {"items", 340, 300}, {"article", kFlex, 400}},
         {{"streams", "items", "article"}},
         {200, 220, 300, 400},
         {{"users", 0}, {"streams", 200}},
         1120},
        {"two flexible columns",
         1000,
         {{"A", 300, 300}, {"B", kFlex, 200}, {"C", kFlex, 250}},
         {{"A", "B", "C"}},
         {300, 450, 250},
         {{"A", 0}},
         1000},
        {"a group skipping a column",
         1000,
         {{"A", 100}, {"B", 200}, {"C", 300}, {"D", kFlex}},
         {{"B", "D"}},
         {100, 200, 300, 800},
         {{"A", 0}, {"B", 400}, {"C", 300}},
         1400},
        {"a column heading two groups",
         1000,
         {{"A", 100}, {"B", 200}, {"C", 300}},
         {{"A", "B"}, {"A", "C"}},
         {100, 200, 300},
         {{"A", 0}},
         600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new navigation for each case, so that no pins or records of the case before take part.
        navigation = std::make_shared<test::GroupedNavigation>();
        navigation->pins = c.groups;
        make(c.columns, c.viewWidth);
        layout().update(true, std::nullopt);
        EXPECT_EQ(widths(), c.widths);
        // A column inside a group but not at its head has no pin, a column the group skips has its
        // own, and a head named by two groups has one. A group without any present child, like B's
        // in the third case, adds none.
        EXPECT_EQ(pins(), c.pins);
        EXPECT_EQ(layout().pins.size(), c.pins.size());
        EXPECT_EQ(layout().data->width, c.stripWidth);
        EXPECT_EQ(layout().data->visibleWidth, c.viewWidth);
    }
}

TEST_F(ColumnLayout, AGroupThatSkipsAColumnPinsItsHeadPastTheSkippedOne) {
    navigation->pins = {{"B", "D"}};
    auto columns = make({{"A", 100}, {"B", 200}, {"C", 300}, {"D", kFlex}}, 1000);
    layout().update(true, std::nullopt);
    // The pins are in strip order, so index 1 is the one headed by B. Its offset is B's place at
    // 100 plus the 300 of the skipped C: scrolled that far, B can stand directly against D.
    const auto& pin = layout().pins[1];
    EXPECT_EQ(pin.hiddenViewControllers, CoreNavigationViewController::Children{columns[2]});
    EXPECT_EQ(layout().ctrlForPin.at(400), columns[1]);
}

TEST_F(ColumnLayout, PinsOfTheSameChildrenFollowNewWidthsAndNewGroups) {
    using Pins = std::vector<std::pair<std::string, double>>;
    navigation->pins = {{"B", "D"}};
    auto columns = make({{"A", 100}, {"B", 200}, {"C", 300}, {"D", kFlex}}, 1000);
    layout().update(true, std::nullopt);
    ASSERT_EQ(pins(), (Pins{{"A", 0}, {"B", 400}, {"C", 300}}));

    // With A at 150, C pins at 150 + 200 = 350 and B at 150 + 300 = 450. The heads below list C
    // before B because they go by offset, not by strip order.
    columns[0]->setWidth(150); // a separator drag step
    layout().update(true, std::nullopt);
    EXPECT_EQ(pins(), (Pins{{"A", 0}, {"B", 450}, {"C", 350}}));
    using Heads = std::vector<std::pair<double, std::string>>;
    EXPECT_EQ(heads(), (Heads{{0, "A"}, {350, "C"}, {450, "B"}})) << "the earlier offsets' entries go";

    // Without groups B has nothing to skip and pins at its own place, and D becomes a head at 150
    // + 200 + 300 = 650. The update is not forced, so it has to notice the changed groups itself.
    navigation->pins = {};
    layout().update(false, std::nullopt);
    EXPECT_EQ(pins(), (Pins{{"A", 0}, {"B", 150}, {"C", 350}, {"D", 650}}));
    EXPECT_EQ(heads(), (Heads{{0, "A"}, {150, "B"}, {350, "C"}, {650, "D"}}));
    EXPECT_EQ(layout().pins.size(), 4u);
    EXPECT_EQ(layout().pinForCtrl.size(), 4u);

    navigation->pins = {{"B", "D"}};
    layout().update(false, std::nullopt);
    EXPECT_EQ(pins(), (Pins{{"A", 0}, {"B", 450}, {"C", 350}}));
    EXPECT_EQ(layout().pinForCtrl.size(), 3u) << "D heads no pin any more";
    EXPECT_EQ(heads(), (Heads{{0, "A"}, {350, "C"}, {450, "B"}}));

    // The map is changed behind the layout's back while children, widths and groups stay the same.
    // The update must still restore the entry for C and drop the stray one, so it cannot take the
    // old map as correct.
    layout().pinForCtrl.erase("C");
    layout().pinForCtrl["X"] = 10;
    layout().update(false, std::nullopt);
    EXPECT_EQ(pins(), (Pins{{"A", 0}, {"B", 450}, {"C", 350}}));
    EXPECT_FALSE(layout().pinForCtrl.contains("X")) << "an entry that heads no pin goes";
}

TEST_F(ColumnLayout, AFormerChildStillKnownByIdIsLeftOutOfThePinGroups) {
    navigation->pins = {{"B", "C"}};
    auto columns = make({{"A", 100}, {"B", 200}, {"C", kFlex}}, 1000);
    layout().update(true, std::nullopt);
    navigation->setViewControllers({columns[0], columns[2]}); // never placed, so B stays in the id map
    ASSERT_TRUE(layout().ctrlForId.count("B"));
    // If B still counted, C would get 1000 − 200 = 800 and head no pin. Group members therefore
    // have to be checked against the present children, not just looked up by id.
    layout().update(true, std::nullopt);
    EXPECT_EQ(widths(), (std::vector<double>{100, 1000})) << "C's group is itself alone";
    EXPECT_EQ(pins(), (std::vector<std::pair<std::string, double>>{{"A", 0}, {"C", 100}}));
}

TEST_F(ColumnLayout, BarControllersAreMadeAgainOnlyForWhatChanged) {
    auto columns = make({{"A", 300}, {"B", 300}}, 600);
    layout().update(true, std::nullopt);
    // Copying the vectors keeps the old controllers alive, so equality below means the very same
    // objects and not a reused address.
    const auto navigationBars = layout().navigationBarControllers;
    const auto toolbars = layout().toolbarControllers;
    ASSERT_EQ(navigationBars.size(), 2u);
    EXPECT_EQ(columns[1]->navigationBarController(), navigationBars[1]);
    EXPECT_EQ(columns[1]->toolbarController(), toolbars[1]);

    layout().update(false, std::nullopt);
    EXPECT_EQ(layout().navigationBarControllers, navigationBars) << "nothing changed";
    EXPECT_EQ(layout().toolbarControllers, toolbars);
    EXPECT_EQ(layout().data->navigationBars.size(), 2u) << "kept controllers are registered with the new record";

    // Toolbar identifiers concern the toolbars alone, so the navigation bar controllers must stay
    // the same objects even though the update did find a change.
    columns[0]->setToolbarItemIdentifiers({"sync"});
    layout().update(false, std::nullopt);
    EXPECT_EQ(layout().navigationBarControllers, navigationBars);
    EXPECT_NE(layout().toolbarControllers, toolbars);
    EXPECT_EQ(layout().toolbarControllers[0]->barItemIdentifiers(), CoreNavigationViewController::IdGroups{{"sync"}});

    const auto rebuiltToolbars = layout().toolbarControllers;
    navigation->setViewControllers({columns[0], columns[1], FakeColumn::create("C")});
    layout().update(false, std::nullopt);
    EXPECT_NE(layout().navigationBarControllers, navigationBars) << "a new child";
    EXPECT_NE(layout().toolbarControllers, rebuiltToolbars);
    EXPECT_EQ(layout().navigationBarControllers.size(), 3u);
}

// Every separator-drag step forces the update; over what the controllers were made from, each is built again
// in its place, and a child that loses its bar or is replaced under the same id still changes the set.
TEST_F(ColumnLayout, AForcedUpdateBuildsTheSameControllersAgainUntilABarOrAChildChanges) {
    auto columns = make({{"A", 300}, {"B", 300}}, 600);
    layout().update(true, std::nullopt);
    const auto navigationBars = layout().navigationBarControllers;
    const auto toolbars = layout().toolbarControllers;
    layout().update(true, std::nullopt);
    EXPECT_EQ(layout().navigationBarControllers, navigationBars);
    EXPECT_EQ(layout().toolbarControllers, toolbars);
    EXPECT_EQ(columns[1]->toolbarController(), toolbars[1]);

    // B's controller leaves the toolbar set, while A's remains the same object and the navigation
    // bars are not touched.
    columns[1]->setHasToolbar(false);
    layout().update(true, std::nullopt);
    EXPECT_EQ(layout().toolbarControllers, decltype(toolbars){toolbars[0]}) << "B has no toolbar any more";
    EXPECT_EQ(layout().navigationBarControllers, navigationBars);

    // Id and width are the same but the object is another. If controllers were matched by id, B's
    // would go on serving the child that has left.
    const auto sameId = FakeColumn::create("B", 300);
    navigation->setViewControllers({columns[0], sameId});
    layout().update(true, std::nullopt);
    ASSERT_EQ(layout().navigationBarControllers.size(), 2u);
    EXPECT_EQ(layout().navigationBarControllers[0], navigationBars[0]);
    EXPECT_NE(layout().navigationBarControllers[1], navigationBars[1]) << "a new child under the same id";
    EXPECT_EQ(layout().navigationBarControllers[1]->viewControllers(), CoreNavigationViewController::Children{sameId});
    EXPECT_EQ(sameId->navigationBarController(), layout().navigationBarControllers[1]);
}

TEST_F(ColumnLayout, AUnifiedGroupSharesOneBarAndMakesNoneWithoutBars) {
    navigation->navigationBars = {{"A", "B"}};
    navigation->toolbars = {{"B", "C"}};
    auto columns = make({{"A", 300}, {"B", 300}, {"C", 300}}, 900);
    // A and B lose their navigation bars but keep their toolbars. Their navigation group then
    // makes no controller, which leaves C's alone at index 0. Of the toolbars, A's is at index 0
    // and the one B and C share at index 1, with one group of identifiers for each of the two.
    columns[0]->setHasNavigationBar(false);
    columns[1]->setHasNavigationBar(false);
    layout().update(true, std::nullopt);

    ASSERT_EQ(layout().navigationBarControllers.size(), 1u) << "the group without navigation bars makes none";
    EXPECT_EQ(layout().navigationBarControllers[0]->viewControllers(),
              CoreNavigationViewController::Children{columns[2]});
    EXPECT_EQ(columns[0]->navigationBarController(), nullptr);
    ASSERT_EQ(layout().toolbarControllers.size(), 2u);
    const auto shared = layout().toolbarControllers[1];
    EXPECT_EQ(shared->viewControllers(), (CoreNavigationViewController::Children{columns[1], columns[2]}));
    EXPECT_EQ(shared->barItemIdentifiers().size(), 2u);
    EXPECT_EQ(columns[2]->toolbarController(), shared);
}

TEST_F(ColumnLayout, APendingInsertionIsCarriedIntoTheRecordOnce) {
    auto columns = make({{"A", 300}, {"B", 300}}, 600);
    // The update moves this into the record and clears it here, so the second update finds nothing
    // pending and its record is free of the insertion. The optional second argument of update
    // becomes the record's target.
    layout().insertingViewControllerOnNextLayout = columns[1];
    layout().update(true, std::nullopt);
    EXPECT_EQ(layout().data->insertingViewController, columns[1]);
    EXPECT_EQ(layout().insertingViewControllerOnNextLayout, nullptr);
    EXPECT_TRUE(layout().isInsertingOrRemoving());
    layout().update(true, 12.0);
    EXPECT_FALSE(layout().isInsertingOrRemoving());
    EXPECT_EQ(layout().data->target, 12.0);
}

TEST_F(ColumnLayout, AtRestTheColumnsFollowEachOtherAndShow) {
    make({{"A", 300}, {"B", 500}}, 800);
    layout().update(true, std::nullopt);
    // At translation 0 each column starts where the one before it ends, and 300 + 500 fills the
    // 800 wide view exactly, so nothing is covered.
    place(0);
    EXPECT_EQ(record("A").x, 0);
    EXPECT_EQ(record("B").x, 300);
    for (const char* id : {"A", "B"}) {
        EXPECT_TRUE(record(id).visible) << id;
        EXPECT_EQ(record(id).covered.left + record(id).covered.right, 0) << id;
        EXPECT_TRUE(record(id).becomeVisible) << id;
    }
    EXPECT_EQ(visibleIds(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(ColumnLayout, ColumnsScrolledOffToTheLeftLagOnThePixelGrid) {
    navigation->pins = {{"A", "B"}};
    make({{"A", 300}, {"B", 300}, {"C", 300}}, 800);
    // Two pixels to a point make positions snap to halves. A lags by 200 × 0.618 = 123.6, which
    // becomes 123.5; on whole points it would be 124.
    navigation->view()->layer()->setContentsScale(2);
    layout().update(true, std::nullopt);
    place(-200);
    EXPECT_EQ(record("A").x, 123.5);
    // The view's left edge is at 200 along the strip, so 200 − 123.5 = 76.5 of A lies beyond it. A
    // ends at 423.5 and B starts at 376.5, which hides another 47, so 123.5 of A's 300 points are
    // covered in all.
    EXPECT_EQ(record("A").covered.left, 76.5);
    EXPECT_EQ(record("A").covered.right, 123.5 + 300 - 376.5) << "B, lagging less, slides over it";
    EXPECT_DOUBLE_EQ(record("A").coveredFraction(), (76.5 + 47) / 300);
    EXPECT_EQ(record("B").x, 300 + 76.5) << "a column after it that heads no pin";
    EXPECT_EQ(record("C").x, 600) << "the last column never moves";
}

TEST_F(ColumnLayout, TheSkippedColumnSlidesUnderTheNextColumnOnTheWayToItsPin) {
    navigation->pins = {{"B", "D"}};
    make({{"A", 100}, {"B", 200}, {"C", 300}, {"D", kFlex}}, 1000);
    layout().update(true, std::nullopt);
    place(-350);                         // between the pins of A (0) and B (400)
    // The view's right edge is at 350 + 1000 = 1350, which brings 750 of D's 800 points into view.
    // C slides by the same share of its own width, 281.25, and B moves along with it.
    EXPECT_EQ(record("C").x, 300 + 281); // 300 × (1350 − 600) / 800, snapped
    EXPECT_EQ(record("B").x, 100 + 281);
    // The right edge is now at 1400, where D ends. The share is 1, so C slides its full 300 and
    // stands at 600 like D, and B, moved by 300 to 400, ends at 600 right against D.
    place(-400);
    EXPECT_EQ(record("C").x, record("D").x) << "at the pin the skipped column lies under the next";
    EXPECT_EQ(record("B").x, 400);

    // The 50 in the lag below is the distance scrolled past C's own pin, 350 − 300.
    layout().removingViewControllerOnNextLayout = navigation->viewController("D");
    layout().update(true, std::nullopt);
    place(-350);
    // Nothing after the skipped column: it does not slide and only lags like any pin off to the left,
    // round(50 × 0.618).
    EXPECT_EQ(record("C").x, 300 + 31);
}

TEST_F(ColumnLayout, InsertedAndRemovedColumnsAreCoveredByTheirRightNeighbours) {
    auto columns = make({{"A", 300}, {"B", 300}, {"C", 300}}, 900);
    // C starts on top of the inserted B and moves off it: x is 300 + 300 × progress, so 0.5 gives
    // 450. Progress outside 0 to 1 is held to the ends: −0.5 acts as 0 and 1.7 as 1.
    const std::pair<double, double> insertions[] = {{0, 300}, {0.5, 450}, {1, 600}, {-0.5, 300}, {1.7, 600}};
    for (const auto& [progress, x] : insertions) {
        SCOPED_TRACE(testing::Message() << "inserting at " << progress);
        // Set again on every turn, because each update uses it up.
        layout().insertingViewControllerOnNextLayout = columns[1];
        layout().update(true, std::nullopt);
        place(0, progress);
        EXPECT_EQ(record("C").x, x);
        EXPECT_EQ(record("B").x, 300) << "the inserted column stays";
    }
    layout().removingViewControllerOnNextLayout = columns[0];
    layout().update(true, std::nullopt);
    place(0, 0.5);
    EXPECT_EQ(record("B").x, 300) << "a removed column at x 0 is under the threshold: nothing slides";
    // B stands at 300, past the threshold, so C does slide over it: halfway through it has moved
    // from 600 to 450.
    layout().removingViewControllerOnNextLayout = columns[1];
    layout().update(true, std::nullopt);
    place(0, 0.5);
    EXPECT_EQ(record("C").x, 450);
}

TEST_F(ColumnLayout, EdgesHideAndAFullyCoveredColumnKeepsItsFlag) {
    make({{"A", 300}, {"B", 300}}, 300);
    layout().update(true, std::nullopt);
    // The view spans 0 to 300 along the strip. A column that touches an edge without reaching
    // inside does not count as showing.
    place(0);
    EXPECT_TRUE(record("A").visible);
    EXPECT_FALSE(record("B").visible) << "starting exactly at the right edge";

    navigation->setStoredTranslation(0);
    // The update has to follow the new frame and come before the placing, since the visible width
    // is part of the record.
    navigation->view()->setFrame(ui::Rect(0, 0, 600, 800));
    layout().update(true, std::nullopt);
    place(-600);
    EXPECT_FALSE(record("B").visible) << "ending exactly at the left edge";
    EXPECT_FALSE(record("A").visible) << "left of a column at or past the edge";

    auto columns = make({{"A", 300}, {"B", 300}, {"C", 300}}, 600);
    layout().visibleViewControllers.clear();
    layout().update(true, std::nullopt);
    // A lags by about 185 and so ends near 485, inside a view that starts at 300, but B covers
    // that stretch from 300 on.
    place(-300);
    EXPECT_FALSE(record("A").visible) << "it would show under B, but B starts at the left edge";
    EXPECT_EQ(visibleIds(), (std::vector<std::string>{"B", "C"}));

    for (bool shownBefore : {true, false}) {
        SCOPED_TRACE(shownBefore ? "shown before" : "hidden before");
        // Each turn begins with no visible columns and a new record. A B that is fully covered
        // keeps the flag it had: in one turn the placing at progress 1 shows it first, in the
        // other it has not been shown.
        layout().visibleViewControllers.clear();
        layout().insertingViewControllerOnNextLayout = columns[1];
        layout().update(true, std::nullopt);
        if (shownBefore)
            place(0, 1);
        place(0, 0); // C lies exactly over B
        EXPECT_EQ(record("B").visible, shownBefore);
    }
}

// A column left of the pinned group, shown at its own pin, leaves the group's flexible column less room: it ends
// at the window's right edge, following it on the way between the pins, and keeps its minimum; past that the
// columns left of it give way to theirs, the nearest first. A column that only slides in or out keeps its width.
TEST_F(ColumnLayout, TheRightmostFlexibleColumnEndsAtTheWindowsEdge) {
    struct Case {
        const char* name;
        double viewWidth;
        const char* pinned;
        double translation;
        std::vector<double> widths;
        double articleRight;
        bool articleShown = true;
    } cases[] = {
        {"the accounts shown", 1400, "U", 0, {300, 300, 300, 500}, 1400},
        {"on the way back to the accounts", 1400, "U", -150, {300, 300, 300, 650}, 1550},
        {"at the group's pin", 1400, "S", -300, {300, 300, 300, 800}, 1700},
        {"setting out for the group's pin", 1400, "S", 0, {300, 300, 300, 800}, 1700},
        {"the list gives way once the article is at its minimum", 1200, "U", 0, {300, 300, 280, 320}, 1200},
        {"then the sidebar", 1100, "U", 0, {300, 230, 250, 320}, 1100},
        {"the accounts last", 1000, "U", 0, {230, 200, 250, 320}, 1000},
        {"at every minimum and still past: the article stands aside and the list reaches the edge",
         950,
         "U",
         0,
         {300, 300, 350, 320},
         1270,
         false},
        {"which it leaves at the group's pin", 950, "S", -300, {300, 300, 300, 350}, 1250},
    };
    navigation->pins = {{"S", "I", "Art"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({{"U", 300, 200}, {"S", 300, 200}, {"I", 300, 250}, {"Art", kFlex, 320}}, c.viewWidth);
        layout().update(true, std::nullopt);
        // Pinned before placing because the result depends on it: at translation 0 in a 1400 wide
        // view the article is 500 wide with U pinned and 800 with S pinned.
        navigation->setPinned(navigation->viewController(c.pinned));
        place(c.translation);
        place(c.translation); // a second pass starts again from the full widths
        EXPECT_EQ(widths(), c.widths);
        EXPECT_EQ(record("Art").x + record("Art").width, c.articleRight);
        // The full width is not touched by the narrowing, so the article can grow back to it at
        // the group's pin.
        EXPECT_EQ(record("Art").fullWidth, c.viewWidth - 600);
        EXPECT_EQ(record("I").fullWidth, 300);
        EXPECT_EQ(record("Art").visible, c.articleShown);
        EXPECT_TRUE(record("I").visible);
    }

    // Full-width columns one after the other: the one leaving, or coming, slides at its own width.
    navigation->pins = {};
    make({{"A", kFlex}, {"B", kFlex}}, 800);
    layout().update(true, std::nullopt);
    for (const char* pinned : {"A", "B"}) {
        SCOPED_TRACE(pinned);
        navigation->setPinned(navigation->viewController(pinned));
        // Halfway between the pins at 0 and 800, tried with either column pinned, so that both the
        // one leaving and the one coming are covered.
        place(-400);
        EXPECT_EQ(widths(), (std::vector<double>{800, 800}));
    }
}

TEST_F(ColumnLayout, WindowButtonsHideOrKeepTheirValuesWithoutAWindow) {
    // Three columns, so the strip can rest with A off to the left rather than rubber-band there.
    make({{"A", 300}, {"B", 300}, {"C", 300}}, 600);
    layout().update(true, std::nullopt);
    // A recognisable value: a pass without a window must leave it standing, even though the
    // buttons are set to be hidden.
    layout().data->windowButtonsX = -12;
    navigation->setAlwaysHidesNSWindowButtons(true);
    place(0);
    EXPECT_EQ(layout().data->windowButtonsX, -12) << "no window: the previous values stand";
    EXPECT_EQ(layout().data->windowButtonsAlpha, 1);

    show(600);
    // The update after show takes in the window; the same setting that had no effect before now
    // hides the buttons.
    layout().update(true, std::nullopt);
    place(0);
    EXPECT_EQ(layout().data->windowButtonsX, -999);
    EXPECT_EQ(layout().data->windowButtonsAlpha, 0);

    navigation->setAlwaysHidesNSWindowButtons(false);
    navigation->setHideNSWindowButtonsAfterController("A");
    // With 150 of A's 300 points scrolled off, the buttons move left by half of their own width.
    place(-150); // A half off to the left: the buttons slide off with it
    EXPECT_EQ(layout().data->windowButtonsX, -window->windowButtonsWidth(true) / 2);
    EXPECT_TRUE(record("A").showsWindowButtons);
    EXPECT_FALSE(record("B").showsWindowButtons);
    place(-300); // A is off to the left: B, now leftmost, takes the buttons
    EXPECT_EQ(layout().data->windowButtonsX, 0);
    EXPECT_EQ(layout().data->windowButtonsAlpha, 1);
    EXPECT_TRUE(record("B").showsWindowButtons);
    EXPECT_TRUE(record("C").showsWindowButtons) << "C may slide in over B, sharing its bar";
    // Going back restores both the position and B's flag, so neither may hang on what the passes
    // before have set.
    place(0);
    EXPECT_EQ(layout().data->windowButtonsX, 0) << "A fully shown";
    EXPECT_FALSE(record("B").showsWindowButtons);
}

TEST_F(ColumnLayout, NoChildrenPlaceNothing) {
    make({}, 800);
    layout().update(true, std::nullopt);
    // With no first or last column to work from, the pass must still run, show nothing and pin
    // nothing, even away from translation 0.
    place(-100);
    EXPECT_TRUE(layout().visibleViewControllers.empty());
    EXPECT_EQ(navigation->pinned(), nullptr);
}

} // namespace
} // namespace tarvel::corekit::nav
