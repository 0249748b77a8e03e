#include <algorithm>

#include <gtest/gtest.h>

#include "app/journeys/Journey.h"

namespace tarvel::test {
namespace {

class FilterJourney : public Journey {
protected:
    // The article list's rows, one under the other from the list's top, each with its date header.
    static constexpr int kRowTop = 150;
    static constexpr int kRowPitch = 158;
    // How far the search field moves the rows down while it shows, within a few points.
    static constexpr int kSearchFieldHeight = 41;
    ScreenRect rowText(int row, int offset = 0) const { return area(360, kRowTop + offset + row * kRowPitch, 200, 80); }

    // How much of one row's text in one picture differs from another row's text in another: the ink of each against
    // its own row's background, so a selected row compares with the same row unselected.
    int differenceBetween(const Picture& one, ScreenRect a, const Picture& other, ScreenRect b) const {
        const unsigned backgroundA = one.at({a.x + a.width + 40, a.y + 4});
        const unsigned backgroundB = other.at({b.x + b.width + 40, b.y + 4});
        int different = 0;
        for (int dy = 0; dy < a.height; ++dy)
            for (int dx = 0; dx < a.width; ++dx) {
                const bool inkA = Picture::distance(one.at({a.x + dx, a.y + dy}), backgroundA) > 60;
                const bool inkB = Picture::distance(other.at({b.x + dx, b.y + dy}), backgroundB) > 60;
                different += inkA != inkB ? 1 : 0;
            }
        return different;
    }
    // The same, for the best fit of the second row within `spread` points up or down.
    int leastDifferenceBetween(const Picture& one, ScreenRect a, const Picture& other, ScreenRect b, int spread) const {
        int least = a.width * a.height;
        for (int dy = -spread; dy <= spread; ++dy)
            least = std::min(least, differenceBetween(one, a, other, {b.x, b.y + dy, b.width, b.height}));
        return least;
    }
    bool rowShows(const Picture& shown, int row, int offset = 0) const {
        const auto text = rowText(row, offset);
        return shown.inkIn(text, shown.at({text.x + text.width + 40, text.y + 4})) > 150;
    }

    // The list's filter buttons under it, each in its place whichever is chosen.
    static constexpr int kFilterY = 771;
    void chooseStarred() { click(369, kFilterY); }
    void chooseUnread() { click(472, kFilterY); }
    void chooseAll() { click(571, kFilterY); }
};

// The filters under the list and the search field: Starred shows the one starred article, Unread the unread ones
// only, All every one again, and a word of an article's text finds that article alone.
TEST_F(FilterJourney, TheFiltersAndTheSearchShowTheArticlesTheyShould) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    const auto first = openFirstArticle();
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Down"); // the second article, "Budgets", read as it is shown
    const auto all = waitFor("second-article", [&](const Picture& shown) {
        return !shown.sameIn(first, articleTitle()) && ink(shown, 690, 125, 300, 30, colour(shown, 1100, 600)) > 200;
    });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("s");

    chooseStarred();
    waitFor("starred", [&](const Picture& shown) {
        return rowShows(shown, 0) && !rowShows(shown, 1) &&
               differenceBetween(shown, rowText(0), all, rowText(1)) < 200; // "Budgets" alone
    });
    ASSERT_FALSE(HasFatalFailure());

    chooseUnread();
    waitFor("unread", [&](const Picture& shown) {
        // "Budgets", read but open, stays; the third article, "Trade-In", follows: the first read one is left out.
        return rowShows(shown, 0) && rowShows(shown, 1) &&
               differenceBetween(shown, rowText(0), all, rowText(1)) < 200 &&
               differenceBetween(shown, rowText(1), all, rowText(2)) < 200;
    });
    ASSERT_FALSE(HasFatalFailure());

    chooseAll();
    waitFor("all-again", [&](const Picture& shown) {
        return differenceBetween(shown, rowText(0), all, rowText(0)) < 200 &&
               differenceBetween(shown, rowText(2), all, rowText(2)) < 200;
    });
    ASSERT_FALSE(HasFatalFailure());

