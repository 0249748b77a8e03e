#pragma once

#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

typedef struct _GtkWindow GtkWindow;

namespace tarvel::ui {

// Where a toplevel's frame (the window manager's decorations included) sits on the screen. Only X11 lets a program
// read and choose that; Wayland places windows itself, so there both answer that they cannot. Thread: main.

// The frame's top-left corner in the screen's points, while the window is mapped on X11; none elsewhere.
std::optional<Point> framePlace(GtkWindow* window);
// Asks the window manager to move the frame's top-left corner there. False where a program cannot place windows, or
// when the place would leave the frame's top edge on no monitor (one unplugged since), where the window could be
// neither seen nor dragged back.
bool placeFrame(GtkWindow* window, Point place);

// Names the process's windows for the desktop, which ties a window to its launcher by that name: the program name
// and, on X11, both halves of every window's WM_CLASS (the toolkit would capitalise the class). Call before the
// first window is made; the class needs the default display open, else only the program name is set.
void setWindowClass(const std::string& name);

} // namespace tarvel::ui
