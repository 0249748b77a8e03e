#include "app/DesktopAppearance.h"

#include "platform/ui/gtk/SystemAppearance.h"

namespace tarvel::app {

bool desktopPrefersDark() {
    return ui::SystemAppearance::shared().current() == ui::Appearance::dark;
}

void setToolkitPrefersDark(bool dark) {
    ui::SystemAppearance::shared().setToolkitPrefersDark(dark);
}

} // namespace tarvel::app
