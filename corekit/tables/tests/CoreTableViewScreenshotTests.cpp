#include <memory>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/tables/tests/TableTestSupport.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit::tables {
namespace {

class CoreTableViewScreenshot : public test::RowsTableTest {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    void TearDown() override {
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
    controller->configureCell = [&](CoreTableViewCell& cell, IndexPath ip) {
        cell.contentView()->setBackgroundColor(indexPathRow(ip) % 2 == 0 ? even : odd);
    };
    window->contentView()->addSubview(table);
    table->reloadData(false, 0);
    // Section 2 starts at 2680: its row r at 2700 + 44 r. Row 5 (2920) starts 10 points above the top.
    table->setContentOffsetY(2930);
    ASSERT_TRUE(headerOf(2) && headerOf(2)->isPinned());
    ui::Transaction::flush();

    auto& host = ui::WindowHost::of(window);
    ASSERT_NO_FATAL_FAILURE(test::showAtWindowSize(host));
    const auto shot = test::Screenshot::take(*window, "table_view");
    ASSERT_GT(shot.width(), 0) << shot.error();
    EXPECT_TRUE(shot.shows("the pinned header", 160, 5, headerColor));
    EXPECT_TRUE(shot.shows("row 5 below the header", 160, 27, odd));
    EXPECT_TRUE(shot.shows("row 5's last line", 160, 33.5, odd));
    EXPECT_TRUE(shot.shows("row 6 from y 34", 160, 34.5, even));
    EXPECT_TRUE(shot.shows("row 6's centre", 160, 34 + 22, even));
    EXPECT_TRUE(shot.shows("row 7's centre", 160, 78 + 22, odd));
    EXPECT_TRUE(shot.shows("row 15 at the bottom", 160, 470, odd)) << "2700 + 660 - 2930 = 430";
}

} // namespace
} // namespace tarvel::corekit::tables
