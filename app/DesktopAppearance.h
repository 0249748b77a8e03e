#pragma once

namespace tarvel::app {

// Whether the desktop asks for dark (the GTK host's SystemAppearance). Kept apart because that class shares its name
// with the toolkit's appearance enum. Thread: main.
bool desktopPrefersDark();
// GTK's own widgets (menu bar, menus, popovers) dark or light, whatever the desktop asks.
void setToolkitPrefersDark(bool dark);

} // namespace tarvel::app
