#include "platform/ui/gtk/SystemAppearance.h"

#include <string>

#include <gtk/gtk.h>

#include "platform/foundation/NotificationCenter.h"

namespace tarvel::ui {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// The portal's Read wraps the value in one variant more than the signal does; older portals add yet another.
std::optional<unsigned> schemeOf(GVariant* value) {
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    std::optional<unsigned> scheme;
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32))
        scheme = g_variant_get_uint32(inner);
    g_variant_unref(inner);
    return scheme;
}

} // namespace

struct SystemAppearance::Signals {
    static void onRead(GObject* bus, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
        if (!reply) {
            // Cancelled means the object is gone; any other failure (no portal) leaves GTK's setting in charge.
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            g_error_free(error);
            if (!cancelled)
                static_cast<SystemAppearance*>(self)->m_ready = true;
            return;
        }
        static_cast<SystemAppearance*>(self)->m_ready = true;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (auto scheme = schemeOf(value))
            static_cast<SystemAppearance*>(self)->setPortalScheme(*scheme);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    static void onSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                 GVariant* parameters, gpointer self) {
        const char* space = nullptr;
        const char* key = nullptr;
        GVariant* value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
        if (std::string_view(space) == kNamespace && std::string_view(key) == kKey)
            if (auto scheme = schemeOf(value))
                static_cast<SystemAppearance*>(self)->setPortalScheme(*scheme);
        g_variant_unref(value);
    }
    static void onGtkChanged(GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<SystemAppearance*>(data);
        // Our own write's notice, which GTK may hand over only after the handler that made it has returned.
        if (self->m_ownWrite && self->gtkSetting() == *self->m_ownWrite) {
            self->m_ownWrite.reset();
            return;
        }
        const Appearance before = self->current();
        self->m_gtkDark = self->gtkSetting();
        // The program's widgets keep the program's appearance.
        if (self->m_toolkitDark && *self->m_toolkitDark != self->m_gtkDark)
            self->writeGtk(*self->m_toolkitDark);
        self->changed(before);
    }
};

SystemAppearance::SystemAppearance(GDBusConnection* bus) {
    if (gtk_is_initialized())
        m_gtkSettings = gtk_settings_get_default();
    m_gtkDark = gtkSetting();
    if (m_gtkSettings)
        m_gtkHandler = g_signal_connect(m_gtkSettings, "notify::gtk-application-prefer-dark-theme",
                                        G_CALLBACK(Signals::onGtkChanged), this);
    if (!bus) {
        m_ready = true;
        return;
    }
    m_bus = G_DBUS_CONNECTION(g_object_ref(bus));
    m_cancellable = g_cancellable_new();
    m_subscription =
        g_dbus_connection_signal_subscribe(m_bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath,
                                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE, Signals::onSettingChanged, this, nullptr);
    g_dbus_connection_call(m_bus, kPortalName, kPortalPath, kSettingsInterface, "Read",
                           g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, m_cancellable, Signals::onRead, this);
}

SystemAppearance::~SystemAppearance() {
    if (m_gtkHandler)
        g_signal_handler_disconnect(m_gtkSettings, m_gtkHandler);
    if (m_bus) {
        g_cancellable_cancel(m_cancellable);
        g_object_unref(m_cancellable);
        g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
        g_object_unref(m_bus);
    }
}

SystemAppearance& SystemAppearance::shared() {
    static auto* appearance = [] {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        auto* made = new SystemAppearance(bus); // never destroyed: observers may ask until exit
        if (bus)
            g_object_unref(bus);
        return made;
    }();
    return *appearance;
}

Appearance SystemAppearance::current() const {
    if (m_override)
        return *m_override;
    if (m_portal)
        return *m_portal;
    return fromGtk();
}

void SystemAppearance::setOverride(std::optional<Appearance> appearance) {
    const Appearance before = current();
    m_override = appearance;
    changed(before);
}

void SystemAppearance::setPortalScheme(unsigned scheme) {
    const Appearance before = current();
    if (scheme == 1)
        m_portal = Appearance::dark;
    else if (scheme == 2)
        m_portal = Appearance::light;
    else
        m_portal.reset(); // no preference: GTK's theme setting speaks
    changed(before);
}

void SystemAppearance::changed(Appearance before) {
    if (current() != before)
        platform::NotificationCenter::defaultCenter().post(std::string(kSystemAppearanceDidChange));
}

void SystemAppearance::setToolkitPrefersDark(bool dark) {
    m_toolkitDark = dark;
    writeGtk(dark);
}

bool SystemAppearance::gtkSetting() const {
    gboolean dark = FALSE;
    if (m_gtkSettings)
        g_object_get(m_gtkSettings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

void SystemAppearance::writeGtk(bool dark) {
    if (!m_gtkSettings || gtkSetting() == dark)
        return;
    m_ownWrite = dark;
    g_object_set(m_gtkSettings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

} // namespace tarvel::ui
