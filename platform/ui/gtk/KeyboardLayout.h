#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvel::ui {

// What a key shows on the current keyboard layout, as shortcuts store and display it. A key's name does not depend on
// the input source in use: the layout's groups are read in order without modifiers and the first one whose key is
// ASCII wins, so the J key stays "j" under a Cyrillic layout with a Latin one beside it. The special keys have their
// names ("F5", "Space", "⌫", "←", "⎋" and the rest) whatever the layout. Answers are kept per key until the X
// server announces a new keyboard mapping (other displays are asked every time). Thread: main.
class KeyboardLayout final {
public:
    // The name of the key with this GDK hardware keycode: a special key's name, else the ASCII character as the
    // layout produces it without modifiers ("j", "0" on the keypad); empty when no group gives one, or without a
    // display.
    static const std::string& keyName(unsigned hardwareKeycode);
    // The same for a virtual key code (by position, as events carry them).
    static const std::string& keyNameForKeyCode(std::uint16_t keyCode);
    // The name a keyval has as a special key, or empty.
    static std::string specialKeyName(unsigned keyval);
    // Changes whenever the kept names are dropped, so callers may keep what they derived from them; none while names
    // are not kept (no display yet, or one that announces no mapping changes).
    static std::optional<std::uint64_t> generation();
};

} // namespace tarvel::ui
