#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Geometry.h"

namespace tarvel::ui {

// The platform's event types with their raw values (an event mask has bit 1 << raw of each type).
enum class EventType : unsigned {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    mouseEntered = 8,
    mouseExited = 9,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    magnify = 30,
    swipe = 31,
    smartMagnify = 32,
};

inline constexpr std::uint64_t eventMask(EventType type) {
    return std::uint64_t{1} << static_cast<unsigned>(type);
}

// Modifier bits as the platform numbers them.
namespace modifierFlags {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t numericPad = 0x200000;
inline constexpr std::uint64_t help = 0x400000;
inline constexpr std::uint64_t function = 0x800000;
inline constexpr std::uint64_t deviceIndependentMask = 0xffff0000;
} // namespace modifierFlags

// Gesture phases of precise scrolling, magnification and swipes (bits: a phase set is their union).
enum class EventPhase : unsigned {
    none = 0,
    began = 1,
    stationary = 2,
    changed = 4,
    ended = 8,
    cancelled = 16,
    mayBegin = 32
};

// The function-key characters keys carry in `characters` (the private-use range U+F700 to U+F747).
namespace functionKey {
inline constexpr char32_t upArrow = 0xF700;
inline constexpr char32_t downArrow = 0xF701;
inline constexpr char32_t leftArrow = 0xF702;
inline constexpr char32_t rightArrow = 0xF703;
inline constexpr char32_t f1 = 0xF704; // F1 to F35 follow in order, up to 0xF726
inline constexpr char32_t insert = 0xF727;
inline constexpr char32_t deleteForward = 0xF728;
inline constexpr char32_t home = 0xF729;
inline constexpr char32_t begin = 0xF72A;
inline constexpr char32_t end = 0xF72B;
inline constexpr char32_t pageUp = 0xF72C;
inline constexpr char32_t pageDown = 0xF72D;
inline constexpr char32_t printScreen = 0xF72E;
inline constexpr char32_t scrollLock = 0xF72F;
inline constexpr char32_t pause = 0xF730;
inline constexpr char32_t sysReq = 0xF731;
inline constexpr char32_t breakKey = 0xF732;
inline constexpr char32_t reset = 0xF733;
inline constexpr char32_t stop = 0xF734;
inline constexpr char32_t menu = 0xF735;
inline constexpr char32_t user = 0xF736;
inline constexpr char32_t system = 0xF737;
inline constexpr char32_t print = 0xF738;
inline constexpr char32_t clearLine = 0xF739;
inline constexpr char32_t clearDisplay = 0xF73A;
inline constexpr char32_t insertLine = 0xF73B;
inline constexpr char32_t deleteLine = 0xF73C;
inline constexpr char32_t insertChar = 0xF73D;
inline constexpr char32_t deleteChar = 0xF73E;
inline constexpr char32_t prev = 0xF73F;
inline constexpr char32_t next = 0xF740;
inline constexpr char32_t select = 0xF741;
inline constexpr char32_t execute = 0xF742;
inline constexpr char32_t undo = 0xF743;
inline constexpr char32_t redo = 0xF744;
inline constexpr char32_t find = 0xF745;
inline constexpr char32_t help = 0xF746;
inline constexpr char32_t modeSwitch = 0xF747;
} // namespace functionKey

// The platform's virtual key codes of the keys the toolkit names.
namespace keyCode {
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t deleteKey = 51;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t leftArrow = 123;
inline constexpr std::uint16_t rightArrow = 124;
inline constexpr std::uint16_t downArrow = 125;
inline constexpr std::uint16_t upArrow = 126;
} // namespace keyCode

// One input event, as the host translates it. The location is in window coordinates: y up, origin at the bottom
// left of the content. Fields that do not apply to the type stay at their defaults.
struct Event {
    EventType type = EventType::mouseMoved;
    Point locationInWindow;
    std::uint64_t modifierFlags = 0;
    double timestamp = 0; // seconds, as the host's clock gives them

    // Keys.
    std::uint16_t keyCode = 0;
    std::u32string characters;
    std::u32string charactersIgnoringModifiers;
    bool isARepeat = false;

    // Mouse.
    int clickCount = 0;

    // Scrolling, swipes and magnification.
    double deltaX = 0;
    double deltaY = 0;
    double deltaZ = 0;
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    EventPhase phase = EventPhase::none;
    EventPhase momentumPhase = EventPhase::none;
    double magnification = 0;

    bool hasModifiers(std::uint64_t flags) const { return (modifierFlags & flags) == flags; }
};

} // namespace tarvel::ui
