#pragma once

#include <string>

namespace tarvel::ui {

// The frame GTK's built-in theme draws round a window with client-side decorations where the display has no
// compositor ("solid-csd"): a border, then rings of inset shadows spread over the whole window. GTK's GL renderer
// shades such a shadow over every pixel of the window in each frame (with Mesa's software renderer, about 20 ms a
// ring at 1,200 × 800 points, most of a frame); the same rings drawn as strips along the edges, which GTK draws as
// rectangles, cost what their pixels need. The same picture, for the windows carrying kWindowFrameClass while the
// theme is GTK's built-in one in its light or dark variant; other themes keep their own frame. Follows changes of the
// theme. Thread: main.
inline constexpr const char* kWindowFrameClass = "tarvel-window";

// Installs the rules for the display once and keeps them current; later calls do nothing.
void followWindowFrameStyle();

// The rules for the built-in theme's variant, empty for any other theme (a name as GTK's setting or GTK_THEME gives
// it, "Adwaita:dark" among them).
std::string windowFrameRules(const std::string& themeName, bool preferDark);

} // namespace tarvel::ui
