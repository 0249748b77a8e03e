#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/journeys/Journey.h"

namespace tarvel::test {
namespace {

nlohmann::json readJson(const std::filesystem::path& path) {
    std::ifstream file(path);
    return nlohmann::json::parse(file, nullptr, false);
}

// The first start with no account: the what's-new screen, then the account setup by itself; the local account's
// row in the sidebar, its headings in the reading pane, and on disk after the quit.
TEST_F(Journey, AFirstLaunchSetsUpALocalAccount) {
    animations = ProgramRun::Animations::on; // the cards' and the dimming's springs as a user sees them
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    // The pane has no article yet: the account's title and count line under its bar.
    waitFor("pane-headings",
            [&](const Picture& shown) { return ink(shown, 690, 52, 320, 50, colour(shown, 1100, 600)) > 100; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);

    EXPECT_EQ(storeCounts().accounts, 1u);
    const auto backup = readJson(home() / "data" / "Tarvel" / "users.json");
    ASSERT_TRUE(backup.is_array() && backup.size() == 1) << backup;
    EXPECT_EQ(backup[0].value("serviceId", ""), "Local");
}

// Ctrl+N with a feed's address: the feed's row in the sidebar, its articles in the list, and in the store.
TEST_F(Journey, AFeedsAddressSubscribesToIt) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    const auto list = waitFor("articles-listed", [&](const Picture& shown) {
        return ink(shown, 45, 266, 100, 16, colour(shown, 200, 600)) > 50;
    });
    EXPECT_EQ(quit(), 0);
    const auto counts = storeCounts();
    EXPECT_EQ(counts.feeds, 1u);
    EXPECT_EQ(counts.articles, 10u) << "every article of the feed";
    EXPECT_EQ(counts.unread, counts.articles);
}

// Reading: an article in the pane (WebKit), Down to the next, each one read as it is shown; S stars the one shown.
TEST_F(Journey, ReadingMarksArticlesReadAndTheKeyStarsOne) {
    animations = ProgramRun::Animations::on; // the subscribe card's, the list's and the article pane's motion
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    const auto first = openFirstArticle();
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Down");
    waitFor("next-article", [&](const Picture& shown) {
        return !shown.sameIn(first, articleTitle()) && ink(shown, 690, 125, 300, 30, colour(shown, 1100, 600)) > 200;
    });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("s");
    EXPECT_EQ(quit(), 0);
    const auto counts = storeCounts();
    EXPECT_EQ(counts.articles, 10u);
    EXPECT_EQ(counts.unread, 8u) << "the two articles shown are read";
    EXPECT_EQ(counts.starred, 1u);
}

// Quit and start again: the same account, feed and article come back without a setup screen, and nothing was lost.
TEST_F(Journey, AQuitAndARestartKeepEverything) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    const auto before = openFirstArticle();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
    const auto stored = storeCounts();
    EXPECT_EQ(stored.unread, stored.articles - 1);

    ASSERT_NO_FATAL_FAILURE(launch());
    const auto after = waitFor(
        "restarted", [&](const Picture& shown) { return !isDimmed(shown) && shown.sameIn(before, articleTitle()); });
    EXPECT_TRUE(after.sameIn(before, area(20, 62, 250, 36))) << "the account's title as it was"; // not its sync time
    EXPECT_TRUE(after.sameIn(before, area(20, 260, 420, 30))) << "the feed's row, still selected";
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(storeCounts(), stored);
}

} // namespace
} // namespace tarvel::test
