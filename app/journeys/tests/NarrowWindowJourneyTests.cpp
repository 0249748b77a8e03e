#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/journeys/Journey.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// The processor time the process has used, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto end = stat.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stol(field);
        if (i == 15)
            system = std::stol(field);
    }
    return user + system;
}

class NarrowWindow : public Journey {
protected:
    // The program at rest: under a quarter of one processor over half a second, soon. A layout that never settles
    // keeps it at a whole one.
    void expectIdle(const std::string& step) {
        const auto pid = program->programProcess();
        ASSERT_TRUE(pid) << "no program process for " << step;
        const long ticksPerSecond = sysconf(_SC_CLK_TCK);
        long used = 0;
        const bool idle = pollUntil(
            [&] {
                const long before = cpuTicks(*pid);
                std::this_thread::sleep_for(500ms);
                used = cpuTicks(*pid) - before;
                return used * 2 * 4 < ticksPerSecond;
            },
            20s);
        EXPECT_TRUE(idle) << step << ": the program kept a processor busy (" << used << " ticks in 0.5 s)\n"
                          << program->logTail();
    }
    std::optional<ScreenRect> mainWindow() const { return desktop.window("Tarvel"); }
    void resize(int width, int height) {
        const std::string command = "DISPLAY=" + desktop.displayName() +
                                    " xdotool search --onlyvisible --name '^Tarvel$' windowsize %@ " +
                                    std::to_string(width) + " " + std::to_string(height) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // The window to the screen's top-left corner, where a wide one fits whole on the screen.
    void moveToCorner() {
        const std::string command = "DISPLAY=" + desktop.displayName() +
                                    " xdotool search --onlyvisible --name '^Tarvel$' windowmove %@ 0 0 >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Drawn at the width: the window's frame has it and its middle shows the light of a column, not black.
    void waitForWidth(const std::string& name, int maxWidth, int minWidth) {
        waitFor(name, [&](const Picture& shown) {
            const auto window = mainWindow();
            return window && window->width <= maxWidth && window->width >= minWidth &&
                   Picture::brightness(shown.at({window->x + window->width / 2, window->y + window->height / 2})) > 128;
        });
    }
    // View, then the entry at that offset under the menu's title.
    void chooseViewEntry(int dx, int dy) {
        const auto window = mainWindow();
        ASSERT_TRUE(window);
        const ScreenPoint view{window->x + 360, window->y + 16};
        desktop.click(view);
        waitFor("view-menu", [&](const Picture& shown) {
            return shown.inkIn({view.x + 30, view.y + 20, 120, 160}, shown.at({view.x + 200, view.y + 20})) > 200;
        });
        if (HasFatalFailure())
            return;
        desktop.click({view.x + dx, view.y + dy});
    }
};

// Narrow and wide again, the single column on and off, and a launch in the single column: each time the program
// draws and comes back to rest.
TEST_F(NarrowWindow, ResizingAndTheSingleColumnKeepTheProgramDrawingAndAtRest) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    expectIdle("the local account");

    ASSERT_NO_FATAL_FAILURE(resize(480, 800));
    ASSERT_NO_FATAL_FAILURE(waitForWidth("narrow", 520, 400));
    expectIdle("480 wide");

    ASSERT_NO_FATAL_FAILURE(resize(1440, 860));
    ASSERT_NO_FATAL_FAILURE(waitForWidth("wide-again", 1500, 1400));
    expectIdle("1440 wide");

    ASSERT_NO_FATAL_FAILURE(chooseViewEntry(61, 64)); // Single Column
    waitFor("single-column", [&](const Picture& shown) {
        const auto window = mainWindow();
        // The sidebar's grey is gone from the left: the reading pane fills the window.
        return window && Picture::brightness(shown.at({window->x + 100, window->y + 400})) > 235;
    });
    ASSERT_FALSE(HasFatalFailure());
    expectIdle("the single column");

    EXPECT_EQ(quit(), 0);
    ASSERT_NO_FATAL_FAILURE(launch());
    expectIdle("launched in the single column");

    ASSERT_NO_FATAL_FAILURE(chooseViewEntry(30, 34)); // Automatic Layout
    waitFor("automatic-again", [&](const Picture& shown) {
        const auto window = mainWindow();
        return window && Picture::brightness(shown.at({window->x + 100, window->y + 400})) < 235;
    });
    ASSERT_FALSE(HasFatalFailure());
    expectIdle("the automatic layout");
    EXPECT_EQ(quit(), 0);
}

// With the accounts column shown, the article column gives way: its bar's last item, Share, stands at the window's
// right edge, as it does once the accounts column has gone again. At 1,200 wide, the size of a first launch, the
// article is at its minimum and the list gives way as well; at 1,000 the article stands aside.
TEST_F(NarrowWindow, WithTheAccountsColumnShownTheArticleEndsAtTheWindowsEdge) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    openFirstArticle();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(moveToCorner());
    // Window-relative probes: the window has moved from where the journey found its content.
    const auto inWindow = [&](int x, int y, int width, int height) {
        const auto window = mainWindow();
        return window ? ScreenRect{window->x + x, window->y + y, width, height} : ScreenRect{};
    };
    const auto barInk = [&](const Picture& shown, ScreenRect rect) { // against the bar above the item
        return shown.inkIn(rect, shown.at({rect.x + rect.width / 2, rect.y - 4}));
    };
    // The article's close item, at its column's left edge: right of the three columns, or of two.
    const auto closeAt = [&](const Picture& shown, int x, int empty) {
        return barInk(shown, inWindow(x, 40, 30, 30)) > 15 && barInk(shown, inWindow(empty, 40, 30, 30)) < 5;
    };
    for (const int width : {1440, 1200}) {
        SCOPED_TRACE(width);
        const std::string at = std::to_string(width);
        const auto shareShown = [&](const Picture& shown) {
            return barInk(shown, inWindow(width - 45, 40, 30, 30)) > 15;
        };
        ASSERT_NO_FATAL_FAILURE(resize(width, 860));
        waitFor("article-" + at, [&](const Picture& shown) {
            const auto window = mainWindow();
            return window && window->x + window->width <= Desktop::kWidth && window->width >= width - 10 &&
                   window->width <= width + 10 && shareShown(shown);
        });
        ASSERT_FALSE(HasFatalFailure());

        // Three columns of 320 left of the article, less what the list gives up for the article's minimum.
        const int articleX = std::min(975, width - 320 + 15);
        desktop.key("u"); // Show Accounts
        const auto accounts =
            waitFor("accounts-shown-" + at, [&](const Picture& shown) { return closeAt(shown, articleX, 655); });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(shareShown(accounts)) << "the article column runs past the window's edge";

        desktop.key("u");
        const auto back =
            waitFor("accounts-hidden-" + at, [&](const Picture& shown) { return closeAt(shown, 655, articleX); });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(shareShown(back));
    }

