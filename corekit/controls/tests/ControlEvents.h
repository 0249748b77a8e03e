#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tarvel::test {

// A mouse event aimed at a point of the view, in window coordinates as the host gives them.
inline ui::Event mouseAt(const ui::View& view, ui::EventType type, ui::Point inView, int clicks = 1) {
    ui::Event event;
    event.type = type;
    event.clickCount = clicks;
    event.locationInWindow = view.convertPointToView(inView, nullptr);
    return event;
}

// Sends it through the view's window, as the host would.
inline void sendMouse(ui::View& view, ui::EventType type, ui::Point inView, int clicks = 1) {
    view.window()->sendEvent(mouseAt(view, type, inView, clicks));
}

} // namespace tarvel::test
