#include "web/CoreBrowserPageController.h"

#include <cmath>

#include "appcore/DefaultBrowser.h"
#include "appcore/SharingPicker.h"
#include "appcore/SharingService.h"
#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/base/ImageDrawing.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Log.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Menu.h"
#include "platform/webkit/WebContext.h"
#include "platform/webkit/WebKitPage.h"
#include "store/Items.h"
#include "web/CoreImageViewer.h"
#include "web/ImageLoader.h"
#include "web/ImageLoader_Thumbnail.h"

namespace tarvel::web {

namespace {

// Runs in a world of its own: the page's scripts share the DOM but can neither reach these functions nor post to
// their handlers, so no site can hand the program a forged context (whose image and video addresses feed Save and
// Download).
constexpr const char* kPageScript = R"js((function () {
var attribute = "data-tarvelimageviewer";
var post = function (name, info) { window.webkit.messageHandlers[name].postMessage(info); };
var draw = function () { return Math.floor(Math.random() * 1000000 + 1); };
var describe = function (element, key, ref) {
    var rect = element.getBoundingClientRect();
    var info = {ref: ref, x: rect.x, y: rect.y, width: rect.width, height: rect.height};
    info[key] = element.currentSrc || element.src;
    return info;
};
window.__tarvel__ = {
    initialized: false,
    refs: {},
    init: function () {
        if (this.initialized) return;
        this.initialized = true;
        var style = document.createElement("style");
        style.textContent = "body img[" + attribute + "=\"true\"] { opacity: 0.1 !important; }\n" +
            "img[" + attribute + "] { transition: none !important; }";
        (document.head || document.documentElement).appendChild(style);
    },
    setImageHidden: function (hidden, ref) {
        this.init();
        var image = this.refs[ref];
        if (!image || image.tagName !== "IMG") return {};
        if (hidden) { image.setAttribute(attribute, "true"); return {}; }
        image.setAttribute(attribute, "false");
        setTimeout(function () { image.removeAttribute(attribute); }, 10);
        return {};
    },
    rectForImage: function (ref) {
        var image = this.refs[ref];
        if (!image || image.tagName !== "IMG") return {};
        var rect = image.getBoundingClientRect();
        return {x: rect.x, y: rect.y, width: rect.width, height: rect.height};
    },
    smartMagnifyAt: function (x, y) {
        var ref = draw();
        var element = document.elementFromPoint(x, y);
        if (!element || element.tagName !== "IMG") return "false";
        if (element.getAttribute(attribute) === "true") return "false";
        this.refs[ref] = element;
        post("tarvel_smartMagnify", describe(element, "image", ref));
        return "true";
    }
};
window.addEventListener("contextmenu", function (event) {
    var ref = draw();
    var element = document.elementFromPoint(event.clientX, event.clientY);
    var info = {};
    if (element && element.getAttribute(attribute) !== "true") {
        if (element.tagName === "IMG") { window.__tarvel__.refs[ref] = element; info = describe(element, "image", ref); }
        else if (element.tagName === "VIDEO") { window.__tarvel__.refs[ref] = element; info = describe(element, "video", ref); }
    }
    post("tarvel_sharingContext", info);
}, {passive: true, capture: false});
})();)js";

AppURLRouter& routerSlot() {
    static AppURLRouter router;
    return router;
}

platform::Clock::TimePoint& lastGestureSlot() {
    static platform::Clock::TimePoint last{};
    return last;
}

std::string lowercased(std::string_view text) {
    std::string result(text);
    for (auto& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool isOAuthCallback(std::string_view url) {
    const auto lower = lowercased(url);
    return lower.starts_with("tkit4://oauth") || lower.starts_with("tarvel5://oauth");
}

// Addresses that add to the user's data: they come only after the user said yes.
bool changesData(std::string_view url) {
    const auto lower = lowercased(url);
    return lower.find("://import") != std::string::npos || lower.starts_with("feed:") || lower.starts_with("tarvel:") ||
           lower.find("://subscribe") != std::string::npos || lower.find("://add") != std::string::npos;
}

std::optional<double> number(const nlohmann::json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_number())
        return std::nullopt;
    return object[key].get<double>();
}

std::string refScript(std::string_view function, std::int64_t ref, std::string_view prefix = {}) {
    return "__tarvel__." + std::string(function) + "(" + std::string(prefix) + std::to_string(ref) + ");";
}

} // namespace