    // At 1,000 wide not even the columns' minimums leave the article room beside the accounts column: it stands
    // aside and the list reaches the window's edge, its title and its last two items whole; hiding the accounts
    // column brings the article back, Share at the edge.
    const auto shareAt1000 = [&](const Picture& shown) { return barInk(shown, inWindow(1000 - 45, 40, 30, 30)) > 15; };
    ASSERT_NO_FATAL_FAILURE(resize(1000, 860));
    waitFor("article-1000", [&](const Picture& shown) {
        const auto window = mainWindow();
        return window && window->width >= 990 && window->width <= 1010 && shareAt1000(shown);
    });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("u");
    const auto listAtTheEdge = [&](const Picture& shown) {
        const ScreenRect title = inWindow(662, 96, 30, 22); // its first letters, clear of any column's edge
        return shown.inkIn(title, shown.at({title.x - 8, title.y - 4})) > 30 &&
               barInk(shown, inWindow(1000 - 45, 40, 30, 30)) > 15 &&
               barInk(shown, inWindow(1000 - 93, 40, 30, 30)) > 15;
    };
    const auto aside = waitFor("accounts-shown-1000", listAtTheEdge);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_LT(barInk(aside, inWindow(700, 40, 30, 30)), 5) << "no article column's close item beside the list";
    desktop.key("u");
    waitFor("accounts-hidden-1000",
            [&](const Picture& shown) { return closeAt(shown, 655, 700) && shareAt1000(shown); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

// The darkest point of the rectangle, 0 to 255.
int darkest(const Picture& picture, ScreenRect rect) {
    int least = 255;
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        for (int x = rect.x; x < rect.x + rect.width; ++x)
            least = std::min(least, Picture::brightness(picture.at({x, y})));
    return least;
}

// Down from the first article: the first row, read now, shows its time in the read grey while the third row's,
// still unread, stays dark. Then at 1000 wide, two columns, the list stands where the sidebar was and still draws
// its ground and rows.
TEST_F(NarrowWindow, AnArticleReadNowLooksReadInTheListAndTheListDrawsInTwoColumns) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    const auto first = openFirstArticle();
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Down");
    const auto firstTime = area(575, 148, 60, 14);
    const auto thirdTime = area(575, 464, 60, 14);
    const auto shown = waitFor("first-row-read", [&](const Picture& picture) {
        return !picture.sameIn(first, articleTitle()) && darkest(picture, firstTime) > darkest(picture, thirdTime) + 40;
    });
    EXPECT_GT(darkest(shown, firstTime), darkest(shown, thirdTime) + 40);

    ASSERT_NO_FATAL_FAILURE(resize(1000, 700));
    const auto ground = area(5, 130, 1, 470); // the list's left margin, from below its title to its toolbar
    waitFor("two-columns", [&](const Picture& picture) {
        const auto window = mainWindow();
        // The third row's title, unselected, in ink on the list's own ground, which is nowhere black.
        return window && window->width <= 1010 && darkest(picture, ground) > 128 &&
               ink(picture, 45, 478, 150, 16, colour(picture, 5, 478)) > 50;
    });
    ASSERT_FALSE(HasFatalFailure());
    expectIdle("1000 wide");

    // Narrower still, the article fills the window: its bar carries the window's buttons, with its own close item
    // right of them rather than over them. The narrowest is the menu bar's: its eight menus, Help among them, take
    // about 505 points.
    for (const auto& [width, name] : {std::pair{600, "600"}, std::pair{510, "510"}}) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(resize(width, 700));
        // The maximise button where the article's close item stood, and that item right of the buttons.
        waitFor(std::string("buttons-") + name, [&](const Picture& picture) {
            const auto window = mainWindow();
            const auto bar = colour(picture, 160, 20);
            return window && window->width <= width + 10 && ink(picture, 52, 8, 24, 22, bar) > 15 &&
                   ink(picture, 104, 12, 28, 26, bar) > 15;
        });
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_EQ(quit(), 0);
}

} // namespace
} // namespace tarvel::test
