/*
 * Drives real pointer moves and two-finger scroll signals through a shown window to check who
 * takes a horizontal pan. showColumns builds the table inside the first of three columns, shows
 * the window and picks out the first row. The test then pans over that row, where the row must
 * move and the columns stay, and over the empty part of the table, where the columns must move and
 * the row stay. Waiting is done by running the main loop until a value is reached, since springs
 * move over several frames.
 */
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "corekit/navigation/tests/WindowPanTestSupport.h"
#include "corekit/tables/tests/TableTestSupport.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit::nav {
namespace {

using tables::CoreTableView;
using tables::CoreTableViewCell;
using test::FakeColumn;
using SwipeAction = CoreTableViewCell::SwipeAction;

const ui::Color kSwipedColumn = ui::Color::sRGB(0.9, 0.6, 0.2);
const ui::Color kRow = ui::Color::sRGB(0.55, 0.75, 0.95);

// A row whose content is one flat colour, so that where the content went shows.
class FilledRow final : public CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;
    // Fills the whole content view whatever rectangle is passed, so a partial redraw still leaves
    // one flat colour.
    void drawContent(ui::Rect) override {
        auto* context = ui::GraphicsContext::current();
        context->setFillColor(kRow);
        context->fillRect(contentView()->bounds());
    }
};

// Mixes each channel in a straight line: base 0.2 and ink 1.0 at alpha 0.25 give 0.4. The ink's
// own alpha is ignored, so callers multiply it into the alpha they pass.
ui::Color over(const ui::Color& base, const ui::Color& ink, double alpha) {
    const auto b = base.rgba(), i = ink.rgba();
    return ui::Color::sRGB(b.red + (i.red - b.red) * alpha, b.green + (i.green - b.green) * alpha,
                           b.blue + (i.blue - b.blue) * alpha);
}

// Three columns in a shown window; the first holds a table of three 60-point rows from y = 100, each offering a
// labelled action on both sides.
class SwipeWindow : public test::WindowPanTest {
protected:
    void SetUp() override {
        // The base goes first because it sets the current face and the display link source.
        WindowPanTest::SetUp();
        rows->rows = {3};
        rows->rowHeight = 60;
        // Without a header the first row starts at the table's top, so the rows cover y 100 to
        // 160, 160 to 220 and 220 to 280.
        rows->headerless = {0};
        // Both sides share one counter, and the completion is left uncalled; the test sees only
        // that an action ran.
        const auto counting = [this](SwipeAction&, CoreTableViewCell&, SwipeAction::Completion) { ++actions; };
        rows->leadingSwipe = std::make_shared<SwipeAction>("toggle-unread.swipe", true, "Read", counting);
        rows->trailingSwipe = std::make_shared<SwipeAction>("toggle-starred.swipe", false, "Star", counting);
    }

    ui::WindowHost& showColumns() {
        auto fill = CoreKitView::create(ui::Rect(0, 0, 2000, 2000));
        fill->setBackgroundColor(kSwipedColumn);
        // Added before the table so that it lies behind it.
        first->view()->addSubview(fill);
        table->setDataSource(rows);
        table->setDelegate(rows);
        rows->registerViews(*table);
        // Comes after registerViews so that FilledRow is the last class given for "cell".
        table->registerCell<FilledRow>("cell");
        first->view()->addSubview(table);
        navigation->setViewControllers({first, second, third});
        window = CoreWindow::create(ui::Rect(0, 0, 1000, 700));
        window->setContentViewController(navigation);
        auto& host = ui::WindowHost::of(window);
        test::showAtWindowSize(host);
        // The cells are looked up only after this reload, and row stays null until then, so a test
        // calls showColumns before it uses row.
        table->reloadData(false, 0);
        row = table->tableLayout().cellForIndexPath().at(makeIndexPath(0, 0));
        return host;
    }
    std::shared_ptr<FakeColumn> first = FakeColumn::create("first", 400);
    std::shared_ptr<FakeColumn> second = FakeColumn::create("second", 400);
    std::shared_ptr<FakeColumn> third = FakeColumn::create("third", CoreSizeableViewController::kFlexibleWidth);
    std::shared_ptr<test::GroupedNavigation> navigation = std::make_shared<test::GroupedNavigation>();
    std::shared_ptr<test::RowsController> rows = std::make_shared<test::RowsController>();
    std::shared_ptr<CoreTableView> table =
        CoreTableView::create(tables::CoreTableViewStyle::plain, ui::Rect(0, 100, 400, 600));
    std::shared_ptr<CoreTableViewCell> row;
    int actions = 0;
};

