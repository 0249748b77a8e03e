#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "corekit/base/CoreContextShareable.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/tables/CoreKitViewController.h"
#include "platform/dispatch/Clock.h"
#include "platform/ui/EventMonitor.h"
#include "platform/webkit/WebPage.h"
#include "web/CoreWebView.h"

namespace tarvel::web {

class ImageLoader;

// The program's own addresses ("tkit4://", "tarvel5://" and the other schemes it registers) reach the application
// through this hook, which the shell installs; without one they go nowhere. Thread: main.
using AppURLRouter = std::function<void(const std::string& url)>;
void setAppURLRouter(AppURLRouter router);
// True when a router took the address.
bool routeAppURL(const std::string& url);
// Whether the address is one of the program's own schemes, which a page never loads.
bool isAppSchemeURL(std::string_view url);
// Whether a browser page may show the address itself: http, https and about:blank.
bool isBrowsableURL(std::string_view url);

// Which of the program's own addresses a page hands to the application. A page's content is outside input: an
// OAuth page routes only the callback of the flow it started (the OAuth client checks its state), the main browser
// only links the user clicked, asking first before an import or a subscription.
enum class AppLinkRouting { none, oauthCallbacks, userLinks };

class CoreBrowserPageController;

// What the page's owner hears of its navigations; every method optional.
class CoreBrowserPageControllerDelegate {
public:
    virtual ~CoreBrowserPageControllerDelegate() = default;
    virtual void browserPageControllerDidFinish(CoreBrowserPageController& /*page*/) {}
    virtual void didStartProvisionalNavigation(CoreBrowserPageController& /*page*/) {}
    virtual void didFailProvisionalNavigation(CoreBrowserPageController& /*page*/, const Error& /*error*/) {}
    virtual void didCommit(CoreBrowserPageController& /*page*/) {}
    virtual void didFail(CoreBrowserPageController& /*page*/, const Error& /*error*/) {}
    virtual void didFinish(CoreBrowserPageController& /*page*/) {}
    // The page started or stopped loading (the reload item shows it).
    virtual void loadingDidChange(CoreBrowserPageController& /*page*/) {}
};

// One web page of the in-app browser: its web view in a browser context (an ephemeral one when private), the page
// script "__tarvel__" with its two messages in a script world of its own, the navigation policy and the thin
// progress bar under the browser's bar. Thread: main.
class CoreBrowserPageController : public corekit::tables::CoreKitViewController {
public:
    class WebView;
    class ProgressView;

    static constexpr std::string_view kPageWorld = "tarvel-browser";
    static constexpr std::string_view kSharingContextMessage = "tarvel_sharingContext";
    static constexpr std::string_view kSmartMagnifyMessage = "tarvel_smartMagnify";
    static constexpr double kLoadTimeout = 60;
    // A smart-magnify message counts only this soon after the user's last click or key.
    static constexpr double kGestureWindow = 0.5;

    // Makes the page's web page when its view loads; tests hand in fake pages.
    using PageMaker = std::function<std::shared_ptr<platform::WebPage>(bool isPrivate)>;

    CoreBrowserPageController(std::string url, bool isPrivateBrowsingEnabled, PageMaker maker = {});
    ~CoreBrowserPageController() override;

    std::weak_ptr<CoreBrowserPageControllerDelegate> pageDelegate;
    AppLinkRouting appLinkRouting = AppLinkRouting::none;

    const std::string& url() const { return m_url; }
    bool isPrivateBrowsingEnabled() const { return m_isPrivateBrowsingEnabled; }
    std::shared_ptr<WebView> webView();
    const std::shared_ptr<ProgressView>& progressBar() const { return m_progressBar; }

    // Ends the observations and script handlers before the page is dropped.
    virtual void tearDown();
    // Adds the page script and its two handlers; loads the view (and so starts the first load) first.
    virtual void installPageScript();

    void handleScriptMessage(std::string_view name, const nlohmann::json& body);
    platform::PolicyDecision decideNavigation(const platform::NavigationAction& action);
    // A request for a window of its own: loaded here when the policy allows it; never a new view.
    void handleNewWindow(const platform::NavigationAction& action);

