#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "platform/testsupport/TestSupport.h"

namespace tarvel::test {

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What the screen showed at one moment, as 0xRRGGBB pixels.
class Picture final {
public:
    Picture() = default;
    Picture(int width, int height, std::vector<unsigned> pixels);
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_pixels.empty(); }
    unsigned at(ScreenPoint point) const;
    // Points of the rectangle whose colour differs from `background` by more than a little: drawn ink.
    int inkIn(ScreenRect rect, unsigned background) const;
    // Points of the rectangle in the accent blue (a default button, a selected row).
    int accentIn(ScreenRect rect) const;
    // The rectangle's pixels are the same as in the other picture.
    bool sameIn(const Picture& other, ScreenRect rect) const;
    // The smallest rectangle holding the rectangle's points that differ from the other picture's; empty when none.
    ScreenRect changedIn(const Picture& other, ScreenRect rect) const;
    bool save(const std::filesystem::path& path) const;
    // Empties the picture and hands over its pixels' buffer, for the next grab to fill.
    std::vector<unsigned> release() {
        m_width = m_height = 0;
        return std::move(m_pixels);
    }

    // The sum of the three channels' differences.
    static int distance(unsigned a, unsigned b);
    // The mean of the channels, 0 to 255.
    static int brightness(unsigned colour);
    // Clearly more blue than red: the accent colour, not a grey.
    static bool isAccent(unsigned colour) { return (colour & 0xff) > ((colour >> 16) & 0xff) + 60; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<unsigned> m_pixels;
};

// A desktop of one journey's own: an X server on a free display number with a window manager, so that journeys
// run beside each other and beside the suite's other windows without sharing focus or pointer. Input goes in
// through XTest, so each click and key takes the path a person's does: the X server, the window manager, GDK and
// the toolkit. Thread: the test's.
class Desktop final {
public:
    static constexpr int kWidth = 1600;
    static constexpr int kHeight = 1000;

    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Why the desktop could not start, empty when it runs.
    const std::string& failure() const { return m_failure; }
    std::string displayName() const { return ":" + std::to_string(m_display); }

    // The frame of the top-level window of that title, in screen points, while it is mapped.
    std::optional<ScreenRect> window(std::string_view title) const;
    // The titles of the mapped top-level windows, the program's dialogs among them.
    std::vector<std::string> windowTitles() const;
    // The WM_CLASS of that window, its instance and class names, by which docks tie it to a desktop entry.
    std::optional<std::pair<std::string, std::string>> windowClass(std::string_view title) const;

    void moveTo(ScreenPoint point);
    void click(ScreenPoint point, unsigned button = 1);
    void doubleClick(ScreenPoint point);
    // The left button pressed at one point, carried to the other at a hand's pace and let go there, with Alt held
    // when asked: the window manager's move of the window under the pointer.
    void drag(ScreenPoint from, ScreenPoint to, bool withAlt = false);
    // A chord as xdotool writes it: "ctrl+n", "Down", "shift+Tab", "Return".
    void key(std::string_view chord);
    // Printable ASCII, each character with Shift when its key needs it.
    void type(std::string_view text);

    Picture screenshot() const;
    // The same into a picture, reusing its buffer.
    void screenshot(Picture& into) const;

private:
    struct MappedWindow {
        std::string title;
        ScreenRect frame;
        std::pair<std::string, std::string> windowClass;
    };
    std::vector<MappedWindow> mappedWindows() const;
    std::string start();
    void keyCode(unsigned code, bool press);
    void pause() const;
    void sync() const;

    TempDir m_home; // the window manager's
    pid_t m_server = 0;
    pid_t m_windowManager = 0;
    int m_display = -1;
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    std::string m_failure;
};

// Polls until `condition` holds, at most `timeout`; a bound that only catches a hang. Between polls a short pause,
// never a sleep the test's logic counts on.
bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

} // namespace tarvel::test
