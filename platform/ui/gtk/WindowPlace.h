#pragma once

#include <optional>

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

} // namespace tarvel::ui
