#pragma once

#include <cstdint>
#include <optional>

#include "platform/ui/Event.h"

namespace tarvel::ui {

// GTK's input data in the toolkit's terms, as the host's controllers report it: positions in the host widget
// (y down from the top) become window coordinates (y up from the bottom of the content) once, here. Pure
// functions. Thread: any.

struct PointerData {
    double x = 0, y = 0;      // in the host widget
    double contentHeight = 0; // the window's content height, in points
    unsigned gdkState = 0;    // GdkModifierType, buttons included
    std::uint32_t timeMs = 0; // the event's time
};

// Button 1 is the left button (a Control-click stays a left click with the control bit), 3 the right, any
// other an other-button event; the press count is the click count.
Event buttonEvent(unsigned button, bool pressed, int pressCount, const PointerData& pointer);
// A move: dragged while a button is held (left before right before other), else moved.
Event motionEvent(const PointerData& pointer);
// A two-finger double tap, at the point between the fingers.
Event smartMagnifyEvent(const PointerData& pointer);

struct ScrollData {
    double dx = 0, dy = 0; // GTK's deltas: positive moves towards the end of the content
    bool precise = false;  // surface units (a touchpad), not wheel steps
    EventPhase phase = EventPhase::none;
    EventPhase momentumPhase = EventPhase::none;
};
// The sign is turned so that positive deltas move content down (towards its start), as the design reads them;
// precise deltas are points, wheel deltas lines.
Event scrollEvent(const ScrollData& scroll, const PointerData& pointer);

// A key press or release: the virtual key code by position, the characters of the keyval, the modifier bits; a
// press of a key already held is a repeat. Bare modifier keys give flagsChanged.
Event keyEvent(bool pressed, unsigned keyval, unsigned hardwareKeycode, bool repeat, const PointerData& pointer);
bool isModifierKeyval(unsigned keyval);

} // namespace tarvel::ui
