/*
 * Collects the launcher entry's "Update" signals from the session bus and lets a test wait for a
 * given one. The constructor opens a private connection and subscribes; the callback turns a
 * signal into an Update and appends it to m_updates while the main context iterates. waitFor
 * drives that iteration and moves m_checked through the same list, so callback and search share
 * one thread.
 */
#include "platform/testsupport/LauncherEntryListener.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/testsupport/RunMainUntil.h"

namespace tarvel::test {

LauncherEntryListener::LauncherEntryListener() {
    GError* error = nullptr;
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address)
        m_connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
    g_free(address);
    if (!m_connection) {
        ADD_FAILURE() << "no session bus: " << (error ? error->message : "unknown");
        g_clear_error(&error);
        return;
    }
    // A null sender and a null object path match any, so the signal counts whoever emits it and
    // from whatever path.
    m_subscription = g_dbus_connection_signal_subscribe(
        m_connection, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
            auto* self = static_cast<LauncherEntryListener*>(data);
            // The type is checked first because g_variant_get below requires a matching format.
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv})"))) {
                ADD_FAILURE() << "an Update of type " << g_variant_get_type_string(parameters);
                return;
            }
            const char* uri = nullptr;
            GVariant* properties = nullptr;
            // "&s" borrows the string from parameters, so uri is not freed, while "@a{sv}" hands
            // over a reference that must be released.
            g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
            Update update{uri};
            // The lookup gives null for a missing key and also for a value of another type; count
            // then stays at -1.
            if (GVariant* count = g_variant_lookup_value(properties, "count", G_VARIANT_TYPE_INT64)) {
                update.count = g_variant_get_int64(count);
                g_variant_unref(count);
            }
            if (GVariant* visible = g_variant_lookup_value(properties, "count-visible", G_VARIANT_TYPE_BOOLEAN)) {
                update.countVisible = g_variant_get_boolean(visible);
                update.hasCountVisible = true;
                g_variant_unref(visible);
            }
            g_variant_unref(properties);
            self->m_updates.push_back(std::move(update));
        },
        this, nullptr);
    // The match rule reaches the bus before this round trip returns, so nothing sent from now on is missed.
    GVariant* reply = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply)
        g_variant_unref(reply);
}

LauncherEntryListener::~LauncherEntryListener() {
    if (!m_connection)
        return;
    // The callback holds a bare pointer to this object, so the subscription ends before the
    // connection does.
    g_dbus_connection_signal_unsubscribe(m_connection, m_subscription);
    g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
    g_object_unref(m_connection);
}

bool LauncherEntryListener::waitFor(const Update& update) {
    return runMainUntil([&] {
        // Checked updates are not looked at again: with A, B, C received, waiting for B leaves
        // m_checked at 2, and a later wait for A needs a new A. A wait that times out has also
        // used up what it looked at.
        for (; m_checked < m_updates.size(); ++m_checked)
            if (m_updates[m_checked] == update) {
                ++m_checked;
                return true;
            }
        return false;
    });
}

} // namespace tarvel::test
