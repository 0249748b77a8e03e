#include "extensions/readlater/ProgramNotice.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gio/gio.h>

#include "platform/foundation/ApplicationId.h"

namespace tarvel::ext {

namespace {

constexpr int kAnswerTimeoutMilliseconds = 2000;

// The session bus only where one is known: asking GLib for it otherwise may start a bus of its own for this process.
bool hasSessionBus() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored);
}

} // namespace

void tellProgramOfSavedLinks() {
    if (!hasSessionBus())
        return;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return;
    const std::string name = platform::currentApplicationId();
    const std::string path = platform::applicationObjectPath(name);
    GVariantBuilder parameters;
    g_variant_builder_init(&parameters, G_VARIANT_TYPE("av"));
    GVariantBuilder platformData;
    g_variant_builder_init(&platformData, G_VARIANT_TYPE("a{sv}"));
    GVariant* reply = g_dbus_connection_call_sync(
        bus, name.c_str(), path.c_str(), "org.freedesktop.Application", "ActivateAction",
        g_variant_new("(sava{sv})", "read-later-changed", &parameters, &platformData), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerTimeoutMilliseconds, nullptr, nullptr);
    if (reply)
        g_variant_unref(reply);
    g_object_unref(bus);
}

} // namespace tarvel::ext
