#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/journeys/Journey.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

bool samePlace(const std::optional<ScreenRect>& a, const std::optional<ScreenRect>& b) {
    return a && b && a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

std::string describe(const std::optional<ScreenRect>& frame) {
    return frame ? std::to_string(frame->x) + "," + std::to_string(frame->y) + " " + std::to_string(frame->width) +
                       "x" + std::to_string(frame->height)
                 : "none";
}

// Moved where the person wants it (the desktop's Alt and drag), the window opens there again after a restart,
// with its size; the window manager alone would have put it at its own choice of place.
TEST_F(Journey, TheWindowOpensWhereItWasLeft) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto placed = desktop.window("Tarvel");
    ASSERT_TRUE(placed);
    const ScreenPoint grab{placed->x + 600, placed->y + 400};
    desktop.drag(grab, {grab.x - 150, grab.y + 50}, true);
    std::optional<ScreenRect> moved;
    ASSERT_TRUE(pollUntil(
        [&] {
            moved = desktop.window("Tarvel");
            return moved && moved->x == placed->x - 150 && moved->y == placed->y + 50;
        },
        10s))
        << "the drag did not move the window: " << describe(placed) << " to " << describe(moved);
    waitFor("moved", [](const Picture&) { return true; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);

    ASSERT_NO_FATAL_FAILURE(launch());
    std::optional<ScreenRect> reopened;
    EXPECT_TRUE(pollUntil(
        [&] {
            reopened = desktop.window("Tarvel");
            return samePlace(reopened, moved);
        },
        10s))
        << "left at " << describe(moved) << ", reopened at " << describe(reopened);
    waitFor("reopened", [](const Picture&) { return true; });
    EXPECT_EQ(quit(), 0);
}

// Docks and taskbars tie a window to its launcher by its class: both names of the main window's are the id of the
// desktop entry the menus start it from, and the entry says so.
TEST_F(Journey, TheWindowsClassIsItsDesktopEntrysId) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto windowClass = desktop.windowClass("Tarvel");
    ASSERT_TRUE(windowClass);
    EXPECT_EQ(windowClass->first, "com.tarvelapp.Tarvel");
    EXPECT_EQ(windowClass->second, "com.tarvelapp.Tarvel");
    const char* tree = std::getenv("TARVEL_SOURCE_DIR");
    ASSERT_TRUE(tree);
    std::ifstream entry(std::filesystem::path(tree) / "data" / "com.tarvelapp.Tarvel.desktop");
    std::string line, startupClass;
    while (std::getline(entry, line))
        if (line.starts_with("StartupWMClass="))
            startupClass = line.substr(line.find('=') + 1);
    EXPECT_EQ(startupClass, "com.tarvelapp.Tarvel");
    waitFor("shown", [](const Picture&) { return true; });
    EXPECT_EQ(quit(), 0);
}

} // namespace
} // namespace tarvel::test
