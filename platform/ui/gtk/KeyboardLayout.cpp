#include "platform/ui/gtk/KeyboardLayout.h"

#include <array>
#include <optional>

#include <gtk/gtk.h>

#include "platform/ui/MainThread.h"
#include "platform/ui/gtk/KeyTranslation.h"
// Last: Xlib's macros (None, Status) would reach the headers after them.
#include <X11/XKBlib.h>
#include <gdk/x11/gdkx.h>

namespace tarvel::ui {
namespace {

// Keys the table knows by keyval rather than by what they type.
struct Special {
    unsigned keyval;
    const char* name;
};
constexpr std::array<Special, 18> kSpecials = {{
    {GDK_KEY_space, "Space"},
    {GDK_KEY_BackSpace, "\u232B"},
    {GDK_KEY_Delete, "\u2326"},
    {GDK_KEY_Clear, "\u2327"},
    {GDK_KEY_Left, "\u2190"},
    {GDK_KEY_Right, "\u2192"},
    {GDK_KEY_Up, "\u2191"},
    {GDK_KEY_Down, "\u2193"},
    {GDK_KEY_Home, "\u2196"},
    {GDK_KEY_End, "\u2198"},
    {GDK_KEY_Page_Up, "\u21DE"},
    {GDK_KEY_Page_Down, "\u21DF"},
    {GDK_KEY_Escape, "\u238B"},
    {GDK_KEY_Tab, "\u21E5"},
    {GDK_KEY_ISO_Left_Tab, "\u21E5"},
    {GDK_KEY_Return, "\u21A9"},
    {GDK_KEY_KP_Enter, "\u2305"},
    {GDK_KEY_Help, "?\u20DD"},
}};

bool isPrintableAscii(unsigned keyval) {
    const gunichar c = gdk_keyval_to_unicode(keyval);
    return c > 0x20 && c < 0x7F;
}

// A keypad key types its digit with Num Lock; without it the layout's first level is a movement (KP_End for 1).
std::optional<unsigned> keypadDigit(GdkDisplay* display, unsigned keycode, int group) {
    GdkKeymapKey* keys = nullptr;
    unsigned* keyvals = nullptr;
    int count = 0;
    if (!gdk_display_map_keycode(display, keycode, &keys, &keyvals, &count))
        return std::nullopt;
    std::optional<unsigned> digit;
    for (int i = 0; i < count && !digit; ++i)
        if (keys[i].group == group && keyvals[i] >= GDK_KEY_KP_0 && keyvals[i] <= GDK_KEY_KP_9)
            digit = keyvals[i];
    g_free(keys);
    g_free(keyvals);
    return digit;
}

std::string translate(unsigned keycode) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return {};
    for (int group = 0; group < 4; ++group) {
        unsigned keyval = 0;
        int effectiveGroup = 0, level = 0;
        GdkModifierType consumed{};
        if (!gdk_display_translate_key(display, keycode, GdkModifierType(0), group, &keyval, &effectiveGroup, &level,
                                       &consumed))
            return {};
        if (effectiveGroup != group) // past the layout's last group: GDK wraps around
            break;
        if (keyval >= GDK_KEY_KP_Space && keyval <= GDK_KEY_KP_9)
            if (auto digit = keypadDigit(display, keycode, group))
                keyval = *digit;
        if (auto special = KeyboardLayout::specialKeyName(keyval); !special.empty())
            return special;
        if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F35)
            return {};
        if (isPrintableAscii(keyval)) {
            char text[8] = {};
            g_unichar_to_utf8(gdk_keyval_to_unicode(keyval), text);
            return text;
        }
    }
    return {};
}

// The kept answers, all dropped when the X server announces a new mapping (setxkbmap, a layout switch in the desktop).
struct Cache {
    std::array<std::optional<std::string>, 256> names;
    bool watching = false; // only then are the names kept
    int xkbEventBase = -1;
    std::uint64_t generation = 1;

    void clear() {
        names.fill(std::nullopt);
        ++generation;
    }
    void watch(GdkDisplay* display) {
        if (watching || !display || !GDK_IS_X11_DISPLAY(display))
            return;
        int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!XkbQueryExtension(gdk_x11_display_get_xdisplay(display), &opcode, &xkbEventBase, &error, &major, &minor))
            return;
        g_signal_connect(display, "xevent", G_CALLBACK(+[](GdkDisplay*, XEvent* event, gpointer data) -> gboolean {
                             auto& cache = *static_cast<Cache*>(data);
                             if (event->type == MappingNotify || event->type == cache.xkbEventBase)
                                 cache.clear();
                             return false;
                         }),
                         this);
        watching = true;
    }
};

Cache& cache() {
    static Cache* shared = new Cache; // main; lives as long as the display it watches
    return *shared;
}

} // namespace

std::string KeyboardLayout::specialKeyName(unsigned keyval) {
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F20) {
        std::string name = "F"; // appended, not "F" + …: GCC 12 warns falsely of an overlap at -O3
        name += std::to_string(keyval - GDK_KEY_F1 + 1);
        return name;
    }
    for (const auto& special : kSpecials)
        if (special.keyval == keyval)
            return special.name;
    return {};
}

const std::string& KeyboardLayout::keyName(unsigned hardwareKeycode) {
    TARVEL_UI_ASSERT_MAIN();
    static std::string uncached; // main
    auto& kept = cache();
    if (!kept.watching)
        kept.watch(gdk_display_get_default());
    if (!kept.watching || hardwareKeycode >= kept.names.size()) {
        uncached = translate(hardwareKeycode);
        return uncached;
    }
    auto& name = kept.names[hardwareKeycode];
    if (!name)
        name = translate(hardwareKeycode);
    return *name;
}

std::optional<std::uint64_t> KeyboardLayout::generation() {
    TARVEL_UI_ASSERT_MAIN();
    auto& kept = cache();
    if (kept.watching) [[likely]] // asked at every key press
        return kept.generation;
    kept.watch(gdk_display_get_default());
    return kept.watching ? std::optional<std::uint64_t>(kept.generation) : std::nullopt;
}

const std::string& KeyboardLayout::keyNameForKeyCode(std::uint16_t keyCode) {
    static const std::string none;
    const auto keycode = hardwareKeycode(keyCode);
    return keycode ? keyName(*keycode) : none;
}

} // namespace tarvel::ui
