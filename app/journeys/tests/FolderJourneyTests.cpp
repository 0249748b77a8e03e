#include <filesystem>
#include <fstream>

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

// A folder of 23 feeds below another, expanded, then the sidebar wheeled back part of the way: it comes to rest
// with its header whole or gone, never with a blank band under the bar where the title has collapsed into it.
TEST_F(Journey, ASidebarWheeledBackPartOfTheWayRestsWithoutABlankBandUnderTheBar) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    const auto opml = home() / "folders.opml";
    {
        std::ofstream file(opml);
        file << R"(<?xml version="1.0" encoding="UTF-8"?>
<opml version="1.0"><head><title>Subscriptions</title></head><body>
<outline text="Alpha" title="Alpha">)";
        const auto feed = [&](const char* name) {
            file << R"(<outline type="rss" text="Feed" xmlUrl=")" << feedAddress(name) << R"("/>)"
                 << "\n";
        };
        feed("russcox.atom");
        feed("qemu.atom");
        file << R"(</outline><outline text="Essays" title="Essays">)";
        for (const char* name : {"donthitsave.xml",
                                 "EMarley.rss",
                                 "KatieFloyd.rss",
                                 "atp.rss",
                                 "manton.rss",
                                 "monkeydom.rss",
                                 "macworld.rss",
                                 "kc0011.rss",
                                 "medscape.rss",
                                 "natasha.xml",
                                 "livemint.xml",
                                 "theomnishow.rss",
                                 "pappacoda.atom",
                                 "yakubin.atom",
                                 "allthis.atom",
                                 "draw-down.atom",
                                 "neverworkintheory.atom",
                                 "expertopinionent.atom",
                                 "4fsodonline.atom",
                                 "OneFootTsunami.atom",
                                 "489.rss",
                                 "aktuality.rss",
                                 "cloudblog.rss"})
            feed(name);
        file << "</outline></body></opml>\n";
    }
    ASSERT_NO_FATAL_FAILURE(importSubscriptions(opml));
    const auto background = [&](const Picture& shown) { return colour(shown, 200, 700); };
    waitFor("folders-imported",
            [&](const Picture& shown) { return ink(shown, 45, 298, 100, 16, background(shown)) > 50; });
    ASSERT_FALSE(HasFatalFailure());
    click(91, 298); // Essays
    desktop.key("x");
    // The folder's row, selected, stays in view: under the bar, with its children below it.
    waitFor("folder-expanded", [&](const Picture& shown) { return accentInk(shown, 15, 55, 280, 20) > 500; });
    ASSERT_FALSE(HasFatalFailure());
    for (int step = 0; step < 4; ++step)
        desktop.click(at(150, 400), 4); // the wheel, up: the header's room comes partly back
    waitFor("wheeled-back", [&](const Picture& shown) { return ink(shown, 20, 58, 260, 30, background(shown)) > 50; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

} // namespace
} // namespace tarvel::test
