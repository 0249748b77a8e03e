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

    // The list's filter buttons under it, which move as the chosen one widens into its labelled pill.
    void chooseStarredFromAll() { click(414, 771); }
    void chooseUnreadFromStarred() { click(502, 771); }
    void chooseAllFromUnread() { click(558, 771); }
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

    chooseStarredFromAll();
    waitFor("starred", [&](const Picture& shown) {
        return rowShows(shown, 0) && !rowShows(shown, 1) &&
               differenceBetween(shown, rowText(0), all, rowText(1)) < 200; // "Budgets" alone
    });
    ASSERT_FALSE(HasFatalFailure());

    chooseUnreadFromStarred();
    waitFor("unread", [&](const Picture& shown) {
        // The third article, "Trade-In", first: the two read ones are left out.
        return rowShows(shown, 0) && rowShows(shown, 1) && differenceBetween(shown, rowText(0), all, rowText(2)) < 200;
    });
    ASSERT_FALSE(HasFatalFailure());

    chooseAllFromUnread();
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

} // namespace
} // namespace tarvel::test
