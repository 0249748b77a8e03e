#pragma once

#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreVisualEffectView.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::test {

// What a column's face paints: its colour, or its material's flat colour under the overlay.
inline ui::Color backgroundOf(const corekit::CoreFace& face, ui::SystemAppearance window) {
    const auto& background = face.background;
    if (!background.material)
        return background.color;
    const ui::Color material = corekit::materialColor(*background.material, face.systemAppearance.value_or(window));
    return background.overlay ? over(*background.overlay, material) : material;
}

} // namespace tarvel::test
