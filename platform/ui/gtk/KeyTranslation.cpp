/*
 * Translates between GDK's key data and the toolkit's: key positions through one table, keyvals to
 * characters and action names, and modifier state to stored bits. An incoming event goes from GDK
 * outwards, and its translated flags are what the action lookup expects. Menu shortcuts go the
 * other way, from stored characters and bits back to a keyval and GDK mask that GTK formats as
 * text. Both directions share the same constants, so a changed value or mapping has to be carried
 * through on each side.
 */
#include "platform/ui/gtk/KeyTranslation.h"

#include <array>
#include <utility>

#include <gtk/gtk.h>

namespace tarvel::ui {

namespace {

// Written by keyModifierFlags and read by keyBindingAction and acceleratorForKeyEquivalent; the
// values must stay distinct single bits, since they are combined with or.
constexpr std::uint64_t kCapsLock = 0x10000;
constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kControl = 0x40000;
constexpr std::uint64_t kOption = 0x80000;
constexpr std::uint64_t kCommand = 0x100000;
constexpr std::uint64_t kNumericPad = 0x200000;
constexpr std::uint64_t kHelp = 0x400000;
constexpr std::uint64_t kFunction = 0x800000;

// evdev code -> virtual key code, for the keys of an ANSI keyboard.
constexpr std::array<std::pair<unsigned, std::uint16_t>, 96> kKeyCodes = {{
    {1, 53},    {2, 18},    {3, 19},    {4, 20},    {5, 21},    {6, 23},    {7, 22},    {8, 26},    {9, 28},
    {10, 25},   {11, 29},   {12, 27},   {13, 24},   {14, 51},   {15, 48},   {16, 12},   {17, 13},   {18, 14},
    {19, 15},   {20, 17},   {21, 16},   {22, 32},   {23, 34},   {24, 31},   {25, 35},   {26, 33},   {27, 30},
    {28, 36},   {29, 59},   {30, 0},    {31, 1},    {32, 2},    {33, 3},    {34, 5},    {35, 4},    {36, 38},
    {37, 40},   {38, 37},   {39, 41},   {40, 39},   {41, 50},   {42, 56},   {43, 42},   {44, 6},    {45, 7},
    {46, 8},    {47, 9},    {48, 11},   {49, 45},   {50, 46},   {51, 43},   {52, 47},   {53, 44},   {54, 60},
    {55, 67},   {56, 58},   {57, 49},   {58, 57},   {59, 122},  {60, 120},  {61, 99},   {62, 118},  {63, 96},
    {64, 97},   {65, 98},   {66, 100},  {67, 101},  {68, 109},  {71, 89},   {72, 91},   {73, 92},   {74, 78},
    {75, 86},   {76, 87},   {77, 88},   {78, 69},   {79, 83},   {80, 84},   {81, 85},   {82, 82},   {83, 65},
    {87, 103},  {88, 111},  {96, 76},   {97, 62},   {98, 75},   {100, 61},  {102, 115}, {103, 126}, {104, 116},
    {105, 123}, {106, 124}, {107, 119}, {108, 125}, {109, 121}, {111, 117},
}};

// isArrow tests the arrows as one range, so these four have to stay consecutive.
constexpr std::uint32_t kUpArrow = 0xF700, kDownArrow = 0xF701, kLeftArrow = 0xF702, kRightArrow = 0xF703;
constexpr std::uint32_t kF1 = 0xF704, kInsert = 0xF727, kForwardDelete = 0xF728, kHome = 0xF729, kEnd = 0xF72B,
                        kPageUp = 0xF72C, kPageDown = 0xF72D, kHelpKey = 0xF746;

// Keypad and main keys fold into one character. The answer also decides the function bit in
// keyModifierFlags, so a key added here changes its flags as well as its text.
std::optional<std::uint32_t> functionCharacter(unsigned keyval) {
    switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return kUpArrow;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return kDownArrow;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        return kLeftArrow;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        return kRightArrow;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert:
        return kInsert;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
        return kForwardDelete;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
        return kHome;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
        return kEnd;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
        return kPageUp;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
        return kPageDown;
    case GDK_KEY_Help:
        return kHelpKey;
    default:
        break;
    }
    // F1 to F35 fill the values from 0xF704 to 0xF726, ending just below kInsert; F5, for example,
    // becomes 0xF708.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F35)
        return kF1 + (keyval - GDK_KEY_F1);
    return std::nullopt;
}

bool isArrow(unsigned keyval) {
    auto c = functionCharacter(keyval);
    return c && *c >= kUpArrow && *c <= kRightArrow;
}

// g_unichar_to_utf8 writes no terminator, so the string is built from the returned length: U+F700
// gives the three bytes EF 9C 80.
std::string utf8(std::uint32_t c) {
    char buffer[8] = {};
    const int length = g_unichar_to_utf8(gunichar(c), buffer);
    return std::string(buffer, std::size_t(length));
}

} // namespace

