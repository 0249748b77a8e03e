/*
 * Draws a real window with one row of each of three cell layouts and checks single pixels of the
 * captured picture. Each cell class changes one layout hook, and ThreeLayouts, both data source
 * and delegate, fills the rows through the identifiers that the test registers. The colours come
 * from a face made current before the table exists. Then the test reloads, selects, lays out,
 * flushes and captures, in that order, so the picture holds the finished state.
 */
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreFace.h"
#include "corekit/tables/CoreTableView.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit::tables {
namespace {

class ArticleRow final : public CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;
    bool wrapsTitle() const override { return true; }
};
class AccountRow final : public CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;
    bool showsTextLines() const override { return true; }
};
class PlainRow final : public CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;
    // With the 20-point inset the column spans x 20 to 44, so the test samples its centre at x 32.
    // No row sets an image, which is why a placeholder is drawn.
    ui::Size imageSize() const override { return {24, 24}; }
};

// One row of each layout: an article (A), an account (B) and a plain row with an image column (C).
class ThreeLayouts final : public CoreTableViewDataSource, public CoreTableViewDelegate {
public:
    std::int64_t numberOfRowsInSection(CoreTableView&, std::int64_t) override { return 3; }
    std::optional<std::int64_t> numberOfSectionsIn(CoreTableView&) override { return 1; }
    std::optional<double> heightForRowAt(CoreTableView&, IndexPath ip) override {
        // 80 + 80 + 44 = 204, the window's height: all three rows fit unscrolled, with tops at y
        // 0, 80 and 160. The sampled points depend on these numbers.
        return indexPathRow(ip) == 2 ? 44 : 80;
    }
    std::shared_ptr<CoreTableViewCell> cellForRowAt(CoreTableView& table, IndexPath ip) override {
        switch (indexPathRow(ip)) {
        case 0: {
            auto row = table.dequeueReusableCell("article");
            row->setHeaderLeading("The Daily Source");
            row->setHeaderTrailing("12:40");
            row->setTitle("Budget passes after a night of debate");
            row->setText("The vote came shortly before dawn, after a long night of speeches.");
            return row;
        }
        case 1: {
            auto row = table.dequeueReusableCell("account");
            row->setTitle("Local feeds");
            row->setText("Updated a minute ago\nTwelve unread");
            return row;
        }
        default: {
            auto row = table.dequeueReusableCell("plain");
            row->setTitle("Saved for later");
            return row;
        }
        }
    }
};

TEST(CoreTableViewCellScreenshot, EachLayoutDrawsAndTheSelectedRowShowsItsRoundedBackground) {
    test::initGtk();
    const ui::Color ground = ui::Color::sRGB(0.95, 0.95, 0.9), selected = ui::Color::sRGB(0.2, 0.45, 0.85);
    auto face = CoreFace::light();
    face->background = {ground, std::nullopt, std::nullopt};
    // Both variants get one colour, so the result does not depend on which of them the row picks.
    face->cell.selectedBackground = {{selected, std::nullopt, std::nullopt}, {selected, std::nullopt, std::nullopt}};
    face->cell.title = {ui::Color::black(), ui::Color::white(), ui::Color::white()};
    CoreFace::setCurrent(face);

    auto window = ui::Window::create(ui::Rect(0, 0, 400, 204));
    window->setBackgroundColor(ground);
    auto controller = std::make_shared<ThreeLayouts>();
    auto table = CoreTableView::create(CoreTableViewStyle::plain, ui::Rect(0, 0, 400, 204));
    table->setDataSource(controller);
    table->setDelegate(controller);
    table->registerCell<ArticleRow>("article");
    table->registerCell<AccountRow>("account");
    table->registerCell<PlainRow>("plain");
    window->contentView()->addSubview(table);
    table->reloadData(false, 0);
    // Index paths count from 0 and the notes below count from 1: this selects the account row,
    // "row 2".
    table->setIndexPathsForSelectedRows({makeIndexPath(0, 1)});
    table->tableLayout().layoutVisibleViews(false);
    ui::Transaction::flush();

    auto& host = ui::WindowHost::of(window);
    // A fatal failure inside a helper only returns from that helper; the macro ends the test here
    // as well.
    ASSERT_NO_FATAL_FAILURE(test::showAtWindowSize(host));
    const auto shot = test::Screenshot::take(*window, "table_cells");
    ASSERT_GT(shot.width(), 0) << shot.error();

    // Row 2 (y 80...160): the background 10 points in from each side, rounded with radius 5.
    EXPECT_TRUE(shot.shows("the selection left of the content", 14, 120, selected));
    EXPECT_TRUE(shot.shows("the selection right of the content", 386, 120, selected));
    // The corner's arc is centred at (15, 85). This point is about 6.4 points from it, beyond the
    // radius of 5, though inside the background's bounding box.
    EXPECT_TRUE(shot.shows("the face outside the rounded corner", 10.5, 80.5, ground));
    EXPECT_TRUE(shot.shows("the face beside the selection", 5, 120, ground));
    EXPECT_TRUE(shot.shows("row 1 is not selected", 14, 40, ground));
    // Row 1's title, below its header line: dark ink at the 20-point inset.
    double darkest = 1;
    // Scans y 21 to 39 in half-point steps and keeps the lowest channel average. Bare ground
    // averages about 0.93, so only drawn glyphs can bring it under 0.3; if no sample could be
    // read, it stays 1 and the check fails.
    for (double y = 7 + 14; y < 7 + 14 + 18; y += 0.5)
        for (double x = 20; x < 120; x += 0.5)
            if (const auto rgba = shot.at(x, y))
                darkest = std::min(darkest, (rgba->red + rgba->green + rgba->blue) / 3);
    EXPECT_LT(darkest, 0.3) << "the title's ink in row 1";
    // Row 3 (y 160...204): the placeholder in the image column, centred vertically.
    EXPECT_TRUE(shot.shows("row 3's image placeholder", 32, 160 + 22, test::over(ui::Color::grey(0, 0.05), ground)));

    host.close();
    test::drainMainQueue();
    // The current face is shared by the whole program, so the test's colours are taken off again.
    CoreFace::setCurrent(nullptr);
}

} // namespace
} // namespace tarvel::corekit::tables
