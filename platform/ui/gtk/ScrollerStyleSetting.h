#pragma once

namespace tarvel::ui {

// Makes the preferred scroller style follow the desktop: GtkSettings' "gtk-overlay-scrolling" (overlay when true),
// read now and on every change. Once per process; later calls do nothing. Every window host calls it, so the
// style is the desktop's before the first scroll view shows. Thread: main, with GTK initialised.
void followDesktopScrollerStyle();

} // namespace tarvel::ui
