#include "platform/ui/gtk/EventTranslation.h"

#include <gdk/gdk.h>

#include "platform/ui/gtk/KeyTranslation.h"

namespace tarvel::ui {
namespace {

Event pointerEvent(EventType type, const PointerData& pointer) {
    Event event;
    event.type = type;
    event.locationInWindow = {pointer.x, pointer.contentHeight - pointer.y};
    event.modifierFlags = keyModifierFlags(pointer.gdkState, 0);
    event.timestamp = pointer.timeMs / 1000.0;
    return event;
}

std::u32string fromUtf8(const std::string& text) {
    std::u32string out;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p))
        out += char32_t(g_utf8_get_char(p));
    return out;
}

unsigned modifierMask(unsigned keyval) {
    switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
        return GDK_SHIFT_MASK;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
        return GDK_CONTROL_MASK;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
        return GDK_ALT_MASK;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
    case GDK_KEY_Hyper_L:
    case GDK_KEY_Hyper_R:
        return GDK_SUPER_MASK;
    default:
        return 0; // Caps Lock toggles: GDK's next state tells
    }
}

} // namespace

Event buttonEvent(unsigned button, bool pressed, int pressCount, const PointerData& pointer) {
    EventType type;
    switch (button) {
    case GDK_BUTTON_PRIMARY:
        type = pressed ? EventType::leftMouseDown : EventType::leftMouseUp;
        break;
    case GDK_BUTTON_SECONDARY:
        type = pressed ? EventType::rightMouseDown : EventType::rightMouseUp;
        break;
    default:
        type = pressed ? EventType::otherMouseDown : EventType::otherMouseUp;
        break;
    }
    Event event = pointerEvent(type, pointer);
    event.clickCount = pressCount;
    return event;
}

Event motionEvent(const PointerData& pointer) {
    EventType type = EventType::mouseMoved;
    if (pointer.gdkState & GDK_BUTTON1_MASK)
        type = EventType::leftMouseDragged;
    else if (pointer.gdkState & GDK_BUTTON3_MASK)
        type = EventType::rightMouseDragged;
    else if (pointer.gdkState & (GDK_BUTTON2_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK))
        type = EventType::otherMouseDragged;
    return pointerEvent(type, pointer);
}

Event smartMagnifyEvent(const PointerData& pointer) {
    return pointerEvent(EventType::smartMagnify, pointer);
}

Event scrollEvent(const ScrollData& scroll, const PointerData& pointer) {
    Event event = pointerEvent(EventType::scrollWheel, pointer);
    event.scrollingDeltaX = event.deltaX = -scroll.dx;
    event.scrollingDeltaY = event.deltaY = -scroll.dy;
    event.hasPreciseScrollingDeltas = scroll.precise;
    event.phase = scroll.phase;
    event.momentumPhase = scroll.momentumPhase;
    return event;
}

bool isModifierKeyval(unsigned keyval) {
    switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
    case GDK_KEY_Hyper_L:
    case GDK_KEY_Hyper_R:
    case GDK_KEY_Caps_Lock:
    case GDK_KEY_ISO_Level3_Shift:
        return true;
    default:
        return false;
    }
}

Event keyEvent(bool pressed, unsigned keyval, unsigned hardwareKeycode, bool repeat, const PointerData& pointer) {
    const bool modifier = isModifierKeyval(keyval);
    Event event = pointerEvent(modifier  ? EventType::flagsChanged
                               : pressed ? EventType::keyDown
                                         : EventType::keyUp,
                               pointer);
    // GDK gives the state before the event; a changed modifier is reported with its new state.
    unsigned state = pointer.gdkState;
    if (const unsigned mask = modifierMask(keyval))
        state = pressed ? state | mask : state & ~mask;
    event.modifierFlags = keyModifierFlags(state, keyval);
    event.keyCode = virtualKeyCode(hardwareKeycode).value_or(0);
    if (!modifier) {
        event.characters = fromUtf8(keyCharacters(keyval));
        event.charactersIgnoringModifiers = event.characters;
        event.isARepeat = pressed && repeat;
    }
    return event;
}

} // namespace tarvel::ui