void setAppURLRouter(AppURLRouter router) {
    routerSlot() = std::move(router);
}

bool routeAppURL(const std::string& url) {
    if (!routerSlot())
        return false;
    routerSlot()(url);
    return true;
}

bool isAppSchemeURL(std::string_view url) {
    const auto lower = lowercased(url);
    for (std::string_view scheme : {"tkit4:", "tarvel5:", "tarvel4:", "tarvel:", "feed:"})
        if (lower.starts_with(scheme))
            return true;
    return false;
}

bool isBrowsableURL(std::string_view url) {
    const auto lower = lowercased(url);
    return lower.starts_with("http://") || lower.starts_with("https://") || lower == "about:blank" ||
           lower == "about:srcdoc";
}

// MARK: - CoreBrowserPageController

CoreBrowserPageController::CoreBrowserPageController(std::string url, bool isPrivateBrowsingEnabled, PageMaker maker)
    : m_url(std::move(url)), m_isPrivateBrowsingEnabled(isPrivateBrowsingEnabled), m_maker(std::move(maker)) {
}

CoreBrowserPageController::~CoreBrowserPageController() {
    if (m_progressBar)
        m_progressBar->invalidate();
}

std::shared_ptr<CoreBrowserPageController::WebView> CoreBrowserPageController::webView() {
    return std::dynamic_pointer_cast<WebView>(view());
}

void CoreBrowserPageController::noteUserGesture() {
    lastGestureSlot() = platform::Clock::current().now();
}

bool CoreBrowserPageController::withinUserGesture() const {
    const auto last = lastGestureSlot();
    if (last == platform::Clock::TimePoint{})
        return false;
    const auto since = platform::Clock::current().now() - last;
    return since >= platform::Clock::Duration::zero() && since <= platform::Clock::seconds(kGestureWindow);
}

void CoreBrowserPageController::loadView() {
    std::shared_ptr<platform::WebPage> page;
    if (m_maker)
        page = m_maker(m_isPrivateBrowsingEnabled);
    else
        page = platform::WebKitPage::create(m_isPrivateBrowsingEnabled ? platform::WebContext::privateBrowser()
                                                                       : platform::WebContext::browser(),
                                            std::string(appVersion()));
    auto webView = WebView::create(corekit::defaultViewFrame(), page);
    webView->setValueForKey("automaticallyAdjustsContentInsets", false);
    setView(webView);

    std::weak_ptr<CoreBrowserPageController> weak =
        std::static_pointer_cast<CoreBrowserPageController>(shared_from_this());
    page->onNavigationPolicy = [weak](const platform::NavigationAction& action) {
        auto self = weak.lock();
        return self ? self->decideNavigation(action) : platform::PolicyDecision::ignore;
    };
    page->onResponsePolicy = [](const platform::NavigationResponse& response) {
        // What the page cannot show would become WebKit's own download.
        return response.canShowMimeType ? platform::PolicyDecision::use : platform::PolicyDecision::ignore;
    };
    page->onCreate = [weak](const platform::NavigationAction& action) -> std::shared_ptr<platform::WebPage> {
        if (auto self = weak.lock())
            self->handleNewWindow(action);
        return nullptr;
    };
    page->onLoadChanged = [weak](platform::LoadEvent event) {
        auto self = weak.lock();
        auto delegate = self ? self->pageDelegate.lock() : nullptr;
        if (!delegate)
            return;
        switch (event) {
        case platform::LoadEvent::started:
            return delegate->didStartProvisionalNavigation(*self);
        case platform::LoadEvent::redirected:
            return;
        case platform::LoadEvent::committed:
            return delegate->didCommit(*self);
        case platform::LoadEvent::finished:
            return delegate->didFinish(*self);
        }
    };
    page->onLoadFailed = [weak](const std::string&, const Error& error) {
        auto self = weak.lock();
        auto delegate = self ? self->pageDelegate.lock() : nullptr;
        if (delegate)
            delegate->didFail(*self, error);
    };
    page->onIsLoadingChanged = [weak] {
        auto self = weak.lock();
        auto delegate = self ? self->pageDelegate.lock() : nullptr;
        if (delegate)
            delegate->loadingDidChange(*self);
    };
    if (isBrowsableURL(m_url))
        page->loadUri(m_url);
}

