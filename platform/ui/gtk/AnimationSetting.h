#pragma once

#include <functional>

namespace tarvel::ui {

// Passes the desktop's wish for animations, GtkSettings' "gtk-enable-animations" (off under GNOME's "Reduce
// animation" or a settings.ini that says so), to `apply`: now, and on every change. The handler on the settings is
// made once per process; a later call replaces `apply` (an empty one stops the calls). Thread: main, with GTK
// initialised.
void followDesktopAnimations(std::function<void(bool enabled)> apply);

} // namespace tarvel::ui
