#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "corekit/base/CoreBackgroundView.h"
#include "corekit/base/CoreLabel.h"
#include "corekit/base/WindowRoles.h"
#include "platform/ui/ContextMenuRequest.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/View.h"
#include "platform/webkit/WebPage.h"

namespace tarvel::platform {
class WebContext;
}

namespace tarvel::ui {
class HostedView;
}

namespace tarvel {

// The web view under every web view of the program (the article page, the in-app browser's pages): one page of a
// web context shown as a native child at this view's frame, with the page's scroll position and the link under the
// mouse reported by page scripts, the hover bubble that shows that link, arrows that move between columns instead
// of scrolling sideways, and the program's sharing entries in the context menu. Thread: main.
class CoreWebView : public ui::View, public corekit::roles::WebView {
public:
    class HoverView;

    // A page of the context (the shared one, for the program's own pages), in a WebKit view.
    static std::shared_ptr<CoreWebView> create(ui::Rect frame, platform::WebContext& context = sharedProcessPool());
    // A view over a page made elsewhere (a fake page in tests, a page WebKit asked for).
    static std::shared_ptr<CoreWebView> create(ui::Rect frame, std::shared_ptr<platform::WebPage> page);
    ~CoreWebView() override;

    // The context of the program's own pages.
    static platform::WebContext& sharedProcessPool();
    // The user agent WebKit's settings give the first web view: the program's name and version after WebKit's
    // own, as the in-app browser sends it. None before the first web view.
    static const std::optional<std::string>& cachedUserAgent();

    const std::shared_ptr<platform::WebPage>& page() const { return m_page; }
    ui::Point contentOffset() const { return m_contentOffset; }
    const std::optional<std::string>& hoverUrl() const { return m_hoverUrl; }
    const std::shared_ptr<HoverView>& hoverView() const { return m_hoverView; }

    // The bubble's text for a link address: "Open "<address>" in <browser>" while Command (Ctrl) is held and a
    // default browser is known, else the address.
    virtual std::string openLinkTitle(const std::string& url);
    // Shows, moves or removes the bubble for an address; none or hidden removes it.
    virtual void setHoverUrl(std::optional<std::string> url, bool hidden);
    // Adjusts a context menu the page is about to open: the program's sharing entries over a link, image or media.
    virtual void contextMenuWillOpen(ui::ContextMenuRequest& request);
    virtual void removeScripts();
    virtual void installScripts();
    // Called while a text selection is dragged and the page scrolls; nothing here.
    virtual void didScrollWhileSelecting(double y);

    // A script message by name: "didScroll" and "hover"; any other is ignored.
    void handleScriptMessage(std::string_view name, const nlohmann::json& body);
    // Key presses before the page sees them: left and right arrows go to the window; true when taken.
    virtual bool handleKeyPress(const ui::Event& event);
    // Callers set "automaticallyAdjustsContentInsets" and "topContentInset" on every web view; this one has neither,
    // and accepts them as no-ops. False for any other key, which sets nothing.
    bool setValueForKey(std::string_view key, const std::any& value);

    void viewDidMoveToWindow() override;

    // The modifier keys last reported to any web view's monitor, or held during its last key event.
    static std::uint64_t currentModifierFlags();

protected:
    explicit CoreWebView(ui::Rect frame, std::shared_ptr<platform::WebPage> page);
    // Installs the scripts, the modifier monitor and the page's callbacks; a subclass's create calls it once its
    // object exists.
    void setUp();

private:
    std::shared_ptr<platform::WebPage> m_page;
    std::shared_ptr<ui::HostedView> m_pageView; // none without a widget
    ui::EventMonitor m_flagsChangedMonitor;
    std::shared_ptr<HoverView> m_hoverView;
    std::optional<std::string> m_hoverUrl;
    ui::Point m_contentOffset;
};

// The bubble at the bottom of a web view (or over its controller's toolbar) with the link under the mouse.
class CoreWebView::HoverView : public corekit::CoreBackgroundView {
public:
    static std::shared_ptr<HoverView> create();
    HoverView();
    const std::shared_ptr<corekit::CoreLabel>& labelView() const { return m_labelView; }
    void setFrame(ui::Rect frame) override;

private:
    std::shared_ptr<corekit::CoreLabel> m_labelView;
};

} // namespace tarvel
