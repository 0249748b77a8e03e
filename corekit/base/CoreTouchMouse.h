#pragma once

#include <utility>

#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"

namespace tarvel::ui {
class View;
}

namespace tarvel::corekit {

// A touch that stands for one mouse event, so that control tracking handles clicks and touches alike. Made only
// from an event. Thread: main.
class CoreTouchMouse final {
public:
    explicit CoreTouchMouse(ui::Event event) : m_event(std::move(event)) {}

    const ui::Event& event() const { return m_event; }
    // The event's window location, converted into the view when one is given.
    ui::Point locationInView(const ui::View* view) const;

private:
    ui::Event m_event;
};

} // namespace tarvel::corekit
