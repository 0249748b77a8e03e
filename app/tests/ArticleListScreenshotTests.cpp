/*
 * Shows the article list in a real window and checks points of its picture against colours worked
 * out from the list's face, then opens the image viewer with a synthetic gesture. The fixture
 * serves one PNG from a loopback server, stores its address on six articles and, through
 * showHosted, waits until the cells in the layout hold their images. The two picture tests share
 * probe; the gesture test uses the same cells and takes no picture. The thumbnail mode is set
 * before the window appears, and the window closes before the base fixture drops the list and its
 * data.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/tests/ArticleListTestSupport.h"
#include "app/tests/HostedRootTestSupport.h"
#include "app/tests/ScreenshotColours.h"
#include "corekit/base/FaceLookup.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "web/CoreImageViewer.h"
#include "web/ThumbnailView.h"
#include "web/testsupport/OpenImagePanel.h"
#include "web/testsupport/TestImages.h"

namespace tarvel::app {
namespace {

constexpr double kListWidth = 1300, kListHeight = 900;

// The list on screen with real thumbnails served from a loopback server: articles 0 to 5 (today's newest) carry a
// solid orange picture.
class ArticleListScreenshotTest : public test::HostedRootTest<test::ArticleListTest> {
protected:
    void SetUp() override {
        ArticleListTest::SetUp();
        server.respond("GET", "/thumb.png",
                       {.body = web::test::pngBytes(640, 360, 0xe0702aff), .contentType = "image/png"});
        // The lookup needs the articles the base SetUp has inserted, so this write comes after it.
        // Articles from 6 on keep an empty thumbnail, which the gesture test relies on.
        database()->write([&] {
            for (int n = 0; n < 6; ++n)
                database()->object<Item>(articleId(n))->setThumbnail(server.url("/thumb.png"));
        });
    }
    void TearDown() override {
        // The window goes first, while the list and the data its views draw from still exist.
        closeHost();
        ArticleListTest::TearDown();
    }
    void showHosted(std::int64_t thumbnails) {
        // Writing the setting is followed by an explicit reload, as in the base SetUp, so the mode
        // is in force before the window builds its first cells.
        settings().set(platform::PropertyValue(thumbnails), "app.item-thumbnails");
        lists::ArticleCell::reloadThumbnailMode();
        HostedRootTest::showHosted(kListWidth, kListHeight);
        ASSERT_TRUE(test::runMainUntil([&] { return items && items->isViewLoaded(); }));
        select(allArticles());
        frames(120);
        // The test clock moves 0.05 s on each pass, inside the condition, so the loader's wait
        // runs out while the main loop is turning.
        ASSERT_TRUE(test::runMainUntil([&] {
            clock.advance(platform::Clock::seconds(0.05)); // the loader's short wait before a download
            if (!cellOf(0))
                return false;
            // Rows without item data or with an empty thumbnail address are passed over: no image
            // will come for them, and waiting for one would use up the whole time limit.
            for (const auto& [path, cell] : items->tableView()->tableLayout().cellForIndexPath()) {
                auto row = std::dynamic_pointer_cast<lists::ArticleCell>(cell);
                if (row && row->itemData() && !row->itemData().value()->thumbnail().empty() &&
                    !row->thumbnailView()->image())
                    return false;
            }
            return true;
        })) << "the thumbnails arrive from the loopback server";
        // An image held by its view is not yet on screen, so more frames run, then three of the
        // GTK widget, before a test takes its picture.
        frames(120);
        test::waitForFrames(ui::WindowHost::find(*window)->host().widget(), 3);
    }
    // Null when the article is not in the source or its row has no cell at the moment, which lets
    // showHosted poll with it. pathOf reads the list's source, so a stream has to be selected
    // first.
    std::shared_ptr<lists::ArticleCell> cellOf(int n) {
        const auto path = pathOf(n);
        if (!path)
            return nullptr;
        const auto& cells = items->tableView()->tableLayout().cellForIndexPath();
        const auto found = cells.find(*path);
        return found == cells.end() ? nullptr : std::dynamic_pointer_cast<lists::ArticleCell>(found->second);
    }
    // Window coordinates count up from the bottom, the picture's down from the top, so the rect's
    // upper edge, its maxY, becomes its minY. At a height of 900 a rect from 700 to 740 lands at
    // 160 to 200.
    static ui::Rect onScreen(const ui::View& view, ui::Rect rect) {
        const ui::Rect inWindow = view.convertRectToView(rect, nullptr);
        return ui::Rect(inWindow.minX(), kListHeight - inWindow.maxY(), inWindow.width(), inWindow.height());
    }
    // The title line of a row: the header line's height below the content's top.
    static ui::Rect titleLine(const lists::ArticleCell& cell) {
        const ui::Rect content = cell.contentRect(cell.bounds());
        const double header = cell.headerLeadingFont()->lineHeight();
        // With no icon the spacing has to drop out along with the width, or the probed strip would
        // start too far right.
        const double favicon = cell.imageSize().width > 0 ? cell.imageSize().width + cell.imageSpacing() : 0;
        return onScreen(
            cell, ui::Rect(content.minX() + favicon, content.minY() + header, 120, cell.titleFont()->lineHeight()));
    }

    // The probes both pictures share: the read article 1 dimmed, the unread article 0 in the title colour with its
    // star, its orange thumbnail, the first section header on the column's background.
    void probe(const test::Screenshot& shot) {
        // Article 0 plays three parts: 0 divides by 3 and by 7, so it is unread and starred, and
        // it is below 6, so it has a picture. Article 1 is read and has no star.
        const auto read = cellOf(1), unread = cellOf(0), starred = cellOf(0), pictured = cellOf(0);
        ASSERT_TRUE(read && unread && starred && pictured);
        const auto face = corekit::face(*read);
        ASSERT_TRUE(face);
        const ui::Color background = test::backgroundOf(*face, window->systemAppearance());
        // The picture holds only blended colours, so each ink colour is laid over the background
        // before it is compared.
        const ui::Color titleColour = test::over(face->cell.title.normal, background);
        const ui::Color dimmedColour = test::over(face->cell.text.normal, background);
        // Checked ahead of the ink, so that a wrong colour further down points to the drawing and
        // not to the read state.
        ASSERT_TRUE(read->isDimmed());
        ASSERT_FALSE(unread->isDimmed());

        // Antialiased edges of dark ink pass through the lighter colour, never the other way round.
        EXPECT_GT(shot.pointsShowing(titleLine(*unread), titleColour, 0.05), 10) << "the unread title's ink";
        EXPECT_GT(shot.pointsShowing(titleLine(*read), dimmedColour, 0.05), 10) << "the read title's dimmed ink";
        // The tolerance is tighter than above, 0.02 against 0.05: no match at all is allowed here,
        // and a shade near the dimmed ink must not count as title ink.
        EXPECT_EQ(shot.pointsShowing(titleLine(*read), titleColour, 0.02), 0) << "no title-coloured ink in it";

        // The star sits left of the time at the trailing end of the header line.
        const ui::Rect content = starred->contentRect(starred->bounds());
        const double line = starred->headerTrailingFont()->lineHeight();
        const ui::Rect header = onScreen(*starred, ui::Rect(content.maxX() - 90, content.minY(), 90, line));
        // Only the left half of the 90 points is searched, or the ink of the time could pass for
        // the star. With the content ending at 400 the search covers 310 to 355.
        const ui::Rect marks(header.minX(), header.minY(), 45, header.height());
        EXPECT_GT(shot.pointsShowing(marks, dimmedColour, 0.06), 4) << "the star mark";

        const auto frame = pictured->thumbnailView()->frame();
        // The thumbnail's frame is in its parent's coordinates, hence the conversion from the
        // content view and not from the cell.
        const ui::Rect thumb = onScreen(*pictured->contentView(), frame);
        ASSERT_GT(thumb.width(), 0);
        const auto shown = pictured->thumbnailView()->shownImage();
        ASSERT_TRUE(shown && !shown->isEmpty());
        const auto bitmap = shown->bitmap();
        // The expected colour comes from the bitmap on show, not from the served value, so
        // decoding and scaling don't matter. Red sits in bits 16 to 23, green in 8 to 15, blue in
        // the lowest: a pixel ending in e0702a gives 224, 112 and 42 of 255.
        const std::uint32_t centre = bitmap.pixel(bitmap.width / 2, bitmap.height / 2);
        const ui::Color expected =
            ui::Color::sRGB(((centre >> 16) & 0xff) / 255.0, ((centre >> 8) & 0xff) / 255.0, (centre & 0xff) / 255.0);
        // The view's opacity and its image layer's multiply: 0.5 and 0.8 would show the picture at
        // 0.4.
        const double alpha = pictured->thumbnailView()->opacity() * pictured->thumbnailView()->imageLayer()->opacity();
        EXPECT_TRUE(shot.shows("the thumbnail's centre", thumb.midX(), thumb.midY(),
                               test::over(expected.withAlpha(alpha), background), 0.05));
        // Backs up the check above, which a nearly transparent picture would pass on bare
        // background.
        EXPECT_FALSE(shot.shows("the thumbnail is not the background", thumb.midX(), thumb.midY(), background, 0.05));

        auto table = items->tableView();
        bool pinned = false;
        const ui::Rect section = table->tableLayout().rectForHeader(0, false, pinned);
        const ui::Rect onShot = onScreen(*table, section);
        ASSERT_GT(onShot.height(), 0);
        EXPECT_TRUE(shot.shows("the section header's background", onShot.maxX() - 12, onShot.midY(), background, 0.03));
    }

    // As a member it exists before SetUp asks for its address and until after TearDown has closed
    // the window.
    test::FakeServer server;
};

TEST_F(ArticleListScreenshotTest, LargeThumbnailsUnderTheTexts) {
    showHosted(0);
    const auto shot = test::Screenshot::take(*window, "article-list-large");
    ASSERT_GT(shot.width(), 0) << shot.error();
    probe(shot);
    const auto pictured = cellOf(0);
    // The width tells this mode from the small one, as probe accepts either layout.
    EXPECT_GT(pictured->thumbnailView()->frame().width(), 200) << "as wide as the text";
}

TEST_F(ArticleListScreenshotTest, SmallThumbnailsOnTheLeadingSide) {
    showHosted(1);
    const auto shot = test::Screenshot::take(*window, "article-list-small-thumbs");
    ASSERT_GT(shot.width(), 0) << shot.error();
    probe(shot);
    const auto pictured = cellOf(0);
    EXPECT_EQ(pictured->thumbnailView()->frame().width(), lists::ArticleCell::kSmallThumbnailSide);
}

// A two-finger double tap on a row with a thumbnail: the picture in the image viewer, the thumbnail faded to a trace
// meanwhile and back once the viewer is gone; on a row without one nothing opens.
TEST_F(ArticleListScreenshotTest, ATwoFingerDoubleTapOnARowOpensItsThumbnailInTheImageViewer) {
    showHosted(2);
    const auto openPanel = [&] { return web::test::openImagePanel(*window); };
    const auto doubleTap = [&](const lists::ArticleCell& cell, ui::Point inContent) {
        ui::Event tap;
        tap.type = ui::EventType::smartMagnify;
        // The point comes in the content view's coordinates, the same ones the thumbnail's frame
        // uses, and goes through the window, which finds the view under it.
        tap.locationInWindow = cell.contentView()->convertPointToView(inContent, nullptr);
        window->sendEvent(tap);
        frames(30);
    };
    const auto plain = cellOf(6);
    ASSERT_TRUE(plain);
    ASSERT_FALSE(plain->hasThumbnail());
    doubleTap(*plain, ui::Point(40, 20));
    EXPECT_EQ(openPanel(), nullptr) << "no thumbnail, no viewer";

    const auto pictured = cellOf(0);
    ASSERT_TRUE(pictured);
    const auto& thumbnail = *pictured->thumbnailView();
    doubleTap(*pictured, ui::Point(thumbnail.frame().midX(), thumbnail.frame().midY()));
    // Both conditions are needed, as the panel can be there before the fade has passed the halfway
    // mark.
    ASSERT_TRUE(test::runMainUntil([&] {
        frames(10);
        return openPanel() && thumbnail.imageLayer()->opacity() < 0.5f;
    })) << "the viewer never opened over the faded thumbnail";
    const auto panel = openPanel();
    EXPECT_EQ(panel->viewer()->imageUrl(), thumbnail.imageUrl());
    EXPECT_FLOAT_EQ(thumbnail.imageLayer()->opacity(), 0.1f) << "the thumbnail under the viewer";

    panel->close();
    ASSERT_TRUE(test::runMainUntil([&] {
        frames(10);
        return !panel->isOrderedIn();
    })) << "the viewer never went";
    EXPECT_FLOAT_EQ(thumbnail.imageLayer()->opacity(), 1.0f);
}

} // namespace
} // namespace tarvel::app
