/*
 * Hands addresses to other applications through the current AppInfoProvider, which speaks GIO
 * unless an Override stands in. openExternalLink first sorts an address by its scheme into open,
 * ask or refuse; what may open goes to a given desktop id, to the chosen browser or to the
 * desktop's handler. The chosen browser is a stored string that turns into a list of desktop ids,
 * tried in order until one launches. The provider, the confirmation and the foreground context
 * maker are plain statics without locks, so everything has to stay on main.
 */
#include "appcore/DefaultBrowser.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/support/Log.h"
#include "store/Settings.h"

namespace tarvel::app {
namespace {

AppInfoProvider* s_current = nullptr;    // main
ExternalLinkConfirmation s_confirmation; // main
ForegroundLaunchContext s_foreground;    // main

// Takes over the error: it is freed here, so the caller's pointer must not be used afterwards. A
// null error gives the fallback text.
std::string logged(GError* error) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

// An owned launch context, or none.
struct LaunchContext {
    GAppLaunchContext* context = nullptr;
    ~LaunchContext() {
        if (context)
            g_object_unref(context);
    }
};

// A plain context gives no startup id; the token this process may have been started with must not pass on either,
// or the application would use it to take the focus.
void makeBackground(LaunchContext& made) {
    made.context = g_app_launch_context_new();
    // Unsetting on the context changes only the environment the launched application receives, not
    // this process's own.
    g_app_launch_context_unsetenv(made.context, "XDG_ACTIVATION_TOKEN");
    g_app_launch_context_unsetenv(made.context, "DESKTOP_STARTUP_ID");
}

// In the foreground without an installed maker the context stays null, which GIO accepts as no
// context.
void makeContext(LaunchContext& made, bool background) {
    if (background)
        makeBackground(made);
    else if (s_foreground)
        made.context = s_foreground();
}

class GioAppInfoProvider final : public AppInfoProvider {
public:
    std::optional<std::string> applicationName(std::string_view desktopId) override {
        GDesktopAppInfo* info = g_desktop_app_info_new(std::string(desktopId).c_str());
        if (!info)
            return std::nullopt;
        // The name belongs to the info object, so it is copied before the reference is dropped.
        std::string name = g_app_info_get_name(G_APP_INFO(info));
        g_object_unref(info);
        return name;
    }

    std::optional<std::string> defaultApplicationName(std::string_view uriScheme) override {
        GAppInfo* info = g_app_info_get_default_for_uri_scheme(std::string(uriScheme).c_str());
        if (!info)
            return std::nullopt;
        std::string name = g_app_info_get_name(info);
        g_object_unref(info);
        return name;
    }

    bool launch(std::string_view desktopId, std::string_view url) override { return launchWith(desktopId, url, false); }
    bool launchInBackground(std::string_view desktopId, std::string_view url) override {
        return launchWith(desktopId, url, true);
    }
    bool launchDefault(std::string_view url) override { return launchDefaultWith(url, false); }
    bool launchDefaultInBackground(std::string_view url) override { return launchDefaultWith(url, true); }

    std::vector<std::string> handlers(std::string_view contentType) override {
        std::vector<std::string> ids;
        GList* all = g_app_info_get_all_for_type(std::string(contentType).c_str());
        // An application info may have no id; such entries are skipped, since callers could not
        // launch them by id.
        for (GList* entry = all; entry; entry = entry->next)
            if (const char* id = g_app_info_get_id(G_APP_INFO(entry->data)))
                ids.emplace_back(id);
        g_list_free_full(all, g_object_unref);
        return ids;
    }

private:
    static bool launchWith(std::string_view desktopId, std::string_view url, bool background) {
        GDesktopAppInfo* info = g_desktop_app_info_new(std::string(desktopId).c_str());
        if (!info)
            return false;
        const std::string address(url);
        // GIO wants a list of addresses, so a one-node list is built on the stack. It borrows the
        // buffer of `address`, which therefore has to live until the launch call returns.
        GList uris{const_cast<char*>(address.c_str()), nullptr, nullptr};
        GError* error = nullptr;
        LaunchContext context;
        makeContext(context, background);
        const bool launched = g_app_info_launch_uris(G_APP_INFO(info), &uris, context.context, &error);
        g_object_unref(info);
        // GIO sets the error only when the launch fails, and logged() then frees it. An id that is
        // not installed returned earlier, without a log line.
        if (!launched)
            logLine("DefaultBrowser: " + std::string(desktopId) + " did not open the address: " + logged(error));
        return launched;
    }

