#pragma once

#include <optional>
#include <string_view>

typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GtkSettings GtkSettings;

namespace tarvel::ui {

enum class Appearance { light, dark };

// Posted on platform::NotificationCenter's default centre, on main, when current() changes; no object.
inline constexpr std::string_view kSystemAppearanceDidChange = "SystemAppearance.DidChange";

// Light or dark, as the desktop asks: the Settings portal's "color-scheme" (1 prefers dark, 2 light, 0 no preference)
// and its changes, else GTK's gtk-application-prefer-dark-theme as the desktop set it; an override (the user's
// setting) wins over both. Thread: main.
class SystemAppearance final {
public:
    // Asks the portal on the given bus; none (or no portal answering) leaves GTK's setting to decide.
    explicit SystemAppearance(GDBusConnection* bus);
    ~SystemAppearance();
    SystemAppearance(const SystemAppearance&) = delete;
    SystemAppearance& operator=(const SystemAppearance&) = delete;

    // The process's one, on the session bus; made on first use.
    static SystemAppearance& shared();

    Appearance current() const;
    void setOverride(std::optional<Appearance> appearance);
    std::optional<Appearance> override() const { return m_override; }
    // GTK's own widgets (the menu bar, menus, popovers) drawn dark or light, as the program's window is, through the
    // same GTK setting; what the desktop set there stays what current() reads.
    void setToolkitPrefersDark(bool dark);
    // Whether the portal has answered with a preference of light or dark.
    bool portalDecides() const { return m_portal.has_value(); }
    // Whether the first question to the portal has been answered or has failed (at once without a bus).
    bool isReady() const { return m_ready; }

private:
    struct Signals; // the GDBus and GObject callbacks, in the .cpp

    void setPortalScheme(unsigned scheme);
    void changed(Appearance before);
    Appearance fromGtk() const { return m_gtkDark ? Appearance::dark : Appearance::light; }
    bool gtkSetting() const;
    void writeGtk(bool dark);

    GDBusConnection* m_bus = nullptr; // one reference
    GCancellable* m_cancellable = nullptr;
    unsigned m_subscription = 0;
    unsigned long m_gtkHandler = 0;
    GtkSettings* m_gtkSettings = nullptr; // not owned: GTK keeps the display's settings
    std::optional<Appearance> m_portal;
    std::optional<Appearance> m_override;
    bool m_ready = false;
    bool m_gtkDark = false;            // the GTK setting as the desktop has it
    std::optional<bool> m_toolkitDark; // what the program asked for GTK's widgets
    std::optional<bool> m_ownWrite;    // a write of ours whose notice is still to come
};

} // namespace tarvel::ui
