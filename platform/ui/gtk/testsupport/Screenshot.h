#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

typedef struct _GtkWidget GtkWidget;

namespace tarvel::ui {
class View;
class Window;
class WindowHost;
} // namespace tarvel::ui

namespace tarvel::test {

// A hosted, shown window rendered once into "<name>.png" in the working directory (the build folder) and read
// back for pixel probes at points in the window's coordinates from the top left, scaled by the picture's scale.
// A probe names what it expects, so a failure reads as a sentence.
class Screenshot final {
public:
    // An empty picture (width 0) when rendering fails, with the reason in error().
    static Screenshot take(const ui::Window& window, const std::string& name);
    // A GTK toplevel of its own (a message dialog), probed in its widget coordinates.
    static Screenshot take(GtkWidget* toplevel, const std::string& name);

    int width() const { return m_width; }   // in pixels
    int height() const { return m_height; } // in pixels
    int scale() const { return m_scale; }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }

    // The colour at a point in points, unpremultiplied; none outside the picture.
    std::optional<ui::Color::RGBA> at(double x, double y) const;
    // Whether the point shows the colour, each component within the tolerance.
    testing::AssertionResult shows(std::string_view what, double x, double y, const ui::Color& expected,
                                   double tolerance = 0.04) const;
    // How many points of the rectangle show the colour, each component within the tolerance and alpha ignored: the
    // ink of text drawn in that colour.
    int pointsShowing(ui::Rect rect, const ui::Color& colour, double tolerance = 0.04) const;

private:
    void read(); // the saved picture's pixels

    int m_width = 0, m_height = 0, m_scale = 1;
    std::vector<unsigned char> m_pixels; // R8G8B8A8, unpremultiplied, rows packed
    std::string m_path;
    std::string m_error;
};

// Shows the host and waits until its widget is mapped at the window's size (the host asks once more for the size
// once it has seen what the decorations take) and one frame is painted.
void showAtWindowSize(ui::WindowHost& host);
// Asks the widget for the given number of frames more and waits until each is painted; fails the test when one does
// not come.
void waitForFrames(GtkWidget* widget, int frames = 1);
// What a colour looks like laid over an opaque one: what a probe over a translucent layer expects.
ui::Color over(const ui::Color& top, const ui::Color& below);

// A view's rectangle in the picture: y-down points from the window's top left.
ui::Rect inPicture(const ui::View& view, ui::Rect rect, const ui::Window& window);
// The opaque colour at a point; clear outside the picture.
ui::Color colourAt(const Screenshot& shot, double x, double y);
// Whether some point of the area shows the ink: a glyph's or a stroke's pixels miss any single point.
testing::AssertionResult inkIn(const Screenshot& shot, std::string_view what, ui::Rect area, const ui::Color& ink,
                               double tolerance = 0.12);
// Whether more than the given number of points of the area are not the background: a shape or text whose exact
// colour the test does not pin.
testing::AssertionResult drawnIn(const Screenshot& shot, std::string_view what, ui::Rect area,
                                 const ui::Color& background, int morePointsThan);

} // namespace tarvel::test
