#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/journeys/Journey.h"
#include "platform/objectdb/Database.h"
#include "store/Store.h"
#include "store/Stream.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class MenuJourney : public Journey {
protected:
    // The sidebar's feed rows on disk once the program has quit: an unsubscribed feed's row is no longer listed.
    std::vector<std::string> listedFeeds() const {
        Store::setUpConfiguration();
        auto opened = platform::Database::open(*Store::configuration());
        if (!opened) {
            ADD_FAILURE() << "cannot open the store: " << opened.error().message;
            return {};
        }
        std::vector<std::string> titles;
        (*opened)->read([&] {
            for (const auto& stream : (*opened)->query<Stream>())
                if (stream->isFeed() && stream->listed())
                    titles.push_back(stream->title());
        });
        return titles;
    }
};

// Subscriptions > Import Subscriptions…: the desktop's file chooser, the file's path typed into it, and the file's
// two folders in the sidebar with the unread counts of their feeds; on disk after the quit.
TEST_F(MenuJourney, ImportSubscriptionsTakesAnOPMLFileFromTheFileChooser) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(importSubscriptions(writeTwoFolderSubscriptions()));
    waitFor("imported", [&](const Picture& shown) {
        const auto background = colour(shown, 200, 600);
        const auto row = [&](int y) {
            return ink(shown, 45, y, 100, 16, background) > 50 && ink(shown, 270, y, 32, 16, background) > 10;
        };
        return row(266) && row(298);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
    const auto counts = storeCounts();
    EXPECT_EQ(counts.folders, 2u);
    EXPECT_EQ(counts.feeds, 2u);
    EXPECT_EQ(counts.articles, 20u) << "every article of both feeds";
    EXPECT_EQ(counts.unread, counts.articles);
}

// A right-click on a sidebar row: its menu; Unsubscribe… and the confirmation take the feed away.
TEST_F(MenuJourney, ARowsMenuUnsubscribesFromTheFeed) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    rightClick(91, 274);
    waitFor("row-menu", [&](const Picture& shown) {
        return Picture::brightness(colour(shown, 300, 330)) > 252 &&
               ink(shown, 110, 371, 100, 16, colour(shown, 300, 330)) > 100;
    });
    ASSERT_FALSE(HasFatalFailure());
    const auto confirming = [&](const Picture& shown) {
        const unsigned button = colour(shown, 110, 379);
        return ((button >> 16) & 0xff) > ((button >> 8) & 0xff) + 80; // the red of a destructive button
    };
    // Once: a second click there would land on the alert's own Unsubscribe.
    click(155, 379); // Unsubscribe…
    waitFor("confirm-unsubscribe", confirming);
    ASSERT_FALSE(HasFatalFailure());
    clickFor(110, 379, "unsubscribed", [&](const Picture& shown) { // the alert's Unsubscribe
        return !confirming(shown) && Picture::brightness(colour(shown, 100, 700)) > 215 &&
               ink(shown, 20, 230, 280, 60, colour(shown, 200, 600)) < 10;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(listedFeeds(), std::vector<std::string>{});
    EXPECT_EQ(storeCounts().articles, 0u) << "the feed's articles went with it";
}

} // namespace
} // namespace tarvel::test
