/*
 * Checks in a picture of the list that long summaries end inside their rows. The fixture parses a
 * stored feed and gives the text of its first six entries to articles 0 to 5. expectWholeLastLines
 * then shows the list at one content-size category and looks for ink in the margin under each
 * row's text; the two tests differ only in that category.
 */
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/tests/ArticleListTestSupport.h"
#include "app/tests/HostedRootTestSupport.h"
#include "app/tests/ScreenshotColours.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/FaceLookup.h"
#include "feeds/CoreFeedParser.h"
#include "platform/html/HTMLContent.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "sync/ServiceConnectorItem.h"

namespace tarvel::app {
namespace {

constexpr double kRowTextWidth = 1300, kRowTextHeight = 900;
constexpr int kRealArticles = 6;

// The list's rows with the summaries of a real feed's articles, several paragraphs each, longer than a row shows.
class ArticleRowTextScreenshot : public test::HostedRootTest<test::ArticleListTest> {
protected:
    void SetUp() override {
        ArticleListTest::SetUp();
        std::ifstream file(test::fixturePath("feeds/donthitsave.xml"), std::ios::binary);
        std::stringstream document;
        document << file.rdbuf();
        auto parsed = CoreFeedParser::parseDocument(document.str(), "http://127.0.0.1/feed.xml", {});
        ASSERT_TRUE(parsed) << parsed.error().message;
        const auto& entries = parsed->feed.items;
        // The write below indexes the first six entries, so a shorter feed has to stop here.
        ASSERT_TRUE(entries && entries->size() >= kRealArticles);
        database()->write([&] {
            for (int n = 0; n < kRealArticles; ++n) {
                const auto& entry = (*entries)[static_cast<std::size_t>(n)];
                // An entry's full content is preferred, and its summary serves only when there is
                // no content.
                const auto html = entry.content_html ? entry.content_html : entry.summary_html;
                ASSERT_TRUE(html);
                database()
                    ->object<Item>(articleId(n))
                    ->setSummary(itemSummary(HTMLContent::create(*html)->text(), std::nullopt));
            }
        });
    }
    void TearDown() override {
        closeHost();
        // The category is set through a static call and would carry over into the next test.
        corekit::ContentSize::setCategory(2);
        ArticleListTest::TearDown();
    }
    static ui::Rect onScreen(const ui::View& view, ui::Rect rect) {
        const ui::Rect inWindow = view.convertRectToView(rect, nullptr);
        return ui::Rect(inWindow.minX(), kRowTextHeight - inWindow.maxY(), inWindow.width(), inWindow.height());
    }
    void expectWholeLastLines(int category); // at the content-size category
    // Null as long as the list, its source, the article's path or its cell is absent, so it can be
    // polled while the list fills.
    std::shared_ptr<corekit::tables::CoreTableViewCell> cellOf(int n) {
        if (!items || !items->source())
            return nullptr;
        const auto path = pathOf(n);
        const auto& cells = items->tableView()->tableLayout().cellForIndexPath();
        const auto found = path ? cells.find(*path) : cells.end();
        return found == cells.end() ? nullptr : found->second;
    }
};

// A summary of several paragraphs ends with its last whole line inside the row's text: no line runs on past the
// text into the row's bottom margin, cut through its letters there.
void ArticleRowTextScreenshot::expectWholeLastLines(int category) {
    // Set before the window is shown, so the rows are laid out at this size from the start.
    corekit::ContentSize::setCategory(category);
    HostedRootTest::showHosted(kRowTextWidth, kRowTextHeight);
    ASSERT_TRUE(test::runMainUntil([&] { return items && items->isViewLoaded(); }));
    select(allArticles());
    frames(60);
    ASSERT_TRUE(test::runMainUntil([&] {
        frames(1);
        return cellOf(0) != nullptr;
    }));
    test::waitForFrames(ui::WindowHost::find(*window)->host().widget(), 3);
    const auto shot = test::Screenshot::take(*window, "article-row-text-" + std::to_string(category));
    ASSERT_GT(shot.width(), 0) << shot.error();
    const auto face = corekit::face(*items->tableView());
    ASSERT_TRUE(face);
    const ui::Color background = test::backgroundOf(*face, window->systemAppearance());
    int probed = 0;
    for (int n = 0; n < kRealArticles; ++n) {
        const auto cell = cellOf(n);
        if (!cell)
            continue;
        const ui::Rect row = onScreen(*cell, cell->bounds());
        const ui::Rect text = onScreen(*cell, cell->contentRect(cell->bounds()));
        if (row.maxY() > kRowTextHeight - 60)
            continue; // under the bar below the list
        // The bottom margin, between the text's last line and the row's edge.
        const ui::Rect margin(text.minX(), text.maxY() + 1, text.width(), row.maxY() - text.maxY() - 2);
        // One point is left off at either end: text ending at 100 in a row ending at 112 leaves
        // 101 to 111. The minimum height keeps an empty strip from passing as free of ink.
        ASSERT_GT(margin.height(), 2);
        const int points = static_cast<int>(margin.width() * margin.height());
        // Counts what is not background, so ink of any colour is caught, not just the summary's.
        EXPECT_EQ(points - shot.pointsShowing(margin, background, 0.03), 0) << "ink under the text of row " << n;
        ++probed;
    }
    // Rows without a cell or too low in the window are skipped above, so without this minimum the
    // test could pass with nothing probed.
    EXPECT_GE(probed, 3);
}

TEST_F(ArticleRowTextScreenshot, TheLastSummaryLineEndsWholeInsideTheRow) {
    expectWholeLastLines(2);
}

// Another text size changes the line height, and with it how many lines fit and what space is left
// over.
TEST_F(ArticleRowTextScreenshot, TheLastSummaryLineEndsWholeInsideTheRowAtALargerTextSize) {
    expectWholeLastLines(5);
}

} // namespace
} // namespace tarvel::app
