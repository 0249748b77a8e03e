#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/journeys/Journey.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

bool isBlue(unsigned colour) {
    const int red = (colour >> 16) & 0xff, blue = colour & 0xff;
    return blue > red + 25;
}

class PreferencesJourney : public Journey {
protected:
    // The program's own menu, "Tarvel", open over the sidebar.
    bool showsApplicationMenu(const Picture& shown) const { return Picture::brightness(colour(shown, 100, 84)) > 250; }

    // An OPML file of one folder with a name too long for any column's bar, holding more feeds than its column
    // shows at once.
    std::filesystem::path writeLongFolder() const {
        const auto path = m_files.path() / "subscriptions.opml";
        std::ofstream file(path);
        file << R"(<?xml version="1.0" encoding="UTF-8"?>
<opml version="1.0"><head><title>Subscriptions</title></head><body>
<outline text="Essays and Letters from the Long Winter of the Year">
)";
        for (const char* feed : {"donthitsave.xml",
                                 "shopify-namespace.rss",
                                 "EMarley.rss",
                                 "markdown2.rss",
                                 "manton.rss",
                                 "theomnishow.rss",
                                 "medscape.rss",
                                 "qemu.atom",
                                 "phpxml.rss",
                                 "kc0011.rss",
                                 "livemint.xml",
                                 "489.rss",
                                 "neverworkintheory.atom",
                                 "monkeydom.rss",
                                 "pappacoda.atom",
                                 "markdown1.rss",
                                 "aktuality.rss",
                                 "root-author.atom",
                                 "OneFootTsunami.atom",
                                 "macworld.rss",
                                 "4fsodonline.atom"})
            file << R"(  <outline type="rss" text="Feed" xmlUrl=")" << feedAddress(feed) << R"("/>
)";
        file << "</outline>\n</body></opml>\n";
        return path;
    }

    // The lines of text in the About card from its list's header down to its end: where one starts, in content
    // points.
    std::vector<int> aboutLines(const Picture& shown) const {
        std::vector<int> starts;
        bool inLine = false;
        for (int y = 280; y < 660; ++y) {
            const bool ink = this->ink(shown, 470, y, 170, 1, colour(shown, 690, y)) > 2;
            if (ink && !inLine)
                starts.push_back(y);
            inLine = ink;
        }
        return starts;
    }

    TempDir m_files;
};