TEST_F(SwipeWindow, ARowSwipedRightShowsItsPanelAndAPanOverEmptySpaceMovesTheColumns) {
    auto& host = showColumns();
    ASSERT_TRUE(row);
    // The middle of the first row, which spans y 100 to 160, inside the 400-point first column.
    pointerAt(200, 130);
    // The pan goes 30 points past 70, and only that excess is damped: 6600 / 416.5 is 15.846, so
    // the row rests at 85.846 instead of 100.
    twoFingersBy(host, 100);
    // 70 + (0.55·30·400) / (0.55·30 + 400) on the 400-point row.
    ASSERT_TRUE(test::runMainUntil([&] { return std::abs(row->swipeOffset() - 85.846) < 0.01; })) << row->swipeOffset();
    const auto panel = row->swipeInfo()->leadingView;
    ASSERT_TRUE(panel);
    // Awaited rather than checked at once, because the screenshot below needs the background fully
    // opaque.
    ASSERT_TRUE(test::runMainUntil([&] { return panel->background()->layer()->opacity() == 1; })) << "armed";
    EXPECT_EQ(navigation->translation(), 0) << "the row took the pan";
    test::waitForFrames(host.host().widget());

    const auto shot = test::Screenshot::take(*window, "swipe");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const auto face = CoreFace::light();
    const ui::Color tint = over(face->background.color, face->title, 0.1 * face->title.alpha());
    EXPECT_TRUE(shot.shows("the panel's tint left of the icon", 6, 130, tint, 0.02));
    EXPECT_TRUE(shot.shows("the panel's tint above the icon", 50, 106, tint, 0.02));
    // With the row at 85.846 the icon's centre is at 50.846, so the earlier sample at (50, 106)
    // lies straight above it, 6 points below the row's top edge.
    const double iconCentre = row->swipeOffset() - 35;
    const ui::Color ink = face->buttonColor(*panel->image());
    EXPECT_TRUE(
        shot.shows("the icon's filled disc at its centre", iconCentre, 130, over(tint, ink, ink.alpha()), 0.03));
    // All three points lie right of the row's moved left edge at 85.846 and left of the column's
    // end at 400.
    for (double x : {110.0, 200.0, 390.0})
        EXPECT_TRUE(shot.shows("the row's content, moved right", x, 130, kRow, 0.015)) << x;
    EXPECT_TRUE(shot.shows("the next row unmoved", 6, 190, kRow, 0.015));

    lift();
    // Checked before the main loop runs again, so the action must have run within the release
    // itself.
    EXPECT_EQ(actions, 1) << "armed on release: run at once";
    // The test's clock moves only when told to, so time is stepped by hand before the row's return
    // to 0 is awaited.
    clock.advance(std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(0.2)));
    ASSERT_TRUE(test::runMainUntil([&] { return row->swipeOffset() == 0 && !table->isBusy(); })) << row->swipeOffset();

    // Below the rows: nothing there offers a handler, so the strip moves, though a row here would take it.
    pointerAt(200, 500);
    // A leftward pan would be the one to open the trailing side, so the check on trailing below
    // shows that the row was not asked.
    twoFingersBy(host, -150);
    ASSERT_TRUE(test::runMainUntil([&] { return navigation->translation() == -150; })) << navigation->translation();
    EXPECT_EQ(row->swipeOffset(), 0);
    EXPECT_FALSE(row->swipeInfo()->trailing) << "no swipe was offered";
    EXPECT_FALSE(table->isBusy());
    lift();
    EXPECT_EQ(actions, 1);
}

} // namespace
} // namespace tarvel::corekit::nav
