#include "web/CoreWebView.h"

#include <algorithm>
#include <cmath>

#include "appcore/DefaultBrowser.h"
#include "corekit/base/CoreContextShareable.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/base/SharingServicePicker.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/windows/CoreWindow.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Check.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostedView.h"
#include "platform/webkit/WebContext.h"
#include "platform/webkit/WebKitPage.h"
#include "store/Items.h"
#include "web/PageText.h"

namespace tarvel {

namespace {

constexpr std::string_view kDidScroll = "didScroll";
constexpr std::string_view kHover = "hover";
constexpr std::string_view kOwnMenu = "tarvel-context";

constexpr const char* kDidScrollScript = R"js(window.addEventListener("scroll", function () {
    window.webkit.messageHandlers.didScroll.postMessage({x: window.scrollX, y: window.scrollY});
}, true);)js";

constexpr const char* kHoverScript = R"js(window.addEventListener("mouseover", function (event) {
    var target = event.target;
    var info = {tagName: target && target.tagName ? target.tagName.toLowerCase() : ""};
    if (info.tagName === "a") {
        info.WebElementLinkURL = target.href;
        info.WebElementLinkTitleKey = target.innerText;
    } else {
        for (var node = target ? target.parentNode : null; node && node.nodeType === 1; node = node.parentNode) {
            if (node.tagName.toLowerCase() === "a") {
                info.WebElementLinkURL = node.href;
                break;
            }
        }
    }
    window.webkit.messageHandlers.hover.postMessage(info);
});)js";

std::optional<std::string>& userAgentSlot() {
    static std::optional<std::string> agent;
    return agent;
}

std::uint64_t& modifierFlagsSlot() {
    static std::uint64_t flags = 0;
    return flags;
}

} // namespace

std::shared_ptr<CoreWebView> CoreWebView::create(ui::Rect frame, platform::WebContext& context) {
    return create(frame, platform::WebKitPage::create(context, std::string(appVersion())));
}

std::shared_ptr<CoreWebView> CoreWebView::create(ui::Rect frame, std::shared_ptr<platform::WebPage> page) {
    auto view = std::shared_ptr<CoreWebView>(new CoreWebView(frame, std::move(page)));
    view->setUp();
    return view;
}

CoreWebView::CoreWebView(ui::Rect frame, std::shared_ptr<platform::WebPage> page)
    : ui::View(frame), m_page(std::move(page)) {
    TARVEL_CHECK(m_page);
    setWantsLayer(true);
    setAutoresizesSubviews(true);
    if (GtkWidget* widget = m_page->widget()) {
        m_pageView = ui::HostedView::create(widget, bounds());
        m_pageView->setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::heightSizable);
    }
}

CoreWebView::~CoreWebView() {
    m_page->onContextMenu = nullptr;
    m_page->onKeyPress = nullptr;
    // A bubble in the toolbar stays there otherwise; one among this view's subviews goes with it.
    if (m_hoverView && std::ranges::find(subviews(), m_hoverView) == subviews().end())
        m_hoverView->removeFromSuperview();
}

// The bubble may stand in the column's toolbar, which outlives the page: it leaves with the page.
void CoreWebView::viewDidMoveToWindow() {
    ui::View::viewDidMoveToWindow();
    if (!window() && m_hoverView)
        setHoverUrl(std::nullopt, true);
}