void CoreBrowserPageController::viewDidLoad() {
    CoreKitViewController::viewDidLoad();
    m_progressBar = ProgressView::create(webView());
}

void CoreBrowserPageController::installPageScript() {
    auto webView = this->webView();
    const auto& page = webView->page();
    const std::string world(kPageWorld);
    page->addUserScript(platform::UserScript{.source = kPageScript,
                                             .frames = platform::UserScript::Frames::top,
                                             .injectionTime = platform::UserScript::InjectionTime::documentStart,
                                             .world = world});
    std::weak_ptr<CoreBrowserPageController> weak =
        std::static_pointer_cast<CoreBrowserPageController>(shared_from_this());
    for (std::string_view name : {kSharingContextMessage, kSmartMagnifyMessage})
        page->addScriptMessageHandler(std::string(name), world, [weak, name](const nlohmann::json& body) {
            if (auto self = weak.lock())
                self->handleScriptMessage(name, body);
        });
}

void CoreBrowserPageController::tearDown() {
    if (m_progressBar)
        m_progressBar->invalidate();
    auto webView = isViewLoaded() ? this->webView() : nullptr;
    if (!webView)
        return;
    webView->removeScripts();
    const auto& page = webView->page();
    for (std::string_view name : {kSharingContextMessage, kSmartMagnifyMessage})
        page->removeScriptMessageHandler(std::string(name), std::string(kPageWorld));
    page->onNavigationPolicy = nullptr;
    page->onResponsePolicy = nullptr;
    page->onCreate = nullptr;
    page->onLoadChanged = nullptr;
    page->onLoadFailed = nullptr;
    page->onIsLoadingChanged = nullptr;
    page->stopLoading();
}

void CoreBrowserPageController::handleScriptMessage(std::string_view name, const nlohmann::json& body) {
    auto webView = this->webView();
    if (!webView)
        return;
    if (name == kSharingContextMessage) {
        webView->setSharingContext(body);
    } else if (name == kSmartMagnifyMessage) {
        if (!body.is_object() || !body.contains("image") || !body["image"].is_string())
            return;
        // The page may post at any time; only the user's own gesture opens the viewer.
        if (!withinUserGesture())
            return;
        webView->fetchImage(body);
    }
}

bool CoreBrowserPageController::routeAppLink(const platform::NavigationAction& action) {
    const bool clicked = action.type == platform::NavigationAction::Type::linkClicked && action.isUserGesture;
    switch (appLinkRouting) {
    case AppLinkRouting::none:
        return false;
    case AppLinkRouting::oauthCallbacks:
        // The service's own redirect brings the callback, never a click.
        return isOAuthCallback(action.uri) && routeAppURL(action.uri);
    case AppLinkRouting::userLinks:
        if (!clicked || isOAuthCallback(action.uri))
            return false;
        if (!changesData(action.uri))
            return routeAppURL(action.uri);
        if (auto confirmation = app::externalLinkConfirmation()) {
            confirmation(action.uri, [uri = action.uri](bool yes) {
                if (yes)
                    routeAppURL(uri);
            });
            return true;
        }
        return false;
    }
    return false;
}

platform::PolicyDecision CoreBrowserPageController::decideNavigation(const platform::NavigationAction& action) {
    using platform::PolicyDecision;
    const std::string& uri = action.uri;
    const auto lower = lowercased(uri);
    const bool web = lower.starts_with("http://") || lower.starts_with("https://");
    const auto flags = action.modifierFlags | CoreWebView::currentModifierFlags();
    if (web && (flags & ui::modifierFlags::command) && action.type == platform::NavigationAction::Type::linkClicked) {
        app::openInDefaultBrowser(uri, false);
        return PolicyDecision::ignore;
    }
    if (uri.empty())
        return PolicyDecision::use;
    if (isAppSchemeURL(uri)) {
        if (!routeAppLink(action))
            logLine("browser: not routing " + uri.substr(0, uri.find_first_of("?#")));
        return PolicyDecision::ignore;
    }
    if (isBrowsableURL(uri))
        return PolicyDecision::use;
    // javascript: and data: run or show page-made content under no origin of ours; they never load.
    if (lower.starts_with("javascript:") || lower.starts_with("data:"))
        return PolicyDecision::ignore;
    // mailto:, other programs' schemes: only a link the user clicked leaves, by the outside-link rules.
    if (action.type == platform::NavigationAction::Type::linkClicked && action.isUserGesture)
        app::openExternalLink(uri);
    return PolicyDecision::ignore;
}

