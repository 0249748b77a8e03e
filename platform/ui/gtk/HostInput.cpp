#include "platform/ui/gtk/HostInput.h"

namespace tarvel::ui {

void attachInput(HostWidget& /*host*/) {
    // TODO(host-input): click, motion, scroll, key and touchpad controllers.
}

} // namespace tarvel::ui