    static bool launchDefaultWith(std::string_view url, bool background) {
        GError* error = nullptr;
        LaunchContext context;
        makeContext(context, background);
        const bool launched = g_app_info_launch_default_for_uri(std::string(url).c_str(), context.context, &error);
        if (!launched)
            logLine("DefaultBrowser: the default application did not open the address: " + logged(error));
        return launched;
    }
};

std::string lowercased(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 would be as a signed char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool launchThrough(AppInfoProvider& provider, std::string_view desktopId, std::string_view url, bool background) {
    return background ? provider.launchInBackground(desktopId, url) : provider.launch(desktopId, url);
}

bool launchDefaultThrough(AppInfoProvider& provider, std::string_view url, bool background) {
    return background ? provider.launchDefaultInBackground(url) : provider.launchDefault(url);
}

// A given desktop id that fails to launch falls through to the desktop's handler, not to the
// chosen browser. Without an id, web addresses take the chosen-browser path and others, such as
// mailto, go straight to the handler. No result is returned.
void launchExternal(const std::string& url, const std::optional<std::string>& desktopId, bool background) {
    auto& provider = AppInfoProvider::current();
    if (desktopId) {
        if (launchThrough(provider, *desktopId, url, background))
            return;
    } else if (isWebAddress(url)) {
        openInDefaultBrowser(url, background);
        return;
    }
    launchDefaultThrough(provider, url, background);
}

// Read from the defaults on every call rather than cached here.
std::optional<std::string> chosenBrowser() {
    return platform::UserDefaults::standard()->string(Settings::rawValue(Settings::Key::defaultBrowser));
}

} // namespace

AppInfoProvider& AppInfoProvider::system() {
    static auto* provider = new GioAppInfoProvider;
    return *provider;
}

AppInfoProvider& AppInfoProvider::current() {
    return s_current ? *s_current : system();
}

// Keeps a pointer only, so the provider must outlive the override. Nested overrides have to end in
// reverse order, because each one puts back what it found.
AppInfoProvider::Override::Override(AppInfoProvider& provider) : m_previous(s_current) {
    s_current = &provider;
}

AppInfoProvider::Override::~Override() {
    s_current = m_previous;
}

namespace {

// The views point at string literals, so copies of them stay valid for the whole run. The order of
// desktopIds is the order in which they are tried.
struct KnownBrowser {
    std::string_view bundleId;
    std::vector<std::string_view> desktopIds;
};

const std::vector<KnownBrowser>& knownBrowsers() {
    static const std::vector<KnownBrowser> browsers = {
        {"org.gnome.Epiphany", {"org.gnome.Epiphany.desktop"}},
        {"com.google.Chrome", {"google-chrome.desktop"}},
        {"org.mozilla.firefox", {"firefox.desktop", "firefox-esr.desktop"}},
        {"com.brave.Browser", {"brave-browser.desktop"}},
        {"com.microsoft.edgemac", {"microsoft-edge.desktop"}},
    };
    return browsers;
}

} // namespace

// The comparison is exact, including case; an unknown identifier gives an empty list.
std::vector<std::string_view> browserDesktopIds(std::string_view bundleId) {
    for (const auto& browser : knownBrowsers())
        if (browser.bundleId == bundleId)
            return browser.desktopIds;
    return {};
}

// "firefox.desktop" comes back as the only entry, while "org.mozilla.firefox" gives
// "firefox.desktop" and then "firefox-esr.desktop". An empty result makes callers fall back to the
// desktop's default.
std::vector<std::string> storedBrowserDesktopIds(std::string_view stored) {
    if (stored.ends_with(".desktop"))
        return {std::string(stored)};
    std::vector<std::string> ids;
    for (auto id : browserDesktopIds(stored))
        ids.emplace_back(id);
    return ids;
}

const std::vector<std::string>& preferredBrowserDesktopIds() {
    static const std::vector<std::string> ids = [] {
        constexpr std::string_view kPreferred[] = {"org.gnome.epiphany", "com.brave.Browser", "com.google.chrome",
                                                   "org.mozilla.firefox", "com.microsoft.edgemac"};
        std::vector<std::string> found;
        // The outer loop runs over the preferences, so the result follows their order and not the
        // table's. Lowercasing both sides is what lets "org.gnome.epiphany" match the table's
        // "org.gnome.Epiphany".
        for (auto preferred : kPreferred)
            for (const auto& browser : knownBrowsers())
                if (lowercased(std::string(browser.bundleId)) == lowercased(std::string(preferred)))
                    for (auto id : browser.desktopIds)
                        found.emplace_back(id);
        return found;
    }();
    return ids;
}

bool isWebAddress(std::string_view url) {
    GUri* uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return false;
    std::string scheme = g_uri_get_scheme(uri);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    const char* host = g_uri_get_host(uri);
    // The host pointer belongs to the parsed address, so it is tested before the unref below. An
    // https address with a missing or empty host does not count.
    const bool web = (scheme == "http" || scheme == "https") && host && *host;
    g_uri_unref(uri);
    return web;
}

// Asks the ids in the same order as openInDefaultBrowser, and the first installed one supplies the
// name. A launch may still end up elsewhere if that application fails to start.
std::optional<std::string> defaultBrowserName() {
    auto& provider = AppInfoProvider::current();
    if (auto chosen = chosenBrowser())
        for (const auto& desktopId : storedBrowserDesktopIds(*chosen))
            if (auto name = provider.applicationName(desktopId))
                return name;
    return systemDefaultBrowserName();
}

std::optional<std::string> systemDefaultBrowserName() {
    return AppInfoProvider::current().defaultApplicationName("https");
}

void setForegroundLaunchContext(ForegroundLaunchContext make) {
    s_foreground = std::move(make);
}

void openInDefaultBrowser(std::string_view url, bool background) {
    if (!isWebAddress(url)) {
        logLine("DefaultBrowser: refused to open an address that is not http or https");
        return;
    }
    auto& provider = AppInfoProvider::current();
    // Ids that are not installed are passed over before any launch is tried. An installed one that
    // fails to launch moves on to the next id, and only when none succeeds does the desktop's
    // default get the address.
    if (auto chosen = chosenBrowser())
        for (const auto& desktopId : storedBrowserDesktopIds(*chosen))
            if (provider.applicationName(desktopId))
                if (launchThrough(provider, desktopId, url, background))
                    return;
    launchDefaultThrough(provider, url, background); // a failure is logged there and goes no further
}

// The scheme is lowercased first, so "FILE:" is refused just like "file:". For example,
// "page.html" has no scheme and is refused, "https:" without a host is refused, and "tel:5" is
// asked about.
ExternalLinkPolicy externalLinkPolicy(std::string_view url) {
    char* scheme = g_uri_parse_scheme(std::string(url).c_str());
    if (!scheme)
        return ExternalLinkPolicy::refuse;
    const std::string name = lowercased(scheme);
    g_free(scheme);
    if (name == "file")
        return ExternalLinkPolicy::refuse;
    if (name == "http" || name == "https")
        return isWebAddress(url) ? ExternalLinkPolicy::open : ExternalLinkPolicy::refuse;
    if (name == "mailto")
        return ExternalLinkPolicy::open;
    return ExternalLinkPolicy::ask;
}

// Returns a reference to the static itself, so a reference kept by a caller sees a later
// setExternalLinkConfirmation.
const ExternalLinkConfirmation& externalLinkConfirmation() {
    return s_confirmation;
}

void setExternalLinkConfirmation(ExternalLinkConfirmation confirmation) {
    s_confirmation = std::move(confirmation);
}

ExternalLinkOutcome openExternalLink(std::string_view url, std::optional<std::string> desktopId, bool background) {
    std::string address(url);
    switch (externalLinkPolicy(address)) {
    case ExternalLinkPolicy::refuse:
        logLine("DefaultBrowser: refused to open a local or malformed address");
        return ExternalLinkOutcome::refused;
    case ExternalLinkPolicy::open:
        // The launch result is not passed on: `opened` means the address was handed over, and a
        // failed launch does not change the outcome.
        launchExternal(address, desktopId, background);
        return ExternalLinkOutcome::opened;
    case ExternalLinkPolicy::ask:
        // Calling an empty std::function would throw, so the missing dialog has to be caught here.
        if (!s_confirmation) {
            logLine("DefaultBrowser: refused an address of another scheme with no one to ask");
            return ExternalLinkOutcome::refused;
        }
        // The answer may come after this call has returned, so the address and desktop id are
        // captured as owned copies; a captured `url` view could dangle by then. A no launches
        // nothing.
        s_confirmation(address, [address, desktopId, background](bool confirmed) {
            if (confirmed)
                launchExternal(address, desktopId, background);
        });
        return ExternalLinkOutcome::asked;
    }
    return ExternalLinkOutcome::refused;
}

bool openWebAddress(std::string_view url) {
    if (!isWebAddress(url)) {
        logLine("DefaultBrowser: refused to open an address that is not http or https");
        return false;
    }
    // Skips the chosen browser and launches in the foreground. Unlike openInDefaultBrowser, it
    // tells the caller whether the launch was made.
    return AppInfoProvider::current().launchDefault(url);
}

} // namespace tarvel::app