std::optional<std::uint16_t> virtualKeyCode(unsigned hardwareKeycode) {
    // Below 8 the unsigned subtraction would wrap round to a huge code.
    if (hardwareKeycode < 8)
        return std::nullopt;
    const unsigned evdev = hardwareKeycode - 8;
    // The table is matched by value, not by index, because its evdev codes have gaps. Keycode 44
    // is evdev 36 and yields 38.
    for (auto [code, virtualCode] : kKeyCodes)
        if (code == evdev)
            return virtualCode;
    return std::nullopt;
}

std::optional<unsigned> hardwareKeycode(std::uint16_t virtualKeyCode) {
    // Shortcut matching asks for every key press, so the table is turned round once.
    static const auto byVirtualCode = [] {
        // Zero can mark an empty slot because a stored keycode is the evdev code plus 8, so at
        // least 9. Virtual code 0 is a real key, found under keycode 38. A table entry with a
        // virtual code of 128 or more would write past this array, and of two entries with the
        // same virtual code the later would win.
        std::array<unsigned, 128> codes{}; // 0: no key
        for (auto [code, virtualCode] : kKeyCodes)
            codes[virtualCode] = code + 8;
        return codes;
    }();
    if (virtualKeyCode >= byVirtualCode.size() || byVirtualCode[virtualKeyCode] == 0)
        return std::nullopt;
    return byVirtualCode[virtualKeyCode];
}

// Keys with fixed control characters are settled first, then the function-key characters, and only
// then GDK's own conversion; a keyval without a character gives an empty string.
std::string keyCharacters(unsigned keyval) {
    switch (keyval) {
    case GDK_KEY_Return:
        return "\r";
    case GDK_KEY_KP_Enter:
        return "\x03";
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
        return "\t";
    case GDK_KEY_ISO_Left_Tab:
        return "\x19";
    case GDK_KEY_BackSpace:
        return "\x7f";
    case GDK_KEY_Escape:
        return "\x1b";
    default:
        break;
    }
    if (auto c = functionCharacter(keyval))
        return utf8(*c);
    const std::uint32_t c = gdk_keyval_to_unicode(keyval);
    return c ? utf8(c) : std::string();
}

// The bits come from two sources: held modifiers from the state, key kind from the keyval. Ctrl
// with the up arrow gives 0x100000 + 0x800000 + 0x200000 = 0xB00000.
std::uint64_t keyModifierFlags(unsigned gdkState, unsigned keyval) {
    std::uint64_t flags = 0;
    if (gdkState & GDK_SHIFT_MASK)
        flags |= kShift;
    if (gdkState & GDK_LOCK_MASK)
        flags |= kCapsLock;
    if (gdkState & GDK_CONTROL_MASK)
        flags |= kCommand;
    if (gdkState & GDK_ALT_MASK)
        flags |= kOption;
    if (gdkState & GDK_SUPER_MASK)
        flags |= kControl;
    if (functionCharacter(keyval))
        flags |= kFunction;
    if (isArrow(keyval))
        flags |= kNumericPad;
    if (keyval == GDK_KEY_Help)
        flags |= kHelp;
    return flags;
}

std::optional<std::string_view> keyBindingAction(unsigned keyval, std::uint64_t modifierFlags) {
    // These are stored bits, so Ctrl and Super chords stop here, while Alt passes and leaves the
    // action unchanged.
    if (modifierFlags & (kCommand | kControl))
        return std::nullopt;
    // Shift selects another action only for the arrows; Shift with Page Up still scrolls.
    const bool shift = modifierFlags & kShift;
    switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return shift ? "moveUpAndModifySelection:" : "moveUp:";
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return shift ? "moveDownAndModifySelection:" : "moveDown:";
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        return shift ? "moveLeftAndModifySelection:" : "moveLeft:";
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        return shift ? "moveRightAndModifySelection:" : "moveRight:";
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
        return "scrollPageUp:";
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
        return "scrollPageDown:";
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
        return "scrollToBeginningOfDocument:";
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
        return "scrollToEndOfDocument:";
    case GDK_KEY_Escape:
        return "cancelOperation:";
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        return "insertNewline:";
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
        return "insertTab:";
    case GDK_KEY_ISO_Left_Tab:
        return "insertBacktab:";
    case GDK_KEY_BackSpace:
        return "deleteBackward:";
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
        return "deleteForward:";
    default:
        break;
    }
    // F-keys and bare modifiers have no Unicode character, so they end up without an action.
    const std::uint32_t c = gdk_keyval_to_unicode(keyval);
    if (c && g_unichar_isprint(gunichar(c)))
        return "insertText:";
    return std::nullopt;
}

