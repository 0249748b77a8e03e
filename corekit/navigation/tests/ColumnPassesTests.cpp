#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "corekit/navigation/CoreNavigationViewController_Views.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::nav {
namespace {

using test::FakeColumn;
using Separator = CoreNavigationViewController::Decoration::Separator;
constexpr double kFlex = CoreSizeableViewController::kFlexibleWidth;

class ColumnPasses : public test::NavigationTest {
protected:
    // Columns placed by one structural pass in a view of the size, outside any window.
    test::Columns columns(std::vector<std::shared_ptr<FakeColumn>> made, double width = 900, double height = 700) {
        navigation->view()->setFrame(ui::Rect(0, 0, width, height));
        navigation->setViewControllers(test::children(made));
        layout().layout(true, std::nullopt);
        return made;
    }
    std::shared_ptr<Separator> separator(const std::string& id) {
        auto found = layout().separator.find(id);
        return found == layout().separator.end() ? nullptr : found->second;
    }
    std::shared_ptr<CoreNavigationViewController::Decoration::Overlayer> overlay(const std::string& id) {
        auto found = layout().overlay.find(id);
        return found == layout().overlay.end() ? nullptr : found->second;
    }
    test::Columns abc(double width = 300) {
        return {FakeColumn::create("A", width), FakeColumn::create("B", width), FakeColumn::create("C", width)};
    }
};

TEST_F(ColumnPasses, EveryColumnButTheFirstHasASeparatorAndEveryOneButTheLastAnOverlay) {
    columns(abc());
    EXPECT_EQ(separator("A"), nullptr);
    EXPECT_NE(separator("B"), nullptr);
    EXPECT_NE(separator("C"), nullptr);
    EXPECT_NE(overlay("A"), nullptr);
    EXPECT_NE(overlay("B"), nullptr);
    EXPECT_EQ(overlay("C"), nullptr);
    EXPECT_EQ(separator("B")->superview(), navigation->view());
    EXPECT_EQ(overlay("A")->superlayer(), navigation->view()->layer());
    for (const auto& c : navigation->viewControllers())
        EXPECT_EQ(c->view()->frame().height(), 700) << "every column at the view's full height";
}

TEST_F(ColumnPasses, SeparatorsStartBelowSharedBarsAndReachThroughMissingOnes) {
    struct Case {
        const char* name;
        bool systemTitleBar;
        bool cHasToolbar;
        bool cHasNavigationBar;
        double bY, bHeight, cY, cHeight;
    };
    const Case cases[] = {
        // B begins both segments; C shares both bars with B.
        {"shared bars", false, true, true, 0, 700, 52, 596},
        {"no toolbar on the right", false, false, true, 0, 700, 52, 648},
        {"no navigation bar on the right", false, true, false, 0, 700, 0, 648},
        {"under the system title bar", true, true, true, 52, 648, 52, 596},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        navigation = std::make_shared<test::GroupedNavigation>();
        navigation->navigationBars = navigation->toolbars = {{"B", "C"}};
        navigation->setUsesSystemTitleBar(c.systemTitleBar);
        auto made = abc();
        made[2]->setHasToolbar(c.cHasToolbar);
        made[2]->setHasNavigationBar(c.cHasNavigationBar);
        columns(made);
        layout().layout(true, std::nullopt); // now with the segments of the first update
        EXPECT_EQ(separator("B")->frame().minY(), c.bY);
        EXPECT_EQ(separator("B")->frame().height(), c.bHeight);
        EXPECT_EQ(separator("C")->frame().minY(), c.cY);
        EXPECT_EQ(separator("C")->frame().height(), c.cHeight);
        EXPECT_EQ(overlay("B")->frame().minY(), c.cY) << "the overlay left of a separator matches it";
        EXPECT_EQ(overlay("B")->frame().height(), c.cHeight);
        EXPECT_EQ(separator("C")->frame().width(), 1);
    }
}

TEST_F(ColumnPasses, OnATwoTimesScreenTheLineIsOneDevicePixel) {
    navigation->view()->layer()->setContentsScale(2);
    columns(abc());
    EXPECT_EQ(separator("B")->frame().width(), 0.5);
    EXPECT_EQ(separator("B")->layer()->contentsScale(), 2);
    const double height = separator("B")->frame().height();
    EXPECT_EQ(separator("B")->track()->frame(), ui::Rect(-2, 0, 5, height)) << "the grip keeps 2 pt either side";
}

TEST_F(ColumnPasses, OnlyAForcedLayoutKeepsThePinnedGroupOnScreen) {
    navigation->pins = {{"A"}, {"B", "C"}};
    auto made = columns(abc(), 600);
    navigation->setPinned(made[1]);
    navigation->setStoredTranslation(-123);
    layout().layout(false, std::nullopt);
    EXPECT_EQ(navigation->translation(), -123);
    EXPECT_EQ(navigation->pinned(), made[1]);
    layout().layout(true, std::nullopt);
    EXPECT_EQ(navigation->translation(), -300) << "back at the pin of the group that ends at C";
    EXPECT_EQ(navigation->pinned(), made[1]);
}

TEST_F(ColumnPasses, AnInsertionIsAppliedAtProgressZeroBeforeTheLayoutReturns) {
    auto made = columns(abc());
    EXPECT_EQ(made[0]->layouts, 0) << "a layout alone applies nothing";
    layout().insertingViewControllerOnNextLayout = made[1];
    layout().layout(true, std::nullopt);
    EXPECT_EQ(made[0]->layouts, 1);
    EXPECT_EQ(layout().data->progress, 0);
    EXPECT_EQ(separator("C")->frame().minX(), 300 - 1) << "C starts over the inserted B, at B's place";
}

TEST_F(ColumnPasses, SeparatorsAndOverlaysFollowTheColumnsAndTheirCover) {
    auto made = columns(abc(), 600);
    navigation->setStoredTranslation(-300);
    layout().apply(0);
    EXPECT_TRUE(separator("B")->isHidden()) << "B starts at the left edge";
    EXPECT_FALSE(separator("C")->isHidden());
    EXPECT_EQ(separator("C")->frame().minX(), 600 - 300 - 1);
    EXPECT_EQ(separator("B")->hitTest({0.5, 300}), nullptr) << "a hidden separator takes no clicks";

    // B inserted half way: C covers the right half of B.
    navigation->setStoredTranslation(0);
    layout().insertingViewControllerOnNextLayout = made[1];
    layout().layout(true, std::nullopt);
    layout().apply(0.5);
    const auto& dim = *overlay("B");
    EXPECT_FALSE(dim.isHidden());
    EXPECT_FLOAT_EQ(dim.opacity(), 0.5);
    EXPECT_EQ(dim.frame().minX(), 300 - 1) << "from B's separator";
    EXPECT_EQ(dim.frame().width(), 1 + 150) << "over B's visible half and the separator";
    EXPECT_TRUE(overlay("A")->isHidden()) << "a fully shown column is not dimmed";
}

TEST_F(ColumnPasses, AColumnThatLeftAndCameBackHearsBothInOneApply) {
    auto made = columns(abc(), 600);
    layout().apply(0);
    made[0]->visibility.clear();
    navigation->setStoredTranslation(-600);
    layout().calculate(0); // A scrolls out, with no apply in between
    navigation->setStoredTranslation(0);
    layout().apply(0);
    EXPECT_EQ(made[0]->visibility, (std::vector<std::string>{"hidden", "visible"}));
    layout().apply(0);
    EXPECT_EQ(made[0]->visibility.size(), 2u) << "each change is told once";
}

TEST_F(ColumnPasses, AnApplyAtTheSameTranslationAndProgressDoesNothing) {
    auto made = columns(abc(), 600);
    navigation->applyTranslation(0);
    EXPECT_EQ(made[0]->layouts, 1);
    navigation->applyTranslation(0);
    navigation->setStoredTranslation(-0.3); // rounds to the same pixel
    navigation->applyTranslation(0);
    EXPECT_EQ(made[0]->layouts, 1);
    navigation->applyTranslation(0.5);
    navigation->setStoredTranslation(-1);
    navigation->applyTranslation(0.5);
    EXPECT_EQ(made[0]->layouts, 3);
}

TEST_F(ColumnPasses, TheViewLaysOutOnANewSizeOrWindowAndRefusesInputWhileBusy) {
    auto made = test::makeColumns({"A", "B"});
    load(made, 1000);
    show();
    const int afterShow = made[0]->layouts;
    EXPECT_GT(afterShow, 0) << "entering the window lays out";
    navigation->view()->setFrame(navigation->view()->frame());
    EXPECT_EQ(made[0]->layouts, afterShow) << "the same frame again";
    navigation->view()->setFrame(ui::Rect(0, 0, 1200, 800));
    EXPECT_EQ(made[0]->layouts, afterShow + 1);
    EXPECT_EQ(made[0]->view()->superview()->frame().width(), 1200);

    EXPECT_TRUE(navigation->view()->isUserInteractionEnabled());
    navigation->setShouldDisableUserInteraction(true);
    EXPECT_FALSE(navigation->view()->isUserInteractionEnabled());
}

TEST_F(ColumnPasses, ADroppedColumnTakesItsDecorationsAlong) {
    auto made = test::makeColumns({"A", "B", "C"});
    load(made, 900);
    show(900);
    auto line = separator("C");
    ASSERT_NE(line, nullptr);
    auto dim = overlay("B");
    navigation->setViewControllers({made[0]});
    EXPECT_EQ(line->superview(), nullptr);
    EXPECT_EQ(dim->superlayer(), nullptr);
    EXPECT_EQ(separator("B"), nullptr);
    EXPECT_FALSE(layout().ctrlForId.contains("C"));
}

// The width rule of the drag: each case drags the separator right of the column it resizes.
TEST_F(ColumnPasses, ADragTakesTheMostRestrictiveWidthInItsDirection) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<FakeColumn>> made;
        test::GroupedNavigation::IdGroups pins;
        double viewWidth;
        std::string separatorId;
        std::size_t resizing;                         // the column the drag resizes
        std::vector<std::pair<double, double>> moves; // movement → width
    };
    std::vector<Case> cases;
    cases.push_back({"own limits without a flexible column",
                     {FakeColumn::create("A", 300, 250, 400), FakeColumn::create("B", 300)},
                     {{"A", "B"}},
                     1000,
                     "B",
                     0,
                     {{-80, 250}, {60, 360}, {150, 400}, {0, 300}}});
    // A's bounds: 1200 − 900 = 300 and 1200 − 400 = 800, then 300 and 600 after its own limits.
    cases.push_back({"room left by a flexible column",
                     {FakeColumn::create("A", 400, 200, 600), FakeColumn::create("B", kFlex, 400, 900)},
                     {{"A", "B"}},
                     1200,
                     "B",
                     0,
                     {{-150, 300}, {300, 600}, {100, 500}}});
    // B is in (A, B), which allows 100…800, and in (B, C), which allows 400…600.
    cases.push_back({"a column in two pins",
                     {FakeColumn::create("A", 300), FakeColumn::create("B", 500, 100, 800),
                      FakeColumn::create("C", kFlex, 400, 600)},
                     {{"A", "B"}, {"B", "C"}},
                     1000,
                     "C",
                     1,
                     {{-250, 400}, {200, 600}}});
    cases.push_back({"the first visible column's own separator",
                     {FakeColumn::create("A", 300, 250, 400), FakeColumn::create("B", 300)},
                     {},
                     1000,
                     "A",
                     0,
                     {{50, 350}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        navigation = std::make_shared<test::GroupedNavigation>();
        navigation->pins = c.pins;
        columns(c.made, c.viewWidth);
        layout().apply(0);
        auto line = c.separatorId == "A" ? Separator::create("A", navigation->layouter()) : separator(c.separatorId);
        auto drag = layout().makeDrag(line);
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(drag->resizingController, c.made[c.resizing]);
        for (const auto& [move, width] : c.moves) {
            drag->absolute = move;
            EXPECT_EQ(drag->width(), width) << "moved by " << move;
        }
    }
}

TEST_F(ColumnPasses, ADragWithoutPinsLeavesTheWidthAndOneWithoutColumnsIsNone) {
    auto made = columns(abc(), 900);
    CoreNavigationViewController::Layout::Drag drag(separator("B"), made[0], {});
    drag.absolute = 40;
    EXPECT_EQ(drag.width(), std::nullopt) << "no pin gives no width, so the column keeps its own";
    layout().visibleViewControllers.clear();
    EXPECT_EQ(layout().makeDrag(separator("B")), nullptr);
}

TEST_F(ColumnPasses, PressingAndDraggingTheGripResizesAndComingBackRestores) {
    auto made = abc();
    made[1] = FakeColumn::create("B", 300, 250, 400);
    load(made, 1000);
    show(1000);
    auto line = separator("C");
    ASSERT_FALSE(line->isHidden());
    const double lineX = line->frame().minX();
    EXPECT_EQ(lineX, 600 - 1);
    // The grip: 2 pt either side of the line, hit in the navigation view's coordinates.
    EXPECT_EQ(navigation->view()->hitTest({lineX + 2.5, 300}), line->track());
    EXPECT_NE(navigation->view()->hitTest({lineX + 3.5, 300}), line->track());
    EXPECT_EQ(line->track()->cursorName(), "ew-resize");

    ui::Event event;
    event.type = ui::EventType::leftMouseDown;
    event.locationInWindow = {lineX + 2, 400};
    line->mouseDown(event);
    event.type = ui::EventType::leftMouseDragged;
    for (const auto& [dx, width] : std::vector<std::pair<double, double>>{{40, 340}, {200, 400}, {0, 300}}) {
        event.locationInWindow.x = lineX + 2 + dx;
        line->mouseDragged(event);
        EXPECT_EQ(made[1]->width(), width) << "moved by " << dx;
        EXPECT_EQ(made[1]->view()->frame().width(), width) << "laid out at once";
    }
    event.type = ui::EventType::leftMouseUp;
    line->mouseUp(event);
    event.type = ui::EventType::leftMouseDragged;
    event.locationInWindow.x += 60;
    line->mouseDragged(event);
    EXPECT_EQ(made[1]->width(), 300) << "the release ends the drag";
}

} // namespace
} // namespace tarvel::corekit::nav
