#pragma once

#include <string>

namespace tarvel::ui {
class Window;
} // namespace tarvel::ui

namespace tarvel::test {

// Runs xdotool on the window's shown host after focusing it (XTEST input, as a user's); fails the test when the
// command fails. The host must be an X11 surface (the tests run under xvfb-run).
void xdotool(const ui::Window& window, const std::string& args);

// The xdotool move to a point of the host widget, in the X window's coordinates (GTK's frame may sit around it).
std::string mouseAt(const ui::Window& window, double x, double y);

} // namespace tarvel::test
