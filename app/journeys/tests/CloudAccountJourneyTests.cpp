#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/journeys/Journey.h"

namespace tarvel::test {
namespace {

// The local account read, with a feed of its articles in the sidebar: the Cloud Sync feeds account added from the
// Accounts menu leaves the window on it and brings the accounts column into view, where the new account shows beside
// it, and takes a name of its own beside the local "Feeds".
TEST_F(Journey, AddingTheCloudAccountKeepsTheWindowOnTheAccountBeingRead) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    const auto feedRow = area(45, 266, 150, 16);
    const auto reading = waitFor(
        "reading", [&](const Picture& shown) { return ink(shown, 45, 266, 150, 16, colour(shown, 200, 600)) > 50; });
    ASSERT_FALSE(HasFatalFailure());

    clickFor(92, -15, "accounts-menu",
             [&](const Picture& shown) { return !shown.sameIn(reading, area(30, 0, 300, 100)); });
    ASSERT_FALSE(HasFatalFailure());
    const auto setup = clickFor(139, 106, "account-setup", [&](const Picture& shown) { return isDimmed(shown); });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(447, 342, "cloud-account-settings", // the Cloud Sync feeds row
             [&](const Picture& shown) { return isDimmed(shown) && !shown.sameIn(setup, area(470, 180, 300, 200)); });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(384, 86, "back-to-reading", [&](const Picture& shown) { // the settings' close button
        return Picture::brightness(colour(shown, 100, 700)) > 200 && !isDimmed(shown);
    });
    ASSERT_FALSE(HasFatalFailure());
    const auto after = waitFor("after", [](const Picture&) { return true; });
    // The sidebar stands right of the accounts column (320 wide), still with the local account's feed.
    constexpr int kAccountsWidth = 320;
    int differing = 0;
    for (int y = 0; y < feedRow.height; ++y)
        for (int x = 0; x < feedRow.width; ++x)
            differing += Picture::distance(reading.at({feedRow.x + x, feedRow.y + y}),
                                           after.at({feedRow.x + kAccountsWidth + x, feedRow.y + y})) > 40
                             ? 1
                             : 0;
    EXPECT_LT(differing, 20) << "the local account's feed left the sidebar";
    EXPECT_GT(ink(after, 60, 200, 200, 180, colour(after, 20, 600)), 300) << "the accounts column shows both accounts";
    EXPECT_EQ(quit(), 0);

    std::ifstream file(home() / "data" / "Tarvel" / "users.json");
    const auto backup = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(backup.is_array()) << backup;
    std::vector<std::pair<std::string, std::string>> accounts;
    for (const auto& user : backup)
        accounts.emplace_back(user.value("serviceId", ""), user.value("title", ""));
    std::sort(accounts.begin(), accounts.end());
    EXPECT_EQ(accounts, (std::vector<std::pair<std::string, std::string>>{{"Cloud", "Cloud Sync"}, {"Local", "Feeds"}}))
        << backup;
}

} // namespace
} // namespace tarvel::test
