#include "app/shell/SystemLook.h"

#include "platform/ui/gtk/SystemAppearance.h"

namespace tarvel::app {

bool systemPrefersDark() {
    return ui::SystemAppearance::shared().current() == ui::Appearance::dark;
}

} // namespace tarvel::app
