#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/support/Result.h"
#include "platform/ui/Color.h"
#include "platform/ui/ContextMenuRequest.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"

typedef struct _GtkWidget GtkWidget;

namespace tarvel::platform {

// A page script added before the page's own: in the top frame only or in every frame, at the document's start or
// its end, in a named script world ("" is the page's own world).
struct UserScript {
    enum class Frames { top, all };
    enum class InjectionTime { documentStart, documentEnd };
    std::string source;
    Frames frames = Frames::top;
    InjectionTime injectionTime = InjectionTime::documentEnd;
    std::string world;
};

// A navigation or a response the page asks leave for.
struct NavigationAction {
    enum class Type { linkClicked, formSubmitted, backForward, reload, formResubmitted, other };
    std::string uri;
    Type type = Type::other;
    bool isNewWindow = false; // a link or script that asks for a window of its own
    bool isUserGesture = false;
    std::uint64_t modifierFlags = 0; // held while the link was clicked
    int mouseButton = 0;             // 1 left, 2 middle, 3 right; 0 for none
};
struct NavigationResponse {
    std::string uri;
    std::string mimeType;
    int statusCode = 0;
    bool isMainFrame = true;
    bool canShowMimeType = true;
};
enum class PolicyDecision { use, ignore, download };

enum class LoadEvent { started, redirected, committed, finished };

// The interface every web part talks to: one page in a web view. WebKitPage runs it on WebKitGTK; FakePage stands in
// for it in unit tests. Callbacks run on the main thread, each at most once per request; a page that goes away
// first drops the rest unanswered. Thread: main.
class WebPage {
public:
    using JsonCallback = std::function<void(Result<nlohmann::json>)>;
    using MessageHandler = std::function<void(const nlohmann::json& body)>;

    virtual ~WebPage() = default;

    // The widget to host; none for a page without a display.
    virtual GtkWidget* widget() const = 0;

    virtual void loadUri(const std::string& uri) = 0;
    virtual void loadHtml(const std::string& html, const std::string& baseUri) = 0;
    virtual void reload() = 0;
    virtual void stopLoading() = 0;
    virtual bool isLoading() const = 0;
    virtual std::string uri() const = 0;
    // The load's progress from 0 to 1, as WebKit estimates it; onEstimatedProgressChanged follows it.
    virtual double estimatedProgress() const { return 0; }
    virtual std::string title() const { return {}; }
    virtual bool canGoBack() const { return false; }
    virtual bool canGoForward() const { return false; }
    virtual void goBack() {}
    virtual void goForward() {}
    // The page's zoom: CSS pixels times this are the view's points.
    virtual double zoomLevel() const { return 1; }
    // The user agent the page sends.
    virtual std::string userAgent() const = 0;

    // Runs a script in a world ("" is the page's own) and answers its value as JSON (undefined answers null), or the
    // script's exception as an error.
    virtual void evaluate(const std::string& script, const std::string& world, JsonCallback callback) = 0;
    // Runs a function body with the arguments (a JSON object, each key a parameter name) handed over as values, never
    // as script text, so no argument can change the code; a promise it returns is awaited.
    virtual void callFunction(const std::string& body, const nlohmann::json& arguments, const std::string& world,
                              JsonCallback callback) = 0;

    virtual void addUserScript(const UserScript& script) = 0;
    virtual void removeAllUserScripts() = 0;
    // `window.webkit.messageHandlers.<name>.postMessage(value)` in that world reaches the handler with the value as
    // JSON. A name registered again replaces the handler.
    virtual void addScriptMessageHandler(const std::string& name, const std::string& world, MessageHandler handler) = 0;
    virtual void removeScriptMessageHandler(const std::string& name, const std::string& world) = 0;

    // An image of what the page shows now; an error while it has nothing drawn.
    virtual Result<ui::ImageRef> snapshot() = 0;

    // A page drawn over its host's own background shows through where the page paints nothing.
    virtual void setDrawsBackground(bool draws) = 0;
    // What the page is painted on where it paints nothing itself, instead of its host's background.
    virtual void setBackgroundColor(const ui::Color& colour) = 0;
    // Audio and video start only from a click in the page, never from the page's own script.
    virtual void setMediaPlaybackRequiresUserGesture(bool required) = 0;

    // What the page's owner decides and hears. Unset callbacks leave WebKit's defaults.
    std::function<PolicyDecision(const NavigationAction&)> onNavigationPolicy;
    std::function<PolicyDecision(const NavigationResponse&)> onResponsePolicy;
    // A page asks for a new window: the owner answers a page made related to this one (WebKitPage::create with it)
    // to show it in, or none to refuse.
    std::function<std::shared_ptr<WebPage>(const NavigationAction&)> onCreate;
    std::function<void(LoadEvent)> onLoadChanged;
    std::function<void(const std::string& uri, const Error& error)> onLoadFailed;
    // The owner tells a failed load in its own words: with onLoadFailed set, WebKit's own error page is not shown.
    bool showsLoadErrorsItself = false;
    std::function<void()> onWebProcessTerminated;
    std::function<void()> onIsLoadingChanged;
    std::function<void()> onEstimatedProgressChanged;
    // A context menu is about to open: the owner may change the request's menu.
    std::function<void(ui::ContextMenuRequest&)> onContextMenu;
    // A key press reaches the page: true takes it before the page sees it.
    std::function<bool(const ui::Event&)> onKeyPress;
    // A wheel or touchpad scroll over the page, as the toolkit's scrollWheel event: true takes it before the page
    // scrolls.
    std::function<bool(const ui::Event&)> onScrollWheel;
    // A mouse button went down over the page, before the page sees it (which it always does): the button, clicks and
    // modifiers, without a location.
    std::function<void(const ui::Event&)> onMouseDown;
};

} // namespace tarvel::platform
