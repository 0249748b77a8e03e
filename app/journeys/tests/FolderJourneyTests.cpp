#include <gtest/gtest.h>

#include "app/journeys/Journey.h"

namespace tarvel::test {
namespace {

// Ctrl+N with a feed's address, then Add to Folder… with a new folder's name typed from the keyboard alone: the
// folder's row in the sidebar, and the folder with the feed and its articles in the store.
TEST_F(Journey, AFeedSubscribedIntoANewFolderIsFiledThere) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    // The found feed's row carries its blue check at its right; the folder page has its name field there.
    const auto feedChecked = [&](const Picture& shown) { return accentInk(shown, 715, 292, 10, 10) > 10; };
    desktop.key("ctrl+n");
    waitFor("subscribe", [&](const Picture& shown) { return isDimmed(shown) && cardTitleInk(shown) > 300; });
    ASSERT_FALSE(HasFatalFailure());
    desktop.type(feedAddress("donthitsave.xml"));
    desktop.key("Return");
    waitFor("feed-found",
            [&](const Picture& shown) { return isDimmed(shown) && showsFoundFeed(shown) && feedChecked(shown); });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(599, 384, "folder-page", [&](const Picture& shown) { // Add to Folder…
        return isDimmed(shown) && cardTitleInk(shown) > 300 && !feedChecked(shown);
    });
    ASSERT_FALSE(HasFatalFailure());
    // Typed text is dark; the placeholder is grey.
    const auto typedInk = [&](const Picture& shown) {
        int dark = 0;
        for (int y = 284; y < 306; ++y)
            for (int x = 460; x < 620; ++x)
                dark += Picture::brightness(colour(shown, x, y)) < 110 ? 1 : 0;
        return dark;
    };
    // The New Folder… field has the keys from the start: Tab moves on to the next control and Shift+Tab back.
    waitFor("folder-field-focused", [&](const Picture& shown) { return typedInk(shown) > 5; }); // its caret
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_LT(typedInk(desktop.screenshot()), 30) << "the row shows its placeholder and the caret only";
    desktop.key("Tab");
    desktop.key("shift+Tab");
    desktop.type("Essays");
    waitFor("folder-named", [&](const Picture& shown) { return typedInk(shown) > 40; });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(599, 376, "subscribed-into-folder", [&](const Picture& shown) { // Subscribe
        return Picture::brightness(colour(shown, 100, 700)) > 215 &&
               ink(shown, 45, 266, 100, 16, colour(shown, 200, 600)) > 50;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
    const auto counts = storeCounts();
    EXPECT_EQ(counts.folders, 1u);
    EXPECT_EQ(counts.feeds, 1u);
    EXPECT_EQ(counts.articles, 10u);
}

} // namespace
} // namespace tarvel::test