void CoreBrowserPageController::handleNewWindow(const platform::NavigationAction& action) {
    auto webView = this->webView();
    if (!webView || action.uri.empty())
        return;
    auto inPlace = action;
    inPlace.isNewWindow = false;
    if (decideNavigation(inPlace) == platform::PolicyDecision::use)
        webView->page()->loadUri(action.uri);
}

// MARK: - WebView

std::shared_ptr<CoreBrowserPageController::WebView>
CoreBrowserPageController::WebView::create(ui::Rect frame, std::shared_ptr<platform::WebPage> page) {
    auto view = std::shared_ptr<WebView>(new WebView(frame, std::move(page)));
    view->setUp();
    std::weak_ptr<WebView> weak = view;
    const auto mask = ui::eventMask(ui::EventType::leftMouseDown) | ui::eventMask(ui::EventType::rightMouseDown) |
                      ui::eventMask(ui::EventType::keyDown) | ui::eventMask(ui::EventType::smartMagnify);
    view->m_gestureMonitor =
        ui::EventMonitor::addLocalMonitor(mask, [weak](const ui::Event& event) -> std::optional<ui::Event> {
            CoreBrowserPageController::noteUserGesture();
            if (event.type != ui::EventType::smartMagnify)
                return event;
            auto self = weak.lock();
            if (!self || !self->window())
                return event;
            const auto point = self->convertPointFromView(event.locationInWindow, nullptr);
            if (!self->bounds().contains(point))
                return event;
            self->smartMagnify(event);
            return std::nullopt;
        });
    return view;
}

void CoreBrowserPageController::WebView::smartMagnify(const ui::Event& event) {
    const auto point = convertPointFromView(event.locationInWindow, nullptr);
    const double m = page()->zoomLevel();
    // Two doubles from our own event, never page text; the page answers by posting its image.
    nlohmann::json arguments{{"x", point.x / m}, {"y", point.y / m}};
    page()->callFunction("return __tarvel__.smartMagnifyAt(x, y);", arguments, std::string(kPageWorld),
                         [](Result<nlohmann::json>) {});
}

bool CoreBrowserPageController::WebView::handleKeyPress(const ui::Event& event) {
    constexpr std::uint64_t kModifiers =
        ui::modifierFlags::shift | ui::modifierFlags::control | ui::modifierFlags::option | ui::modifierFlags::command;
    const bool escape = event.characters == U"\x1b" && !(event.modifierFlags & kModifiers);
    if (!escape)
        return CoreWebView::handleKeyPress(event);
    // After the page's key handler has returned: closing the browser lets this view and its page go.
    platform::MainQueue::async([weak = std::weak_ptr<WebView>(std::static_pointer_cast<WebView>(shared_from_this()))] {
        if (auto self = weak.lock())
            self->tryToPerform(ui::actions::cancelOperation, self.get());
    });
    return true;
}

void CoreBrowserPageController::WebView::setSharingContext(const nlohmann::json& body) {
    if (!body.is_object()) {
        m_sharingContext.reset();
        m_sharingContextJSON = nullptr;
        return;
    }
    SharingContext context;
    for (const auto& [key, value] : body.items()) {
        if (value.is_string())
            context[key] = value.get<std::string>();
        else if (value.is_number_integer())
            context[key] = value.get<std::int64_t>();
        else if (value.is_number())
            context[key] = value.get<double>();
    }
    m_sharingContext = std::move(context);
    m_sharingContextJSON = body;
}