// From the menus of the running program: About names only what the program is built on; a folder's long title in
// the bar of its sidebar column stops short of the column's buttons; the lowest pop-up of the Gestures pane opens
// inside the Preferences window and its last entry is chosen with the keys, and kept.
TEST_F(PreferencesJourney, AboutALongTitleAndTheLowestGesturePopUpFromTheMenus) {
    {
        // Folders open in a sidebar column of their own, whose bar shows the folder's title.
        const auto defaults = platform::UserDefaults::open(platform::Paths::configDirectory() / "standard.json",
                                                           platform::UserDefaults::Sharing::thisProcess);
        defaults->set(platform::PropertyValue(std::int64_t{1}), "app.folder-layout");
        ASSERT_TRUE(defaults->flush());
    }
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());

    // Tarvel > About Tarvel: its header, the seven libraries and the copyright line, and no other text.
    const auto aboutShown = [&](const Picture& shown) {
        return ink(shown, 470, 210, 110, 40, colour(shown, 620, 205)) > 150;
    };
    clickFor(25, -15, "application-menu", [&](const Picture& shown) { return showsApplicationMenu(shown); });
    ASSERT_FALSE(HasFatalFailure());
    const auto about = clickFor(57, 23, "about", aboutShown);
    ASSERT_FALSE(HasFatalFailure());
    const auto lines = aboutLines(about);
    EXPECT_EQ(lines.size(), 9u) << "header, seven libraries, copyright; the first lines start at "
                                << testing::PrintToString(lines);
    // Escape and Ctrl+W close it as they close any dialog, and only it: the main window stays.
    const auto closedBy = [&](const std::string& key) {
        desktop.key(key);
        waitFor("about-closed-by-" + key, [&](const Picture& shown) { return !aboutShown(shown); });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(desktop.window("Tarvel").has_value());
        clickFor(25, -15, "application-menu-" + key, [&](const Picture& shown) { return showsApplicationMenu(shown); });
        ASSERT_FALSE(HasFatalFailure());
        clickFor(57, 23, "about-again-" + key, aboutShown);
    };
    ASSERT_NO_FATAL_FAILURE(closedBy("Escape"));
    ASSERT_NO_FATAL_FAILURE(closedBy("ctrl+w"));
    clickFor(471, 170, "about-closed", [&](const Picture& shown) { return !aboutShown(shown); }); // its close button
    ASSERT_FALSE(HasFatalFailure());

    // The folder's sidebar column scrolled: its title moves into the bar and ends before the column's sync button.
    const auto opml = writeLongFolder();
    clickFor(181, -15, "subscriptions-menu",
             [&](const Picture& shown) { return Picture::brightness(colour(shown, 140, 240)) > 250; });
    ASSERT_FALSE(HasFatalFailure());
    click(221, 220); // Import Subscriptions…
    ASSERT_TRUE(pollUntil([&] { return desktop.window("Import Subscriptions").has_value(); }, 30s))
        << "no file chooser\n"
        << program->logTail();
    desktop.key("ctrl+l");
    desktop.type(opml.string());
    desktop.key("Return");
    waitFor("imported", [&](const Picture& shown) {
        return !desktop.window("Import Subscriptions") && ink(shown, 45, 270, 100, 16, colour(shown, 200, 600)) > 50;
    });
    ASSERT_FALSE(HasFatalFailure());
    const auto sidebar = [&](const Picture& shown) { return colour(shown, 330, 4); }; // the bars' grey
    clickFor(159, 277, "folder-column", [&](const Picture& shown) {
        return isBlue(colour(shown, 250, 277)) && ink(shown, 345, 72, 150, 25, sidebar(shown)) > 150;
    });
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 10; ++i)
        desktop.click(at(474, 500), 5); // the wheel, down
    const auto titled = waitFor("long-title", [&](const Picture& shown) {
        return ink(shown, 340, 16, 180, 12, sidebar(shown)) > 100; // the large title gone up into the bar
    });
    ASSERT_FALSE(HasFatalFailure());
    // The folder column gives up 60 of its 320 for the article's minimum at the window's edge.
    EXPECT_EQ(ink(titled, 485, 6, 10, 38, sidebar(titled)), 0) << "a gap between the title and the sync button";

    // Tarvel > Preferences…, Gestures, scrolled to its end: the Down row's pop-up list.
    clickFor(25, -15, "application-menu-again", [&](const Picture& shown) { return showsApplicationMenu(shown); });
    ASSERT_FALSE(HasFatalFailure());
    const auto general = clickFor(61, 65, "preferences", [&](const Picture& shown) {
        return Picture::brightness(colour(shown, 300, 400)) < 80; // the dark column of panes
    });
    ASSERT_FALSE(HasFatalFailure());
    // General's Default browser row: its long value leaves a gap after the title, wider than a space between words.
    bool gap = false;
    for (int x = 600; x < 690 && !gap; ++x)
        gap = ink(general, x, 394, 8, 16, colour(general, 545, 400)) == 0;
    EXPECT_TRUE(gap) << "the value runs into the title";
    clickFor(385, 521, "gestures", [&](const Picture& shown) { return isBlue(colour(shown, 330, 522)); });
    ASSERT_FALSE(HasFatalFailure());
    const auto pullSwitch = [&](const Picture& shown) { return isBlue(colour(shown, 862, 244)); };
    for (int i = 0; i < 10; ++i)
        desktop.click(at(800, 400), 5);
    waitFor("gestures-end", pullSwitch);
    ASSERT_FALSE(HasFatalFailure());
    clickFor(831, 572, "down-list", [&](const Picture& shown) { return !pullSwitch(shown); });
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 40; ++i)
        desktop.key("Down");
    // The last entry highlighted at the list's bottom, inside the window.
    waitFor("down-list-last", [&](const Picture& shown) { return isBlue(colour(shown, 800, 678)); });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Return");
    waitFor("down-chosen", pullSwitch);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);

    const auto settings = platform::UserDefaults::open(platform::Paths::configDirectory() / "standard.json",
                                                       platform::UserDefaults::Sharing::thisProcess);
    const auto chosen = settings->string("gesture.swipe-down");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->starts_with("service.")) << *chosen << ": the last entry is the last sharing service";
}

} // namespace
} // namespace tarvel::test
