#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkEventController GtkEventController;

namespace tarvel::ui {
class Window;
}

namespace tarvel::test {

// Opens the display once per process (scripts/test runs the suite under xvfb-run). A test program that calls it
// also takes this library's leak rules: GTK, fontconfig and the GL driver keep process-lifetime caches that the
// leak checker would report, and their frames cannot be told apart once unwinding stops inside them.
void initGtk();

// Gives the test's X server these keyboard layouts ("de", "ru,us") with setxkbmap; false when it failed.
[[nodiscard]] bool setKeyboardLayouts(const std::string& layouts);

// Runs xdotool with the window's shown X window focused (XTEST input, as a user's), then drains the main queue so
// GTK has taken the events; false when the command failed. The tests run on X11 (xvfb-run).
[[nodiscard]] bool xdotool(const ui::Window& window, const std::string& args);
// The xdotool move to a point of the window's host widget (y down), in the X window's coordinates: GTK's frame may
// sit around the widget.
std::string xdotoolMouseAt(const ui::Window& window, double x, double y);

// The host widget's scroll controller, whose gesture signals ("scroll-begin", "scroll", "scroll-end") a test emits
// as a touchpad would: the X server has no two-finger scrolling to send. None when the widget has none.
GtkEventController* scrollController(GtkWidget* widget);

// The message dialog (a modal alert) among the toplevels, or none.
GtkWidget* messageDialog();

} // namespace tarvel::test