    desktop.key("f");
    desktop.type("hammer"); // only "Trade-In" says it
    waitFor("found", [&](const Picture& shown) {
        return rowShows(shown, 0, kSearchFieldHeight) && !rowShows(shown, 1, kSearchFieldHeight) &&
               leastDifferenceBetween(shown, rowText(0, kSearchFieldHeight), all, rowText(2), 3) < 200;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
    const auto counts = storeCounts();
    EXPECT_EQ(counts.unread, 8u) << "filters and search change no article";
    EXPECT_EQ(counts.starred, 1u);
}

// Unread chosen while a read article is open keeps that article open and listed, and the feed's row, all read now,
// in the sidebar; the same spot clicked again hits the same button.
TEST_F(FilterJourney, UnreadKeepsTheOpenArticleAndItsFeedsRow) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    const auto first = openFirstArticle();
    ASSERT_FALSE(HasFatalFailure());
    const auto columnsClear = [&](const Picture& shown) {
        return Picture::brightness(colour(shown, 100, 700)) > 215 && showsSidebarTitle(shown);
    };
    desktop.key("a"); // Mark All as Read, confirmed by Return: the feed has no unread article left
    waitFor("mark-all", [&](const Picture& shown) { return isDimmed(shown); });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Return");
    waitFor("all-read",
            [&](const Picture& shown) { return columnsClear(shown) && shown.sameIn(first, articleTitle()); });
    ASSERT_FALSE(HasFatalFailure());

    // Under Unread the sidebar lists no Archive row, so the feed's row moves up to where Archive stood.
    const auto feedRowShown = [&](const Picture& shown) {
        return ink(shown, 45, 236, 100, 16, colour(shown, 200, 600)) > 50;
    };
    const auto keptPlace = [&](const Picture& shown) {
        return columnsClear(shown) && shown.sameIn(first, articleTitle()) && rowShows(shown, 0) &&
               differenceBetween(shown, rowText(0), first, rowText(0)) < 200 && !rowShows(shown, 1) &&
               feedRowShown(shown);
    };
    chooseUnread();
    const auto unread = waitFor("unread-keeps-the-article", keptPlace);
    ASSERT_FALSE(HasFatalFailure());
    chooseUnread(); // the same spot: the same button, already chosen, changes nothing
    waitFor("unread-again",
            [&](const Picture& shown) { return keptPlace(shown) && shown.sameIn(unread, area(0, 0, 1200, 800)); });
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(storeCounts().unread, 0u);
}

// Mark All under Unread with no article open: the feed's row leaves the sidebar as its count drops to nothing, which
// must not stop its articles being marked read in the store.
TEST_F(FilterJourney, MarkAllUnderUnreadMarksTheArticlesReadInTheStore) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    const auto selected = clickFor(91, 274, "feed-selected", [&](const Picture& shown) { // the feed's row
        return Picture::isAccent(colour(shown, 300, 274)) && rowShows(shown, 0);
    });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(472, kFilterY, "unread", [&](const Picture& shown) {
        return !shown.sameIn(selected, area(420, kFilterY - 12, 110, 24)) && rowShows(shown, 0);
    });
    ASSERT_FALSE(HasFatalFailure());
    // The list's Mark All: its confirmation dims the columns.
    const auto dimmed = [&](const Picture& shown) { return Picture::brightness(colour(shown, 100, 700)) < 200; };
    clickFor(567, 23, "mark-all", dimmed);
    ASSERT_FALSE(HasFatalFailure());
    clickFor(704, 76, "all-read", [&](const Picture& shown) { return !dimmed(shown) && !rowShows(shown, 0); });
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(storeCounts().unread, 0u);
}

// Another feed chosen while an article is open: the pane shows that feed's page, its title and count below the bar
// where the pane's own headings stand before any article, not the count alone under an emptied title.
TEST_F(FilterJourney, AnotherFeedChosenAfterAnArticleShowsItsTitleAndCount) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    ASSERT_NO_FATAL_FAILURE(subscribe("manton.rss"));
    const auto first = openFirstArticle();
    ASSERT_FALSE(HasFatalFailure());
    const auto pane = [&](const Picture& shown) { return colour(shown, 1100, 600); };
    const auto title = [&](const Picture& shown) { return ink(shown, 690, 108, 300, 36, pane(shown)); };
    const auto count = [&](const Picture& shown) { return ink(shown, 690, 152, 150, 14, pane(shown)); };
    const auto page = clickFor(91, 306, "second-feed-page", [&](const Picture& shown) { // the second feed's row
        return !shown.sameIn(first, articleTitle()) && count(shown) > 30 && title(shown) > 300;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_LT(ink(page, 690, 60, 300, 40, pane(page)), 10) << "the count stands where the title should";
    EXPECT_EQ(quit(), 0);
}

} // namespace
} // namespace tarvel::test
