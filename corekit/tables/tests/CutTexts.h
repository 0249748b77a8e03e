#pragma once

// The texts a window shows with their end cut off: every label and list row on screen (neither hidden nor faded
// out), in the window and the cards and sheets over it, whose last drawing left text out. Empty when every word
// shows; the lines read "label: …" or "row: …".

#include <string>
#include <vector>

#include "corekit/base/CoreLabel.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit::test {

inline void collectCutTexts(const ui::View& view, std::vector<std::string>& out) {
    if (view.isHidden() || view.alpha() <= 0)
        return;
    if (const auto* label = dynamic_cast<const CoreLabel*>(&view); label && label->cutText())
        out.push_back("label: " + label->text().value_or(""));
    if (const auto* row = dynamic_cast<const tables::CoreTableViewCell*>(&view); row && row->cutText())
        out.push_back("row: " + row->title().value_or(""));
    for (const auto& child : view.subviews())
        collectCutTexts(*child, out);
}

inline void collectCutTexts(const ui::Window& window, std::vector<std::string>& out) {
    collectCutTexts(*window.contentView(), out);
    for (const auto& child : window.childWindows())
        if (!child->drawsInParentHost() || child->isShownInParentHost())
            collectCutTexts(*child, out);
}

inline std::vector<std::string> cutTexts(const ui::Window& window) {
    std::vector<std::string> out;
    collectCutTexts(window, out);
    return out;
}

} // namespace tarvel::corekit::test