namespace {

// The shortcut table's key names, lowercased as menu items carry them.
unsigned namedKeyval(std::string_view name) {
    static const std::pair<std::string_view, unsigned> kNames[] = {
        {"space", GDK_KEY_space},     {"\u232B", GDK_KEY_BackSpace}, {"\u2326", GDK_KEY_Delete},
        {"\u2327", GDK_KEY_Clear},    {"\u2190", GDK_KEY_Left},      {"\u2192", GDK_KEY_Right},
        {"\u2191", GDK_KEY_Up},       {"\u2193", GDK_KEY_Down},      {"\u2196", GDK_KEY_Home},
        {"\u2198", GDK_KEY_End},      {"\u21DE", GDK_KEY_Page_Up},   {"\u21DF", GDK_KEY_Page_Down},
        {"\u238B", GDK_KEY_Escape},   {"\u21E5", GDK_KEY_Tab},       {"\u21A9", GDK_KEY_Return},
        {"\u2305", GDK_KEY_KP_Enter}, {"?\u20DD", GDK_KEY_Help},
    };
    // Names are compared whole, and before any single character is looked at, because some have
    // several characters, such as "space" and the Help key's two code points.
    for (const auto& [text, keyval] : kNames)
        if (text == name)
            return keyval;
    // A lone "f" is too short to be a function key and stays a letter for the caller. "f12" gives
    // n = 12 and so F12; "f0" and "f36" fall out of range and return 0, the value for no match.
    if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'f' || name[0] == 'F')) {
        unsigned n = 0;
        for (const char c : name.substr(1)) {
            if (c < '0' || c > '9')
                return 0;
            n = n * 10 + unsigned(c - '0');
        }
        if (n >= 1 && n <= 35)
            return GDK_KEY_F1 + n - 1;
    }
    return 0;
}

// Goes back from a private-use character to the main key, never the keypad one, since
// functionCharacter has already folded the two together. 0xF708 lies 4 above kF1 and gives F5.
unsigned functionCharacterKeyval(std::uint32_t c) {
    switch (c) {
    case kUpArrow:
        return GDK_KEY_Up;
    case kDownArrow:
        return GDK_KEY_Down;
    case kLeftArrow:
        return GDK_KEY_Left;
    case kRightArrow:
        return GDK_KEY_Right;
    case kInsert:
        return GDK_KEY_Insert;
    case kForwardDelete:
        return GDK_KEY_Delete;
    case kHome:
        return GDK_KEY_Home;
    case kEnd:
        return GDK_KEY_End;
    case kPageUp:
        return GDK_KEY_Page_Up;
    case kPageDown:
        return GDK_KEY_Page_Down;
    default:
        return c >= kF1 && c < kF1 + 35 ? GDK_KEY_F1 + (c - kF1) : 0;
    }
}

} // namespace

// A key name is tried first, then a single character; the modifiers are added at the end, so they
// apply to either kind.
std::string acceleratorForKeyEquivalent(std::string_view keyEquivalent, std::uint64_t modifierMask) {
    if (keyEquivalent.empty())
        return {};
    unsigned mods = 0;
    unsigned keyval = namedKeyval(keyEquivalent);
    if (!keyval) {
        const char* end = nullptr;
        // The view need not end in a terminator, so its length is passed along. Validation has to
        // come first, because the two UTF-8 calls below trust their input to be well formed.
        if (!g_utf8_validate(keyEquivalent.data(), gssize(keyEquivalent.size()), &end))
            return {};
        const gunichar c = g_utf8_get_char(keyEquivalent.data());
        if (g_utf8_next_char(keyEquivalent.data()) != keyEquivalent.data() + keyEquivalent.size())
            return {}; // more than one character and no key name
        switch (c) {
        case '\r':
            keyval = GDK_KEY_Return;
            break;
        case 0x03:
            keyval = GDK_KEY_KP_Enter;
            break;
        case '\t':
            keyval = GDK_KEY_Tab;
            break;
        case 0x1b:
            keyval = GDK_KEY_Escape;
            break;
        // Both characters name the same key, though keyCharacters produces only 0x7f for it.
        case 0x7f:
        case '\b':
            keyval = GDK_KEY_BackSpace;
            break;
        default:
            keyval = functionCharacterKeyval(c);
            if (!keyval) {
                // The capital is split into Shift and its lowercase key: "N" with the Command bit
                // becomes the n key with Shift and Control. An explicit Shift bit in the mask then
                // changes nothing more.
                if (g_unichar_isupper(c))
                    mods |= GDK_SHIFT_MASK;
                keyval = gdk_unicode_to_keyval(g_unichar_tolower(c));
            }
        }
    }
    // Reverses the mapping of keyModifierFlags. The caps lock, keypad, help and function bits are
    // not carried over, so an arrow's mask gives the same accelerator with or without them.
    if (modifierMask & kShift)
        mods |= GDK_SHIFT_MASK;
    if (modifierMask & kCommand)
        mods |= GDK_CONTROL_MASK;
    if (modifierMask & kOption)
        mods |= GDK_ALT_MASK;
    if (modifierMask & kControl)
        mods |= GDK_SUPER_MASK;
    // GTK allocates the name, so it is copied into the string and then freed here.
    char* name = gtk_accelerator_name(keyval, GdkModifierType(mods));
    std::string accel = name ? name : "";
    g_free(name);
    return accel;
}

} // namespace tarvel::ui