void CoreWebView::setUp() {
    if (m_pageView)
        addSubview(m_pageView);
    if (!userAgentSlot()) {
        // WebKit's settings build the agent, with our name and version after WebKit's own; no page is asked.
        if (auto agent = m_page->userAgent(); !agent.empty())
            userAgentSlot() = std::move(agent);
    }
    installScripts();
    std::weak_ptr<CoreWebView> weak = std::static_pointer_cast<CoreWebView>(shared_from_this());
    m_flagsChangedMonitor = ui::EventMonitor::addLocalMonitor(
        ui::eventMask(ui::EventType::flagsChanged), [weak](const ui::Event& event) -> std::optional<ui::Event> {
            modifierFlagsSlot() = event.modifierFlags;
            if (auto self = weak.lock())
                self->setHoverUrl(self->m_hoverUrl, false);
            return event;
        });
    m_page->onContextMenu = [weak](ui::ContextMenuRequest& request) {
        auto self = weak.lock();
        if (!self || request.identifier == kOwnMenu)
            return; // the program's own menus come as they are
        self->contextMenuWillOpen(request);
    };
    m_page->onKeyPress = [weak](const ui::Event& event) {
        auto self = weak.lock();
        // The page took the key past the window: made current here, so a held key's repeats are known downstream.
        ui::Window::CurrentEventScope current(event);
        return self && self->handleKeyPress(event);
    };
}

platform::WebContext& CoreWebView::sharedProcessPool() {
    return platform::WebContext::article();
}

const std::optional<std::string>& CoreWebView::cachedUserAgent() {
    TARVEL_UI_ASSERT_MAIN();
    return userAgentSlot();
}

std::uint64_t CoreWebView::currentModifierFlags() {
    return modifierFlagsSlot();
}

void CoreWebView::installScripts() {
    using platform::UserScript;
    std::weak_ptr<CoreWebView> weak = std::static_pointer_cast<CoreWebView>(shared_from_this());
    const auto handlerFor = [weak](std::string_view name) {
        return [weak, name](const nlohmann::json& body) {
            if (auto self = weak.lock())
                self->handleScriptMessage(name, body);
        };
    };
    m_page->addUserScript(UserScript{.source = kDidScrollScript,
                                     .frames = UserScript::Frames::top,
                                     .injectionTime = UserScript::InjectionTime::documentEnd});
    m_page->addScriptMessageHandler(std::string(kDidScroll), "", handlerFor(kDidScroll));
    m_page->addUserScript(UserScript{.source = kHoverScript,
                                     .frames = UserScript::Frames::all,
                                     .injectionTime = UserScript::InjectionTime::documentEnd});
    m_page->addScriptMessageHandler(std::string(kHover), "", handlerFor(kHover));
}

void CoreWebView::removeScripts() {
    m_page->removeAllUserScripts();
    m_page->removeScriptMessageHandler(std::string(kDidScroll), "");
    m_page->removeScriptMessageHandler(std::string(kHover), "");
}

void CoreWebView::didScrollWhileSelecting(double /*y*/) {
}

void CoreWebView::handleScriptMessage(std::string_view name, const nlohmann::json& body) {
    if (name == kDidScroll) {
        if (!body.is_object() || !body.contains("x") || !body.contains("y") || !body["x"].is_number() ||
            !body["y"].is_number())
            return;
        m_contentOffset = ui::Point{body["x"].get<double>(), body["y"].get<double>()};
        if (auto* window = dynamic_cast<corekit::CoreWindow*>(this->window().get());
            window && window->isProbablySelectingInWebView())
            didScrollWhileSelecting(m_contentOffset.y);
    } else if (name == kHover) {
        bool strings = body.is_object();
        if (strings)
            for (const auto& [key, value] : body.items())
                strings = strings && value.is_string();
        if (strings && body.contains("WebElementLinkURL"))
            setHoverUrl(body["WebElementLinkURL"].get<std::string>(), false);
        else
            setHoverUrl(std::nullopt, false);
    }
}

std::string CoreWebView::openLinkTitle(const std::string& url) {
    if (currentModifierFlags() & ui::modifierFlags::command)
        if (const auto browser = app::defaultBrowserName())
            return platform::fillingPlaceholders(platform::localizedString("Open \"%@\" in %@"), url, *browser);
    return url;
}

