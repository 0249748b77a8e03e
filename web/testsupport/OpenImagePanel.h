#pragma once

#include <memory>

#include "platform/ui/Window.h"
#include "web/CoreImageViewer.h"

namespace tarvel::web::test {

// The image viewer's panel the window shows now, if any: one closed earlier may still be among its children.
inline std::shared_ptr<CoreImageViewer::Panel> openImagePanel(const ui::Window& window) {
    for (const auto& child : window.childWindows())
        if (auto panel = std::dynamic_pointer_cast<CoreImageViewer::Panel>(child); panel && panel->isOrderedIn())
            return panel;
    return nullptr;
}

} // namespace tarvel::web::test
