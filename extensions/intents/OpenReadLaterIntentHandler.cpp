#include "extensions/intents/OpenReadLaterIntentHandler.h"

#include <algorithm>

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include "platform/foundation/ApplicationId.h"

namespace tarvel::intents {

namespace {

constexpr std::string_view kOpenUsage = "usage: tarvel-intents open ID...";
// The program's route to an article of its built-in read-later account.
constexpr std::string_view kArticleRoute = "tarvel5://article/ReadLater/default/";
// As long as any other request of the command may take.
constexpr int kBusTimeoutMilliseconds = 10 * 1000;

std::string messageOf(GError* error) {
    std::string message = error ? error->message : "";
    if (error)
        g_error_free(error);
    return message;
}

// ActivateAction "open-activity" with (activity type, {"id": id}) on the program's own object; no auto-start, so
// only a running program answers.
Result<> activateRunningProgram(const std::string& id) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus)
        return fail(Error{.message = "no session bus", .detail = messageOf(error)});
    GVariantBuilder userInfo;
    g_variant_builder_init(&userInfo, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&userInfo, "{sv}", "id", g_variant_new_string(id.c_str()));
    GVariantBuilder parameters;
    g_variant_builder_init(&parameters, G_VARIANT_TYPE("av"));
    g_variant_builder_add(
        &parameters, "v",
        g_variant_new("(sa{sv})", std::string(OpenReadLaterIntentHandler::kActivityType).c_str(), &userInfo));
    GVariantBuilder platformData;
    g_variant_builder_init(&platformData, G_VARIANT_TYPE("a{sv}"));
    const std::string name = platform::currentApplicationId();
    const std::string path = platform::applicationObjectPath(name);
    GVariant* reply =
        g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), "org.freedesktop.Application", "ActivateAction",
                                    g_variant_new("(sava{sv})", "open-activity", &parameters, &platformData), nullptr,
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMilliseconds, nullptr, &error);
    g_object_unref(bus);
    if (!reply)
        return fail(Error{.message = "the program is not running", .detail = messageOf(error)});
    g_variant_unref(reply);
    return {};
}

// Starts the desktop's handler of the link as a program of its own: standard streams on /dev/null and a session of
// its own, so that it neither holds the caller's pipes open (a script reading the answer would wait for the
// program to quit) nor writes its log among the answer, nor goes when the caller's terminal closes.
bool launchDetached(const std::string& link, GError** error) {
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(std::string(link.substr(0, link.find(':'))).c_str());
    if (!handler) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no program opens %s", link.c_str());
        return false;
    }
    bool launched = false;
    if (G_IS_DESKTOP_APP_INFO(handler)) {
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        GList uris{const_cast<char*>(link.c_str()), nullptr, nullptr};
        launched = g_desktop_app_info_launch_uris_as_manager_with_fds(
            G_DESKTOP_APP_INFO(handler), &uris, nullptr, G_SPAWN_SEARCH_PATH, +[](gpointer) { ::setsid(); }, nullptr,
            nullptr, nullptr, null, null, null, error);
        if (null >= 0)
            ::close(null);
    } else {
        GList uris{const_cast<char*>(link.c_str()), nullptr, nullptr};
        launched = g_app_info_launch_uris(handler, &uris, nullptr, error);
    }
    g_object_unref(handler);
    return launched;
}

} // namespace

std::vector<Resolution> OpenReadLaterIntentHandler::resolveItem(const std::vector<ReadLaterItem>& items) {
    return resolveReadLaterItems(items);
}

bool OpenReadLaterIntentHandler::isRecordName(std::string_view id) {
    return id.size() == 32 &&
           std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Result<> OpenReadLaterIntentHandler::deliver(const std::string& id) {
    const auto running = activateRunningProgram(id);
    if (running)
        return {};
    const std::string link = std::string(kArticleRoute) + id;
    GError* error = nullptr;
    if (launchDetached(link, &error))
        return {};
    return fail(Error{.message = "No running Tarvel took the article, and no program opens " + link + ".",
                      .detail = running.error().detail + "; " + messageOf(error)});
}

Response OpenReadLaterIntentHandler::handleOpenReadLater(const std::vector<ReadLaterItem>& items) {
    if (items.empty())
        return failure(kCodeFailure, "no article given");
    if (!isRecordName(items.front().identifier))
        return failure(kCodeFailure, "not an article's id: " + items.front().identifier.substr(0, 64));
    const std::string& id = items.front().identifier;
    if (auto delivered = deliver(id); !delivered) {
        Response failed = failure(kCodeFailure, "Tarvel is not running and no program opens its links");
        failed.diagnostic = delivered.error().message;
        return failed;
    }
    Response response{kCodeContinueInApplication};
    response.payload["userActivity"] = {
        {"activityType", kActivityType}, {"title", kActivityTitle}, {"userInfo", {{"id", id}}}};
    return response;
}

void OpenReadLaterIntentHandler::handle(const Invocation& invocation, Completion completion) {
    const auto items = readLaterItemsNamed(invocation.arguments);
    if (!items)
        return completion(fail(Error{.message = std::string(kOpenUsage)}));
    // No id, or one that cannot name an article, is a command line the command cannot serve.
    if (items->empty())
        return completion(fail(Error{.message = std::string(kOpenUsage), .detail = "no article given"}));
    if (!isRecordName(items->front().identifier))
        return completion(fail(Error{.message = std::string(kOpenUsage),
                                     .detail = "not an article's id: " + items->front().identifier.substr(0, 64)}));
    auto response = handleOpenReadLater(*items);
    response.payload["resolution"] = {{"item", jsonList(resolveItem(*items))}};
    completion(std::move(response));
}

} // namespace tarvel::intents