void CoreWebView::setHoverUrl(std::optional<std::string> url, bool hidden) {
    m_hoverUrl = std::move(url);
    if (!m_hoverUrl || hidden) {
        if (m_hoverView)
            m_hoverView->removeFromSuperview();
        m_hoverView = nullptr;
        return;
    }
    if (m_hoverView)
        m_hoverView->removeFromSuperview();
    else
        m_hoverView = HoverView::create();

    const auto font = [] {
        std::lock_guard lock(corekit::fonts::fontCacheLock());
        return corekit::fonts::cachedSystemFont(12, ui::FontWeight::regular, false);
    }();
    // The address comes from the page: decoded escapes could hide control characters, and its length is the page's.
    const std::string text = openLinkTitle(pageText(removingPercentEncoding(*m_hoverUrl).value_or(*m_hoverUrl)));
    const auto face = corekit::face(*this);
    m_hoverView->setBackground(face->toolbar.background);
    const auto& label = m_hoverView->labelView();
    label->setTextColor(face->toolbar.text);
    label->setFont(font);
    label->setText(text);

    auto* sizeable = dynamic_cast<ui::SizeableViewController*>(corekit::viewController(*this).get());
    if (auto toolbar = sizeable ? sizeable->toolbarController() : nullptr) {
        const auto& bar = toolbar->view();
        const ui::Rect barBounds = bar->bounds();
        bar->addSubview(m_hoverView);
        m_hoverView->setFrame(ui::Rect{8, 4, barBounds.width() - 8, barBounds.height() - 8});
        return;
    }
    // In this view's own coordinates: 4 points above its bottom edge, wherever the view sits in its superview.
    const double height = std::ceil(font->ascender() + std::abs(font->descender())) + 4;
    const double textWidth = ui::TextLayout(text, *font).widestLineWidth();
    const double width = std::min(std::ceil(textWidth) + 8, bounds().width() - 8);
    addSubview(m_hoverView);
    m_hoverView->setFrame(ui::Rect{4, bounds().maxY() - 4 - height, width, height});
}

void CoreWebView::contextMenuWillOpen(ui::ContextMenuRequest& request) {
    // WebKitGTK's menus have no share item to find; a menu over an address gets the program's sharing entries.
    if (!request.hasAddress())
        return;
    if (auto picker = corekit::SharingServicePicker::shared())
        picker->rebuildContextMenu(request, *this, {});
}

bool CoreWebView::handleKeyPress(const ui::Event& event) {
    modifierFlagsSlot() = event.modifierFlags;
    if (!corekit::isLeftArrowKey(event) && !corekit::isRightArrowKey(event))
        return false;
    // The window turns them into moveLeft:/moveRight: for the column navigation; without a window they are dropped.
    if (auto window = this->window())
        window->keyDown(event);
    return true;
}

bool CoreWebView::setValueForKey(std::string_view key, const std::any& /*value*/) {
    return key == "automaticallyAdjustsContentInsets" || key == "topContentInset";
}

std::shared_ptr<CoreWebView::HoverView> CoreWebView::HoverView::create() {
    auto view = std::make_shared<HoverView>();
    view->addSubview(view->m_labelView); // a view joins its superview once shared
    return view;
}

CoreWebView::HoverView::HoverView()
    : corekit::CoreBackgroundView(corekit::defaultViewFrame()),
      m_labelView(corekit::CoreLabel::create(corekit::defaultViewFrame().insetBy(ui::EdgeInsets{0, 4, 0, 4}))) {
    m_labelView->setTruncation(corekit::String::Truncation::middle);
    setWantsLayer(true);
    layer()->setMasksToBounds(true);
    layer()->setCornerRadius(3);
}

void CoreWebView::HoverView::setFrame(ui::Rect frame) {
    corekit::CoreBackgroundView::setFrame(frame);
    if (frame.width() > 8)
        m_labelView->setFrame(bounds().insetBy(ui::EdgeInsets{0, 4, 0, 4}));
}

} // namespace tarvel
