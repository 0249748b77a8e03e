#include "platform/ui/DisplayLinkSource.h"

namespace tarvel::ui {

int fpsFromRefreshRate(int millihertz) {
    const int fps = millihertz / 1000;
    return fps >= 1 ? fps : 60;
}

} // namespace tarvel::ui