std::optional<ui::Rect> CoreBrowserPageController::WebView::imageRect(const nlohmann::json& rect) const {
    const auto x = number(rect, "x"), y = number(rect, "y"), width = number(rect, "width"),
               height = number(rect, "height");
    if (!x || !y || !width || !height)
        return std::nullopt;
    const double m = page()->zoomLevel();
    return ui::Rect(*x * m, *y * m, *width * m, *height * m);
}

std::shared_ptr<ImageLoader> CoreBrowserPageController::WebView::loader() const {
    return m_loader ? m_loader : ImageLoader::sharedPointer();
}

void CoreBrowserPageController::WebView::viewImage(const ui::ImageRef& image) {
    const auto& context = m_sharingContextJSON;
    if (!context.is_object() || !context.contains("ref") || !context["ref"].is_number_integer() ||
        !context.contains("image") || !context["image"].is_string())
        return;
    const auto ref = context["ref"].get<std::int64_t>();
    const auto sourceRect = imageRect(context);
    if (!sourceRect)
        return;
    auto self = std::static_pointer_cast<WebView>(shared_from_this());
    auto viewer =
        CoreImageViewer::create(context["image"].get<std::string>(), image, self, *sourceRect, loader().get());
    if (!viewer)
        return;
    m_lastViewer = viewer;
    std::weak_ptr<WebView> weak = self;
    const std::string world(kPageWorld);
    viewer->show([weak, ref, world](CoreImageViewer::StartAction start) {
        if (auto view = weak.lock())
            view->page()->evaluate(refScript("setImageHidden", ref, "true, "), world, [](auto) {});
        start();
    });
    auto viewerPanel = viewer->panel();
    if (!viewerPanel)
        return;
    using Panel = CoreImageViewer::Panel;
    const auto panelOf = [](Panel& panel) {
        return std::weak_ptr<Panel>(std::dynamic_pointer_cast<Panel>(
            std::static_pointer_cast<ui::Responder>(static_cast<ui::Responder&>(panel).shared_from_this())));
    };
    // A page that has left the window may never answer a script: the viewer then closes without it.
    viewerPanel->shouldCloseHandler = [weak, ref, world, panelOf](Panel& closing) {
        auto view = weak.lock();
        if (!view || !view->window()) {
            closing.dismissToRect(std::nullopt, nullptr); // the page has gone: close in place
            return;
        }
        view->page()->evaluate(refScript("rectForImage", ref), world,
                               [weak, weakPanel = panelOf(closing)](Result<nlohmann::json> result) {
                                   auto panel = weakPanel.lock();
                                   if (!panel)
                                       return;
                                   const auto rect = result ? *result : nlohmann::json::object();
                                   auto source = weak.lock();
                                   panel->dismissToRect(source ? source->imageRect(rect) : std::nullopt, source);
                               });
    };
    viewerPanel->shouldRemoveHandler = [weak, ref, world, panelOf](Panel& removing) {
        auto view = weak.lock();
        if (!view || !view->window()) {
            // Closed in place, the panel has already faded out; a fade to the same alpha would never finish.
            removing.dismiss(removing.alpha() > 0);
            return;
        }
        view->page()->evaluate(refScript("setImageHidden", ref, "false, "), world,
                               [weakPanel = panelOf(removing)](auto) {
                                   if (auto panel = weakPanel.lock())
                                       panel->dismiss(true);
                               });
    };
}

void CoreBrowserPageController::WebView::fetchImage(const nlohmann::json& info) {
    if (!info.is_object() || !info.contains("image") || !info["image"].is_string())
        return;
    const auto address = info["image"].get<std::string>();
    std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());
    m_imageFetch = ImageLoader::Thumbnail::start(loader(), address, 0.0, [weak, info](ui::ImageRef image, auto) {
        platform::MainQueue::async([weak, info, image] {
            auto view = weak.lock();
            if (!view)
                return;
            view->m_imageFetch.reset();
            if (!image)
                return;
            view->setSharingContext(info);
            view->viewImage(image);
        });
    });
}

