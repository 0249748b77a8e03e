#include "platform/ui/AnimatableView.h"

#include <cmath>

namespace tarvel::ui {

double pixelFloor(const AnimatableView& view, double value) {
    return std::floor(value * view.screenScale()) / view.screenScale();
}

} // namespace tarvel::ui
