#include <gtest/gtest.h>

#include "app/journeys/Journey.h"

namespace tarvel::test {
namespace {

// Keyboard focus in the running program: Tab and Right move it from the sidebar into the article list, Shift+Tab
// and Left back, and the column that has it shows it in the desktop's focus colour.
class FocusJourney : public Journey {
protected:
    // The article list's rows from the list's top, each with its date header, and the feed's row in the sidebar.
    static constexpr int kRowMiddle = 171;
    static constexpr int kRowPitch = 158;
    static constexpr int kFeedRow = 274;

    // Whether a point of the row of points from x to x + width shows the focus colour, a clear blue, or the ring's
    // half of it over the grey and white of the columns.
    bool blueIn(const Picture& shown, int x, int width, int y) const {
        for (int dx = 0; dx < width; ++dx) {
            const unsigned c = colour(shown, x + dx, y);
            const int red = (c >> 16) & 0xff, blue = c & 0xff;
            if (blue > red + 40)
                return true;
        }
        return false;
    }
    // The sidebar's feed row, filled with the focus colour while the sidebar has the focus.
    bool sidebarFocused(const Picture& shown) const { return blueIn(shown, 300, 1, kFeedRow); }
    // The ring around the whole list, while it has the focus and no row is selected: its left edge, low in the list.
    bool listRinged(const Picture& shown) const { return blueIn(shown, 314, 14, 600); }
    // The ring around the selected row, on its left edge.
    bool rowRinged(const Picture& shown, int row) const { return blueIn(shown, 322, 18, kRowMiddle + row * kRowPitch); }
};

TEST_F(FocusJourney, TabAndRightMoveTheFocusIntoTheListWhereItsKeysActAndItShows) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    clickFor(91, kFeedRow, "sidebar-focused", [&](const Picture& shown) {
        return sidebarFocused(shown) && !listRinged(shown) &&
               ink(shown, 335, 68, 140, 22, colour(shown, 470, 40)) > 100;
    });
    ASSERT_FALSE(HasFatalFailure());

    desktop.key("Tab");
    waitFor("tab-into-list", [&](const Picture& shown) { return listRinged(shown) && !sidebarFocused(shown); });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("shift+Tab");
    waitFor("shift-tab-back", [&](const Picture& shown) { return sidebarFocused(shown) && !listRinged(shown); });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Right");
    waitFor("right-into-list", [&](const Picture& shown) { return listRinged(shown) && !sidebarFocused(shown); });
    ASSERT_FALSE(HasFatalFailure());

    // The list's keys act on it: J opens the first article, J the second, K the first again; Space reads on in the
    // article, a page, then past its end to the second. The ring follows the row.
    desktop.key("j");
    // The page itself, whose title the later steps compare: the headings before it stand elsewhere.
    const auto first = waitFor("j-first", [&](const Picture& shown) {
        return rowRinged(shown, 0) && !listRinged(shown) && showsArticlePage(shown);
    });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("j");
    waitFor("j-second", [&](const Picture& shown) {
        return rowRinged(shown, 1) && !rowRinged(shown, 0) && !shown.sameIn(first, articleTitle());
    });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("k");
    waitFor("k-first", [&](const Picture& shown) {
        return rowRinged(shown, 0) && !rowRinged(shown, 1) && shown.sameIn(first, articleTitle());
    });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("space");
    waitFor("space-pages", [&](const Picture& shown) {
        return rowRinged(shown, 0) && !shown.sameIn(first, articleTitle()); // the article a page on
    });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("space");
    waitFor("space-moves-on", [&](const Picture& shown) { return rowRinged(shown, 1) && !rowRinged(shown, 0); });
    ASSERT_FALSE(HasFatalFailure());

    desktop.key("Left");
    waitFor("left-back", [&](const Picture& shown) { return sidebarFocused(shown) && !rowRinged(shown, 1); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

} // namespace
} // namespace tarvel::test
