#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GAppLaunchContext GAppLaunchContext;

namespace tarvel::app {

// The desktop's applications as the browser functions need them: installed ones by desktop id, the default one for
// a URI scheme, and launching an address with either. The system one speaks GIO; tests put in a fake with
// Override. Thread: main.
class AppInfoProvider {
public:
    virtual ~AppInfoProvider() = default;

    // The application's name as its desktop entry gives it; absent when no such application is installed.
    virtual std::optional<std::string> applicationName(std::string_view desktopId) = 0;
    virtual std::optional<std::string> defaultApplicationName(std::string_view uriScheme) = 0;
    // Whether the launch was made; failures are logged.
    virtual bool launch(std::string_view desktopId, std::string_view url) = 0;
    virtual bool launchDefault(std::string_view url) = 0;
    // The same, leaving the focus with this program: the application gets no activation token, so the desktop does
    // not bring it forward. A provider that cannot tell the two apart launches as usual.
    virtual bool launchInBackground(std::string_view desktopId, std::string_view url) { return launch(desktopId, url); }
    virtual bool launchDefaultInBackground(std::string_view url) { return launchDefault(url); }
    // The desktop ids of the applications that handle the content type ("x-scheme-handler/https"), in the
    // desktop's order; none by default, so providers that never list browsers need not answer.
    virtual std::vector<std::string> handlers(std::string_view /*contentType*/) { return {}; }

    static AppInfoProvider& system();
    static AppInfoProvider& current(); // system() unless an Override is in force

    // Makes a provider current for its own lifetime.
    class Override final {
    public:
        explicit Override(AppInfoProvider& provider);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        AppInfoProvider* m_previous;
    };
};

// A new launch context for a launch in the foreground, the caller's to release: the display's, which carries the
// activation token that lets the desktop bring the application forward. The shell installs it; without one such
// launches carry no token either.
using ForegroundLaunchContext = std::function<GAppLaunchContext*()>;
void setForegroundLaunchContext(ForegroundLaunchContext make);

// The desktop ids a browser chosen under its bundle identifier ("app.default-browser") may be installed as, in the
// order tried; none for a browser we do not know.
std::vector<std::string_view> browserDesktopIds(std::string_view bundleId);
// What a stored "app.default-browser" launches as: a desktop id ("firefox.desktop", what the preferences store) as
// it stands, else a bundle identifier through browserDesktopIds.
std::vector<std::string> storedBrowserDesktopIds(std::string_view stored);
// The desktop ids of the browsers the preferences list first: the table's ids for the well-known browsers' bundle
// identifiers, those compared without regard to case.
const std::vector<std::string>& preferredBrowserDesktopIds();

// Whether the address is http or https with a host: the only addresses this program hands to another application
// to open. Anything else (file:, a desktop entry, a custom scheme) could run or read local things.
bool isWebAddress(std::string_view url);

// The chosen browser's name, else the name of the desktop's https handler; absent when neither exists.
std::optional<std::string> defaultBrowserName();
// The desktop's https handler alone, whatever the user chose.
std::optional<std::string> systemDefaultBrowserName();
// Opens a web address in the chosen browser, else with the desktop's default; other addresses are refused and
// logged. In the `background` the browser is launched without an activation token, so the focus stays here.
void openInDefaultBrowser(std::string_view url, bool background);
// Opens a web address with the desktop's default application; other addresses are refused and logged. True when
// launched.
bool openWebAddress(std::string_view url);

// What opening a link that came with outside content (a feed's article link, a page's address) may do: http,
// https and mailto open; file: and addresses that do not parse are refused, since they reach local things; any
// other scheme hands the address to another program, so the user is asked first.
enum class ExternalLinkPolicy { open, ask, refuse };
ExternalLinkPolicy externalLinkPolicy(std::string_view url);

// Asks the user whether to open an address of an unusual scheme; the answer comes once, on main. The shell installs
// its dialog; without one such addresses are refused.
using ExternalLinkConfirmation = std::function<void(const std::string& url, std::function<void(bool)> answer)>;
void setExternalLinkConfirmation(ExternalLinkConfirmation confirmation);
// The installed confirmation, for other doors that must ask first (the in-app browser's program links); empty
// without one.
const ExternalLinkConfirmation& externalLinkConfirmation();

// What opening an outside link led to.
enum class ExternalLinkOutcome {
    opened,  // handed to the browser or the desktop's handler
    asked,   // the user is asked first; the launch follows a yes
    refused, // never opened: a local file, no usable address, or nobody to ask
};

// Opens an outside link by its policy: with the application of that desktop id when one is given (an "Open in"
// entry), else web addresses in the chosen browser and the rest with the desktop's handler. The one door through
// which links taken from feeds and articles leave the program.
ExternalLinkOutcome openExternalLink(std::string_view url, std::optional<std::string> desktopId = std::nullopt,
                                     bool background = false);

} // namespace tarvel::app
