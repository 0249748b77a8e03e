/*
 * Takes the few events that must bypass the normal window path and reports whether it did. A
 * shortcut recorder in the key window comes first, whatever window was passed in. Otherwise only a
 * window that is an ImageViewerPanelTarget is served, either directly or as an overlay child of
 * the window the event was aimed at.
 */
#include "appcore/CoreApplication.h"

#include <algorithm>

#include "corekit/controls/ShortcutRecorderTarget.h"
#include "platform/support/Log.h"
#include "platform/ui/Window.h"

namespace tarvel::app {

bool CoreApplication::sendEvent(const ui::Event& event, const std::shared_ptr<ui::Window>& window) {
    if (event.type == ui::EventType::keyDown) {
        if (auto key = ui::Window::keyWindow()) {
            auto responder = key->firstResponder();
            if (auto* recorder = dynamic_cast<corekit::ShortcutRecorderTarget*>(responder.get());
                recorder && recorder->isRecordingShortcut()) {
                responder->keyDown(event);
                return true;
            }
        }
    }
    if (window && !dynamic_cast<ImageViewerPanelTarget*>(window.get())) {
        // A panel drawn over its window (an overlay) gets what is aimed at that window while it is up.
        const auto& children = window->childWindows();
        // Searched from the back, so the last matching child wins when several are present.
        const auto panel = std::find_if(children.rbegin(), children.rend(), [](const auto& child) {
            return child->drawsInParentHost() && dynamic_cast<ImageViewerPanelTarget*>(child.get());
        });
        if (panel == children.rend())
            return false;
        // Recurses at most once: the panel is itself an ImageViewerPanelTarget, so the second pass
        // skips this block and reaches the switch.
        return sendEvent(event, *panel);
    }
    if (!window)
        return false;
    switch (event.type) {
    case ui::EventType::magnify:
    case ui::EventType::smartMagnify:
        if (!window->isKeyWindow())
            window->makeKeyWindow();
        window->sendEvent(event);
        return true;
    case ui::EventType::mouseMoved:
        window->mouseMoved(event);
        return true;
    case ui::EventType::keyDown:
        window->keyDown(event);
        return true;
    default:
        return false;
    }
}

void CoreApplication::orderFrontStandardAboutPanel() {
    if (m_aboutHandler)
        m_aboutHandler();
    else
        logLine("CoreApplication: no about screen to show");
}

} // namespace tarvel::app