    void loadView() override;
    void viewDidLoad() override;

    // The user's last click or key over any view of the program, for the gesture window.
    static void noteUserGesture();

private:
    bool routeAppLink(const platform::NavigationAction& action);
    bool withinUserGesture() const;

    std::string m_url;
    bool m_isPrivateBrowsingEnabled;
    PageMaker m_maker;
    std::shared_ptr<ProgressView> m_progressBar;
};

// The page's web view: the sharing context the page script posts for the element under the context menu, and
// "View Image", which opens the image viewer over the page's image while hiding the page's copy.
class CoreBrowserPageController::WebView final : public CoreWebView, public corekit::CoreContextShareable {
public:
    static std::shared_ptr<WebView> create(ui::Rect frame, std::shared_ptr<platform::WebPage> page);

    const std::optional<corekit::CoreContextShareable::SharingContext>& sharingContextValue() const {
        return m_sharingContext;
    }
    // The page's body as the context: kept only for an object, else cleared.
    void setSharingContext(const nlohmann::json& body);
    const nlohmann::json& sharingContextJSON() const { return m_sharingContextJSON; }

    std::optional<SharingContext> sharingContext() const override { return m_sharingContext; }
    bool canViewImage() const override { return true; }
    // Opens the viewer on the image the context names (its "ref" and "image"); nothing without them or a rectangle.
    void viewImage(const ui::ImageRef& image) override;
    // A rectangle the page reported, in this view's coordinates; none without four numbers.
    std::optional<ui::Rect> imageRect(const nlohmann::json& rect) const;
    // The image's pixels from the image loader by its address, then the viewer with that context.
    void fetchImage(const nlohmann::json& info);
    // "View Image" ahead of the sharing entries over an image.
    void contextMenuWillOpen(ui::ContextMenuRequest& request) override;

    // The loader the pixels come from; the shared one unless a test sets another.
    void setImageLoader(std::shared_ptr<ImageLoader> loader) { m_loader = std::move(loader); }
    // The viewer opened last, while it lives.
    std::shared_ptr<ui::View> lastViewer() const { return m_lastViewer.lock(); }
    bool isFetchingImage() const { return m_imageFetch != nullptr; }
    // A smart-magnify gesture over the view: the page's image under it opens in the viewer.
    void smartMagnify(const ui::Event& event) override;
    // Escape, which WebKit would keep for the page, is the program's: it closes the browser.
    bool handleKeyPress(const ui::Event& event) override;

private:
    using CoreWebView::CoreWebView;
    std::shared_ptr<ImageLoader> loader() const;

    std::optional<SharingContext> m_sharingContext;
    nlohmann::json m_sharingContextJSON;
    std::shared_ptr<ImageLoader> m_loader;
    std::weak_ptr<ui::View> m_lastViewer;
    ui::EventMonitor m_gestureMonitor;  // notes the user's clicks and keys, and takes smart magnify
    std::shared_ptr<void> m_imageFetch; // the image loader's task; dropping it cancels the fetch
};

// A thin bar under the browser's bar that fills with the load's progress and fades out once it is complete.
class CoreBrowserPageController::ProgressView final : public corekit::CoreKitView {
public:
    static constexpr double kTop = 0; // the page starts under the bar
    static constexpr double kHeight = 5;

    static std::shared_ptr<ProgressView> create(const std::shared_ptr<CoreWebView>& webView);
    explicit ProgressView(ui::Rect frame);
    ~ProgressView() override;

    const std::shared_ptr<corekit::CoreKitView>& knob() const { return m_knob; }
    bool isLoading() const { return m_loading; }
    virtual void update(double progress);
    void invalidate();
    void faceDidChange() override;

private:
    std::shared_ptr<corekit::CoreKitView> m_knob;
    std::weak_ptr<platform::WebPage> m_page;
    bool m_loading = false;
};

} // namespace tarvel::web
