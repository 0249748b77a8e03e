#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "platform/ui/gtk/KeyTranslation.h"

namespace tarvel::ui {
namespace {

TEST(KeyTranslation, HardwareKeycodesGiveTheVirtualCodesByPosition) {
    const struct {
        const char* key;
        unsigned evdev;
        std::uint16_t code;
    } cases[] = {{"Return", 28, 36},  {"keypad Enter", 96, 76},
                 {"Escape", 1, 53},   {"Space", 57, 49},
                 {"Tab", 15, 48},     {"BackSpace", 14, 51},
                 {"Left", 105, 123},  {"Right", 106, 124},
                 {"Down", 108, 125},  {"Up", 103, 126},
                 {"A", 30, 0},        {"J", 36, 38},
                 {"K", 37, 40},       {"1", 2, 18},
                 {"0", 11, 29},       {"F1", 59, 122},
                 {"Delete", 111, 117}};
    for (const auto& c : cases) {
        EXPECT_EQ(virtualKeyCode(c.evdev + 8), std::optional<std::uint16_t>(c.code)) << c.key;
        EXPECT_EQ(hardwareKeycode(c.code), std::optional<unsigned>(c.evdev + 8)) << c.key << " back again";
    }
    EXPECT_EQ(hardwareKeycode(71), std::nullopt) << "the Clear key's code: no key of this keyboard";
    EXPECT_EQ(virtualKeyCode(3), std::nullopt) << "below the evdev offset";
    EXPECT_EQ(virtualKeyCode(8 + 240), std::nullopt) << "a key without a code";
}

TEST(KeyTranslation, KeyvalsGiveTheDesignsCharacters) {
    const struct {
        unsigned keyval;
        const char* characters;
    } cases[] = {{GDK_KEY_Up, "\uF700"},
                 {GDK_KEY_Down, "\uF701"},
                 {GDK_KEY_Left, "\uF702"},
                 {GDK_KEY_Right, "\uF703"},
                 {GDK_KEY_F1, "\uF704"},
                 {GDK_KEY_F12, "\uF70F"},
                 {GDK_KEY_Home, "\uF729"},
                 {GDK_KEY_Page_Down, "\uF72D"},
                 {GDK_KEY_Delete, "\uF728"},
                 {GDK_KEY_Return, "\r"},
                 {GDK_KEY_KP_Enter, "\x03"},
                 {GDK_KEY_BackSpace, "\x7f"},
                 {GDK_KEY_Escape, "\x1b"},
                 {GDK_KEY_Tab, "\t"},
                 {GDK_KEY_ISO_Left_Tab, "\x19"},
                 {GDK_KEY_j, "j"},
                 {GDK_KEY_J, "J"},
                 {GDK_KEY_eacute, "\u00e9"},
                 {GDK_KEY_space, " "},
                 {GDK_KEY_Shift_L, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(keyCharacters(c.keyval), c.characters) << std::hex << c.keyval;
}

TEST(KeyTranslation, ModifiersMapToTheStoredBits) {
    EXPECT_EQ(keyModifierFlags(GDK_CONTROL_MASK, GDK_KEY_r), 0x100000u) << "Ctrl is Command";
    EXPECT_EQ(keyModifierFlags(GDK_ALT_MASK, GDK_KEY_r), 0x80000u) << "Alt is Option";
    EXPECT_EQ(keyModifierFlags(GDK_SUPER_MASK, GDK_KEY_r), 0x40000u) << "Super is Control";
    EXPECT_EQ(keyModifierFlags(GDK_SHIFT_MASK | GDK_LOCK_MASK, GDK_KEY_R), 0x30000u);
    EXPECT_EQ(keyModifierFlags(0, GDK_KEY_Left), 0xA00000u) << "arrows carry the function and numeric-pad bits";
    EXPECT_EQ(keyModifierFlags(0, GDK_KEY_F5), 0x800000u);
}

TEST(KeyTranslation, UnclaimedKeysAskForTheStandardActions) {
    const struct {
        unsigned keyval;
        std::uint64_t flags;
        std::optional<std::string_view> action;
    } cases[] = {{GDK_KEY_Up, 0, "moveUp:"},
                 {GDK_KEY_Left, 0x20000, "moveLeftAndModifySelection:"},
                 {GDK_KEY_Page_Down, 0, "scrollPageDown:"},
                 {GDK_KEY_Home, 0, "scrollToBeginningOfDocument:"},
                 {GDK_KEY_Escape, 0, "cancelOperation:"},
                 {GDK_KEY_Return, 0, "insertNewline:"},
                 {GDK_KEY_BackSpace, 0, "deleteBackward:"},
                 {GDK_KEY_a, 0, "insertText:"},
                 {GDK_KEY_a, 0x20000, "insertText:"},
                 {GDK_KEY_a, 0x100000, std::nullopt},
                 {GDK_KEY_Up, 0x40000, std::nullopt},
                 {GDK_KEY_Shift_L, 0x20000, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(keyBindingAction(c.keyval, c.flags), c.action) << std::hex << c.keyval << " " << c.flags;
}

TEST(KeyTranslation, KeyEquivalentsBecomeAcceleratorLabels) {
    const struct {
        const char* key;
        std::uint64_t mask;
        const char* accel;
    } cases[] = {
        {"j", 0, "j"},
        {"n", 0x100000, "<Control>n"},        // Command is Ctrl
        {"N", 0x100000, "<Shift><Control>n"}, // an uppercase key implies Shift
        {"r", 0x20000, "<Shift>r"},
        {"1", 0x80000, "<Alt>1"},   // Option is Alt
        {"k", 0x40000, "<Super>k"}, // Control is Super
        {"space", 0, "space"},
        {"f5", 0, "F5"},
        {"\u2190", 0, "Left"}, // the shortcut table's arrow name
        {"\u238B", 0, "Escape"},
        {"?\u20DD", 0, "Help"},
        {"\uF701", 0, "Down"}, // a function-key character
        {"\uF70F", 0, "F12"},
        {"", 0x100000, ""},
        {"ab", 0, ""},   // neither a key name nor one character
        {"\xff", 0, ""}, // not UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(acceleratorForKeyEquivalent(c.key, c.mask), c.accel) << c.key;
}

} // namespace
} // namespace tarvel::ui
