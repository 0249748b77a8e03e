/*
 * Puts a table into a real GTK window, takes screenshots and compares the colour at chosen points
 * with the colour of the row that should be there. The cells are coloured by the controller's
 * configureCell hook, so a wrong position shows up as a wrong colour. One test looks at a table at
 * rest after scrolling, the other at an update halfway through and again when it has ended. Each
 * shot is taken after the pending layer changes are flushed, and its width is checked first
 * because a failed shot has nothing to probe.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/tables/CoreTableViewLayout_ViewGeometry.h"
#include "corekit/tables/tests/TableTestSupport.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "store/Store_Changes.h"

namespace tarvel::corekit::tables {
namespace {

class CoreTableViewScreenshot : public test::RowsTableTest {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    void TearDown() override {
        // The host is looked up rather than created, as a test that stops early may never have
        // shown the window. Closing it and draining the queue come before the base class tears
        // down, so work still queued by the window runs while the fixture's objects exist.
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        test::drainMainQueue();
        RowsTableTest::TearDown();
    }
    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 320, 480));
};

TEST_F(CoreTableViewScreenshot, AScrolledTableShowsItsRowsUnderThePinnedHeader) {
    const ui::Color even = ui::Color::sRGB(0.85, 0.9, 1.0), odd = ui::Color::sRGB(1.0, 0.9, 0.8);
    const ui::Color headerColor = ui::Color::sRGB(0.2, 0.5, 0.3);
    auto face = CoreFace::light();
    face->background = {headerColor, std::nullopt, std::nullopt}; // what the headers show
    CoreFace::setCurrent(face);
    window->setBackgroundColor(ui::Color::white());
    controller->rows = {30, 30, 30};
    // The colour follows the row's number, so neighbouring rows always differ and a shift by one
    // row is seen.
    controller->configureCell = [&](CoreTableViewCell& cell, IndexPath ip) {
        cell.contentView()->setBackgroundColor(indexPathRow(ip) % 2 == 0 ? even : odd);
    };
    window->contentView()->addSubview(table);
    table->reloadData(false, 0);
    // Section 2 starts at 2680: its row r at 2700 + 44 r. Row 5 (2920) starts 10 points above the top.
    table->setContentOffsetY(2930);
    // In its natural place the header would lie 250 points above the visible top, at 2680 against
    // an offset of 2930, so it is visible only when pinned.
    ASSERT_TRUE(headerOf(2) && headerOf(2)->isPinned());
    ui::Transaction::flush();

    auto& host = ui::WindowHost::of(window);
    ASSERT_NO_FATAL_FAILURE(test::showAtWindowSize(host));
    const auto shot = test::Screenshot::take(*window, "table_view");
    ASSERT_GT(shot.width(), 0) << shot.error();
    EXPECT_TRUE(shot.shows("the pinned header", 160, 5, headerColor));
    // Row 5 covers -10 to 34 in the window and the header hides its first part, which leaves a
    // strip that this probe hits.
    EXPECT_TRUE(shot.shows("row 5 below the header", 160, 27, odd));
    // The probes at 33.5 and 34.5 lie on either side of the edge between rows 5 and 6, so an error
    // of a single point in the offset changes one of them.
    EXPECT_TRUE(shot.shows("row 5's last line", 160, 33.5, odd));
    EXPECT_TRUE(shot.shows("row 6 from y 34", 160, 34.5, even));
    EXPECT_TRUE(shot.shows("row 6's centre", 160, 34 + 22, even));
    EXPECT_TRUE(shot.shows("row 7's centre", 160, 78 + 22, odd));
    EXPECT_TRUE(shot.shows("row 15 at the bottom", 160, 470, odd)) << "2700 + 660 - 2930 = 430";
}

// Each item its own colour, so a probe tells which row shows where.
constexpr int kNewItem = 100;
ui::Color colourOf(int item) {
    static const ui::Color palette[] = {ui::Color::sRGB(0.9, 0.3, 0.3), ui::Color::sRGB(0.3, 0.8, 0.3),
                                        ui::Color::sRGB(0.3, 0.4, 0.9), ui::Color::sRGB(0.9, 0.8, 0.2),
                                        ui::Color::sRGB(0.7, 0.3, 0.8), ui::Color::sRGB(0.2, 0.8, 0.8),
                                        ui::Color::sRGB(0.9, 0.6, 0.4), ui::Color::sRGB(0.5, 0.5, 0.5)};
    // The palette repeats after eight items, so items 3 and 11 look alike but lie 352 points
    // apart. The new item would fall on entry 4, as 100 % 8 is 4, and be taken for item 4, hence
    // its own colour.
    return item == kNewItem ? ui::Color::sRGB(0.1, 0.1, 0.2) : palette[item % 8];
}

// 44-point rows: before the update, item i at 44·i. One item goes in at index 3, item 6 goes.
TEST_F(CoreTableViewScreenshot, AnInsertedAndADeletedRowMidwayAndAtRest) {
    std::vector<int> items;
    for (int i = 0; i < 20; ++i)
        items.push_back(i);
    controller->rows = {20};
    // With no header above them the rows start at 0, which keeps the row positions plain multiples
    // of 44.
    controller->headerless = {0};
    controller->configureCell = [&](CoreTableViewCell& cell, IndexPath ip) {
        cell.contentView()->setBackgroundColor(colourOf(items.at(static_cast<std::size_t>(indexPathRow(ip)))));
    };
    window->setBackgroundColor(ui::Color::white());
    window->contentView()->addSubview(table);
    table->reloadData(false, 0);
    auto& host = ui::WindowHost::of(window);
    ASSERT_NO_FATAL_FAILURE(test::showAtWindowSize(host));
    // Fetched before the update, so the test can follow this one cell while its index path changes
    // from row 3 to row 4.
    auto third = cellAt(makeIndexPath(0, 3));

    // The item is erased by its old index first and the new one then inserted at its final index,
    // matching how the change set numbers them. The other way round, index 6 would hold item 5 and
    // the wrong one would go. The count stays 20, so the controller's row count needs no change.
    items.erase(items.begin() + 6);
    items.insert(items.begin() + 3, kNewItem);
    Store::Changes changes;
    changes.insertRows = {makeIndexPath(0, 3)};
    changes.deleteRows = {makeIndexPath(0, 6)};
    changes.apply(*table);
    frames(3);
    // Item 3 travels from 132 to 176: less than half way, so its new centre still shows the row below it.
    const double top = geometry::shownFrame(*third).minY();
    ASSERT_GT(top, 132);
    ASSERT_LT(top, 154);
    ui::Transaction::flush();
    const auto mid = test::Screenshot::take(*window, "table_update_mid");
    ASSERT_GT(mid.width(), 0) << mid.error();
    // The probe goes by the position just measured, so it does not depend on the animation's exact
    // curve.
    EXPECT_TRUE(mid.shows("item 3 on its way", 160, top + 22, colourOf(3)));
    EXPECT_FALSE(mid.shows("item 3 not yet at its new centre", 160, 198, colourOf(3)));
    EXPECT_TRUE(mid.shows("item 2 stays", 160, 110, colourOf(2)));

    // The limit keeps an animation that never ends from hanging the test; the probes below would
    // then fail instead.
    for (int i = 0; i < 2000 && anim::AnimatableViewAnimator::Checker(third).isAnimating(); ++i)
        frames(1);
    frames(120); // the fades of the inserted and the deleted row end too
    ui::Transaction::flush();
    const auto end = test::Screenshot::take(*window, "table_update_end");
    ASSERT_GT(end.width(), 0) << end.error();
    // The new order is 0 1 2 new 3 4 5 7, so index 3 spans 132 to 176 with its centre at 154.
    // Items from 7 on end where they began, because the insertion and the deletion above them
    // cancel out.
    EXPECT_TRUE(end.shows("the inserted row at its centre", 160, 154, colourOf(kNewItem)));
    EXPECT_TRUE(end.shows("item 3 one row down", 160, 198, colourOf(3)));
    EXPECT_TRUE(end.shows("item 5 where item 6 was", 160, 286, colourOf(5)));
    EXPECT_TRUE(end.shows("item 7 right after it", 160, 330, colourOf(7)));
    expectConsistent();
}

} // namespace
} // namespace tarvel::corekit::tables
