#include <memory>

#include <gtest/gtest.h>

#include "app/tests/ArticleListTestSupport.h"
#include "app/tests/HostedRootTestSupport.h"
#include "app/tests/ScreenshotColours.h"
#include "corekit/base/FaceLookup.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::app {
namespace {

using corekit::tables::CoreTableView;

constexpr double kFocusWidth = 1300, kFocusHeight = 900;

// Keyboard focus among the columns of a real window: Tab and Shift+Tab through the X server, the list drawn in the
// desktop's focus colour while it has the focus.
class ColumnFocusScreenshot : public test::HostedRootTest<test::ArticleListTest> {
protected:
    void TearDown() override {
        closeHost();
        ArticleListTest::TearDown();
    }
    void settle() {
        frames(30);
        test::waitForFrames(ui::WindowHost::find(*window)->host().widget(), 3);
    }
    bool press(const std::string& keys) { return test::xdotool(*window, "key " + keys); }
    static ui::Rect onScreen(const ui::View& view, ui::Rect rect) {
        const ui::Rect inWindow = view.convertRectToView(rect, nullptr);
        return ui::Rect(inWindow.minX(), kFocusHeight - inWindow.maxY(), inWindow.width(), inWindow.height());
    }
    // The focus ring's colour over what lies under it.
    static ui::Color ringOver(ui::Color under) { return test::over(CoreTableView::focusRingColor(), under); }
};

TEST_F(ColumnFocusScreenshot, TabMovesTheFocusIntoTheListWhichDrawsItInTheFocusColour) {
    HostedRootTest::showHosted(kFocusWidth, kFocusHeight);
    ASSERT_TRUE(test::runMainUntil([&] { return items && items->isViewLoaded(); }));
    select(allArticles());
    const auto sidebar = root->viewController(std::string(RootAccess::kStreams));
    ASSERT_TRUE(sidebar);
    ASSERT_TRUE(window->makeFirstResponder(sidebar->view()));
    auto table = items->tableView();
    const auto face = corekit::face(*table);
    ASSERT_TRUE(face);
    const ui::Color background = test::backgroundOf(*face, window->systemAppearance());
    settle();
    const ui::Rect list = onScreen(*table, table->bounds());
    const double edgeY = list.minY() + list.height() * 0.75; // below the bars, in the list's rows or its ground
    const auto before = test::Screenshot::take(*window, "column-focus-sidebar");
    ASSERT_GT(before.width(), 0) << before.error();
    EXPECT_FALSE(before.shows("no ring on the unfocused list", list.minX() + 1, edgeY, ringOver(background), 0.03));

    ASSERT_TRUE(press("Tab"));
    ASSERT_TRUE(test::runMainUntil([&] { return window->firstResponder() == table; })) << "Tab into the list";
    settle();
    EXPECT_TRUE(table->showsFocusRing());
    const auto focused = test::Screenshot::take(*window, "column-focus-list");
    EXPECT_TRUE(focused.shows("the ring on the list's left edge", list.minX() + 1, edgeY, ringOver(background), 0.04));
    EXPECT_TRUE(focused.shows("the ring on its right edge", list.maxX() - 2, edgeY, ringOver(background), 0.04));

    // A selected row takes the ring over from the list.
    const auto first = pathOf(0);
    ASSERT_TRUE(first);
    table->selectRow(*first, 1);
    ASSERT_FALSE(table->indexPathsForSelectedRows().empty());
    settle();
    EXPECT_FALSE(table->showsFocusRing());
    const auto& cells = table->tableLayout().cellForIndexPath();
    const auto found = cells.find(table->indexPathsForSelectedRows().front());
    ASSERT_NE(found, cells.end());
    const auto& row = found->second;
    const ui::Rect selected = onScreen(*row, row->selectedBackgroundFrame());
    const ui::Color fill = test::over(face->cell.selectedBackground.emphasized.color, background);
    const auto rowShot = test::Screenshot::take(*window, "column-focus-row");
    EXPECT_TRUE(
        rowShot.shows("the ring on the row's left edge", selected.minX() + 1, selected.midY(), ringOver(fill), 0.04));
    EXPECT_TRUE(rowShot.shows("the row's fill inside it", selected.minX() + 8, selected.minY() + 8, fill, 0.03));
    EXPECT_FALSE(rowShot.shows("no ring on the list any more", list.minX() + 1, edgeY, ringOver(background), 0.03));

    ASSERT_TRUE(press("shift+Tab"));
    ASSERT_TRUE(test::runMainUntil([&] { return window->firstResponder() != table; })) << "Shift+Tab back out";
    settle();
    const auto back = test::Screenshot::take(*window, "column-focus-back");
    EXPECT_FALSE(back.shows("the row without its ring", selected.minX() + 1, selected.midY(), ringOver(fill), 0.03));
}

} // namespace
} // namespace tarvel::app