void CoreBrowserPageController::WebView::contextMenuWillOpen(ui::ContextMenuRequest& request) {
    CoreWebView::contextMenuWillOpen(request);
    if (!request.imageUri || !request.menu)
        return;
    // The pixels are the image loader's, by the hit test's address, so nothing but the address comes from the page.
    std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());
    auto service = app::SharingService::viewImage([weak, address = *request.imageUri] {
        auto view = weak.lock();
        if (!view)
            return;
        auto info = view->m_sharingContextJSON.is_object() ? view->m_sharingContextJSON : nlohmann::json::object();
        info["image"] = address;
        if (!info.contains("ref"))
            return; // the page script saw no image here (the viewer is showing it)
        view->fetchImage(info);
    });
    auto action = std::make_shared<app::SharingPicker::ServiceAction>(service, app::ShareItems{});
    auto item = ui::MenuItem::create(service->title(), app::SharingPicker::ServiceAction::go);
    item->setTarget(action);
    item->setRepresentedObject(action);
    request.menu->insertItem(item, 0);
    if (request.menu->items().size() > 1)
        request.menu->insertItem(ui::MenuItem::separatorItem(), 1);
}

// MARK: - ProgressView

std::shared_ptr<CoreBrowserPageController::ProgressView>
CoreBrowserPageController::ProgressView::create(const std::shared_ptr<CoreWebView>& webView) {
    const auto bounds = webView->bounds();
    auto bar = std::make_shared<ProgressView>(ui::Rect(bounds.minX(), kTop, bounds.width(), kHeight));
    bar->setAutoresizingMask(Autoresizing::widthSizable);
    webView->addSubview(bar);
    bar->addSubview(bar->m_knob);
    bar->m_page = webView->page();
    std::weak_ptr<ProgressView> weak = bar;
    webView->page()->onEstimatedProgressChanged = [weak] {
        auto self = weak.lock();
        auto page = self ? self->m_page.lock() : nullptr;
        if (page)
            self->update(page->estimatedProgress());
    };
    bar->faceDidChange();
    bar->update(webView->page()->estimatedProgress());
    return bar;
}

CoreBrowserPageController::ProgressView::ProgressView(ui::Rect frame)
    : corekit::CoreKitView(frame), m_knob(corekit::CoreKitView::create(ui::Rect(0, 1, 0, frame.height() - 2))) {
}

CoreBrowserPageController::ProgressView::~ProgressView() {
    invalidate();
}

void CoreBrowserPageController::ProgressView::invalidate() {
    if (auto page = m_page.lock())
        page->onEstimatedProgressChanged = nullptr;
    m_page.reset();
}

void CoreBrowserPageController::ProgressView::faceDidChange() {
    corekit::CoreKitView::faceDidChange();
    const auto face = corekit::face(*this);
    if (!face)
        return;
    m_knob->setBackground(face->background);
    setBackground(face->text.withAlpha(face->text.alpha() * 0.85));
}

void CoreBrowserPageController::ProgressView::update(double progress) {
    auto knob = std::static_pointer_cast<ui::AnimatableView>(m_knob);
    auto self = std::static_pointer_cast<ui::AnimatableView>(std::static_pointer_cast<ui::View>(shared_from_this()));
    ui::Rect target = m_knob->frame();
    if (progress >= 1.0) {
        m_loading = false;
        corekit::anim::AnimatableViewAnimator knobAnimator(knob);
        knobAnimator.stiffness = 100;
        target.size.width = bounds().width();
        knobAnimator.setFrame(target);
        corekit::anim::AnimatableViewAnimator barAnimator(self);
        barAnimator.setAlpha(0);
        return;
    }
    if (!m_loading) {
        corekit::anim::AnimatableViewAnimator cancel(knob);
        cancel.setFrame(corekit::anim::cancelAnimationValue<ui::Rect>());
        target = m_knob->frame();
        target.size.width = 0;
        m_knob->setFrame(target);
    }
    m_loading = true;
    corekit::anim::AnimatableViewAnimator barAnimator(self);
    barAnimator.stiffness = 100;
    barAnimator.setAlpha(1);
    corekit::anim::AnimatableViewAnimator knobAnimator(knob);
    knobAnimator.stiffness = 100;
    target.size.width = bounds().width() * std::clamp(progress, 0.0, 1.0);
    knobAnimator.setFrame(target);
}

} // namespace tarvel::web
