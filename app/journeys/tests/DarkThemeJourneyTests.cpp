#include <algorithm>

#include <gtest/gtest.h>

#include "app/journeys/Journey.h"

namespace tarvel::test {
namespace {

class DarkTheme : public Journey {
protected:
    // The sidebar's background, below its rows and outside the Preferences window.
    int sidebar(const Picture& shown) const { return Picture::brightness(colour(shown, 100, 600)); }
    // The menu bar GTK draws above the content, right of its last menu.
    int menuBar(const Picture& shown) const { return Picture::brightness(colour(shown, 700, -17)); }
    // The brightest point of the window's own buttons, top left: their symbols are drawn in the title colour.
    int windowButtons(const Picture& shown) const {
        int most = 0;
        for (int y = 4; y < 26; ++y)
            for (int x = 8; x < 64; ++x)
                most = std::max(most, Picture::brightness(colour(shown, x, y)));
        return most;
    }
    bool isDark(const Picture& shown) const {
        return sidebar(shown) < 80 && menuBar(shown) < 100 && windowButtons(shown) > 120;
    }
};

// Ctrl+, then Appearance, Theme, Dark: the columns and GTK's own menu bar turn dark, the window's buttons show
// light on them, and so it stays once Preferences
// is closed and after a restart.
TEST_F(DarkTheme, TheDarkThemeTurnsTheWindowAndItsMenuBarDarkAndLasts) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    const auto light = waitFor("light", [&](const Picture& shown) { return sidebar(shown) > 200; });
    EXPECT_GT(menuBar(light), 200);

    desktop.key("ctrl+comma");
    // Its own dark column of panes over the light window.
    waitFor("preferences", [&](const Picture& shown) {
        return Picture::brightness(colour(shown, 300, 400)) < 80 && sidebar(shown) > 200;
    });
    ASSERT_FALSE(HasFatalFailure());
    // The pane's title, wider than "General"'s.
    clickFor(396, 276, "appearance-pane",
             [&](const Picture& shown) { return ink(shown, 695, 157, 55, 32, colour(shown, 700, 140)) > 50; });
    ASSERT_FALSE(HasFatalFailure());
    // The theme list, where the black swatch of Dark shows.
    clickFor(855, 357, "themes",
             [&](const Picture& shown) { return Picture::brightness(colour(shown, 577, 543)) < 80; });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(613, 543, "dark", [&](const Picture& shown) { return isDark(shown); });
    ASSERT_FALSE(HasFatalFailure());

    clickFor(309, 115, "preferences-closed", [&](const Picture& shown) { // its close button
        return isDark(shown) && Picture::brightness(colour(shown, 600, 400)) < 80;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);

    ASSERT_NO_FATAL_FAILURE(launch());
    waitFor("restarted-dark", [&](const Picture& shown) { return isDark(shown); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

} // namespace
} // namespace tarvel::test
