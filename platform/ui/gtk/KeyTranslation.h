#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::ui {

// GTK's key events in the terms the toolkit's events use: the design's virtual key codes (by physical position, so a
// shortcut on J stays on that key under any layout), its characters with the private-use function-key characters
// (U+F700 up arrow and the rest of that range), and its modifier bits. Pure functions. Thread: any.

// The virtual key code of a GDK hardware keycode (the evdev code + 8, under X11 and Wayland alike); none for keys
// the toolkit has no code for.
std::optional<std::uint16_t> virtualKeyCode(unsigned hardwareKeycode);
// The other way: the GDK hardware keycode of the key at that position; none for codes no key here has.
std::optional<unsigned> hardwareKeycode(std::uint16_t virtualKeyCode);

// The characters a key event carries for a GDK keyval: the function-key character for arrows, F-keys and the
// navigation keys; "\r" for Return, "\x03" for keypad Enter, "\t" Tab, "\x19" Shift-Tab, "\x7f" BackSpace, "\x1b"
// Escape; otherwise the keyval's character, or empty for a bare modifier.
std::string keyCharacters(unsigned keyval);

// GDK modifier state to the stored bits: Ctrl is Command, Alt is Option, Super is Control; arrows and the navigation
// and F-keys add the function bit, arrows also the numeric-pad bit, as the design's platform reports them.
std::uint64_t keyModifierFlags(unsigned gdkState, unsigned keyval);

// The standard action a key asks for when nothing claims it ("moveUp:", "cancelOperation:", "insertNewline:",
// "deleteBackward:", "insertText:" for printable text), or none; Command and Control chords have none.
std::optional<std::string_view> keyBindingAction(unsigned keyval, std::uint64_t modifierFlags);

// A menu item's key equivalent and modifier mask as a GTK accelerator string ("<Control><Shift>n"), for the label a
// menu shows beside the item: a character (an uppercase letter implies Shift), a function-key character, or one of
// the shortcut table's key names ("space", "f5", "←", "⎋" and the rest); empty when it names no key.
std::string acceleratorForKeyEquivalent(std::string_view keyEquivalent, std::uint64_t modifierMask);

} // namespace tarvel::ui
