#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/journeys/Journey.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

class Overlap : public Journey {
protected:
    // Six feeds in a folder and sixteen more beside it: more rows than the sidebar shows at once.
    std::filesystem::path writeManySubscriptions() const {
        const auto path = m_files.path() / "many.opml";
        std::ofstream file(path);
        file << R"(<?xml version="1.0" encoding="UTF-8"?>
<opml version="1.0"><head><title>Subscriptions</title></head><body>
<outline text="Essays" title="Essays">
)";
        const char* const feedFiles[] = {
            "donthitsave.xml",  "EMarley.rss",        "KatieFloyd.rss",         "atp.rss",
            "manton.rss",       "monkeydom.rss",      "macworld.rss",           "kc0011.rss",
            "medscape.rss",     "natasha.xml",        "livemint.xml",           "theomnishow.rss",
            "pappacoda.atom",   "qemu.atom",          "russcox.atom",           "yakubin.atom",
            "allthis.atom",     "draw-down.atom",     "neverworkintheory.atom", "expertopinionent.atom",
            "4fsodonline.atom", "OneFootTsunami.atom"};
        for (int i = 0; i < 22; ++i) {
            if (i == 6)
                file << "</outline>\n";
            file << R"(<outline type="rss" text="Feed" xmlUrl=")" << feedAddress(feedFiles[i]) << R"("/>)"
                 << "\n";
        }
        file << "</body></opml>\n";
        return path;
    }
    // The sidebar's middle, below the rows of an account with two folders.
    int sidebarMiddleInk(const Picture& shown) const { return ink(shown, 20, 340, 280, 80, colour(shown, 200, 700)); }
    TempDir m_files;
};

// A new account's empty sidebar says how to add a subscription; an import fills it and selects All Items, whose
// articles the list then shows.
TEST_F(Overlap, AnEmptyAccountSaysHowToSubscribeAndAnImportSelectsAllItems) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    waitFor("no-subscriptions", [&](const Picture& shown) { return sidebarMiddleInk(shown) > 300; });
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_NO_FATAL_FAILURE(importSubscriptions(writeTwoFolderSubscriptions()));
    waitFor("imported-all-items", [&](const Picture& shown) {
        const auto background = colour(shown, 200, 700);
        const bool folders =
            ink(shown, 45, 266, 100, 16, background) > 50 && ink(shown, 45, 298, 100, 16, background) > 50;
        // All Items' row selected, the list titled and its first rows drawn.
        return folders && sidebarMiddleInk(shown) < 10 && Picture::distance(colour(shown, 300, 159), background) > 15 &&
               ink(shown, 335, 68, 140, 22, colour(shown, 470, 40)) > 100 &&
               ink(shown, 335, 150, 250, 60, colour(shown, 470, 700)) > 200;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

// The page of the feeds a typed address gave is titled with that address, as the search page before it is with its
// own title: no empty band above the rows. The address, too long for one line, wraps to two instead of losing its end.
TEST_F(Overlap, TheFoundFeedsPageIsTitledWithTheAddress) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    desktop.key("ctrl+n");
    waitFor("subscribe", [&](const Picture& shown) { return isDimmed(shown) && cardTitleInk(shown) > 300; });
    ASSERT_FALSE(HasFatalFailure());
    desktop.type(feedAddress("donthitsave.xml"));
    desktop.key("Return");
    const auto found = waitFor("feed-found-titled", [&](const Picture& shown) {
        return isDimmed(shown) && showsFoundFeed(shown) && cardTitleInk(shown) > 300;
    });
    EXPECT_GT(cardTitleInk(found), 300);
    const auto card = colour(found, 600, 400);
    EXPECT_GT(ink(found, 470, 187, 160, 13, card), 100) << "the address's first line";
    EXPECT_GT(ink(found, 470, 207, 160, 13, card), 100) << "its second line";
    desktop.key("Escape");
    EXPECT_EQ(quit(), 0);
}

// The Preferences window closes with its sections' ×, which stands where the window's own buttons would be: they
// stay out of sight instead of drawing over it.
TEST_F(Overlap, PreferencesShowsItsCloseButtonAlone) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    desktop.key("ctrl+comma");
    // The window stands over the main window's middle; right of its × lies the dark sections' bar, with nothing
    // drawn on it.
    const auto buttons = [&](const Picture& shown) { return ink(shown, 318, 100, 45, 22, colour(shown, 420, 111)); };
    const auto shown = waitFor("preferences", [&](const Picture& picture) {
        return Picture::brightness(colour(picture, 420, 111)) < 90 &&
               ink(picture, 290, 150, 150, 40, colour(picture, 420, 111)) > 300 && buttons(picture) < 5;
    });
    EXPECT_LT(buttons(shown), 5);
    EXPECT_EQ(quit(), 0);
}

// The sidebar's rows take their clicks down to the window's bottom edge, where the toolbar has no segment over
// the sidebar.
TEST_F(Overlap, ARowAtTheSidebarsBottomTakesItsClick) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(importSubscriptions(writeManySubscriptions()));
    // The last rows reach down to the bottom edge.
    waitFor("many-imported",
            [&](const Picture& shown) { return ink(shown, 45, 768, 100, 16, colour(shown, 305, 700)) > 50; });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(91, 775, "bottom-row-selected", [&](const Picture& shown) {
        int accent = 0; // the selected row's blue
        for (int x = 15; x < 305; x += 5)
            accent += Picture::isAccent(colour(shown, x, 775)) ? 1 : 0;
        return accent > 30;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

} // namespace
} // namespace tarvel::test
