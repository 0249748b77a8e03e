#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/base/CoreContextShareable.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/SharingServicePicker.h"
#include "corekit/tables/CoreScrollView.h"
#include "feeds/ArticleScriptEvaluator.h"
#include "platform/ui/Image.h"
#include "web/CoreWebView.h"

namespace tarvel::platform {
class WebPage;
}

namespace tarvel {

// The view that hosts the article page: the toolkit's scroll view does all the scrolling (wheel, momentum, rubber
// band, keys) while the web view, as large as the host, sits over the visible part of the native content and its
// page is scrolled to match, so the page seems to scroll natively. The page never sees the user's wheel or keys.
// The owner sets the scroll view's content height to the page's document height. Thread: main.
class ArticleViewerBase : public corekit::CoreKitView, public ArticleScriptEvaluator {
public:
    class EmbeddedWebView;
    class EmbeddedWebScrollView;

    // How far the scroll view stands clear of the host's top and bottom (the bars), and so how far the web view
    // reaches past it on each side.
    static constexpr double kArticleWebViewInset = 52;
    // The script world of the program's own page scripts and message handlers: page and frame scripts cannot
    // reach it.
    static constexpr const char* kScriptWorld = "tarvel";

    // A host over a page (a WebKit page of the article context, or a fake page in tests).
    static std::shared_ptr<ArticleViewerBase> create(ui::Rect frame, std::shared_ptr<platform::WebPage> page);
    ~ArticleViewerBase() override;

    const std::shared_ptr<EmbeddedWebScrollView>& scrollView() const { return m_scrollView; }
    const std::shared_ptr<EmbeddedWebView>& wkWebView() const { return m_webView; }
    const std::shared_ptr<platform::WebPage>& page() const;

    // While set, the web view is neither moved nor its page scrolled (a content transaction holds the page).
    bool wkWebViewLayoutDisabled() const { return m_wkWebViewLayoutDisabled; }
    void setWkWebViewLayoutDisabled(bool disabled) { m_wkWebViewLayoutDisabled = disabled; }
    // The page offset the host last brought the page to.
    double lastWKScroll() const { return m_lastWKScroll; }

    // Puts the web view over the visible part of the native content and scrolls its page to match.
    virtual void layoutWebView(bool skipScrollSync = false);
    // The page scrolled itself to y (a selection dragged past an edge): the native view follows without animation,
    // to the offset that shows the page there.
    virtual void webViewDidScroll(double y);
    void scrollToPageOffset(double y) { webViewDidScroll(y); }

    // What the article view answers for its embedded views; the host alone has no article.
    virtual bool shouldSpacebarScroll(int /*direction*/) { return true; }
    virtual std::optional<std::string> hoverTextForUrl(const std::string& /*url*/) { return std::nullopt; }
    // The context the page's menu shares, and its image shown large; only an article view has them.
    virtual bool isArticle() const { return false; }
    virtual std::optional<corekit::CoreContextShareable::SharingContext> articleSharingContext() const {
        return std::nullopt;
    }
    virtual void viewContextImage() {}
    // What the page's menu shares over no address: the article's address, id and title; none outside an article.
    virtual corekit::SharingServicePicker::Article contextMenuArticle() const { return {}; }
    // A mouse-down in the page ends the context of the last menu: the page posts a new one for the next.
    virtual void clearSharingContext() {}

    // The scroll view's frame less its insets and a point at each edge, within the visible rectangle; outside a
    // window, the bounds.
    ui::Rect snapshotRect() const;
    // What the pane's own tree shows inside snapshotRect, on its face's background, rendered as the host draws a
    // frame (the native views of the page included, nothing laid over the pane); none while hidden or off screen.
    // The scale is not used: the picture is at the window's.
    std::optional<ui::ImageRef> snapshotImageWithScale(double scale);

    // Key presses the menu's accelerators may take before the page's own rules (the shell installs its main
    // menu's key equivalents); none leaves them to the web view.
    using KeyEquivalentHandler = std::function<bool(const ui::Event&)>;
    static void setMainMenuKeyEquivalents(KeyEquivalentHandler handler);
    static const KeyEquivalentHandler& mainMenuKeyEquivalents();

    void layout() override;
    void viewDidMoveToWindow() override;

    // The page's functions ("tarvel.reader(…)"), in the program's script world.
    void evaluateScript(const std::string& script, Completion completion) override;

    void reload();
    void stopLoading();

protected:
    explicit ArticleViewerBase(ui::Rect frame);
    // Makes the views over the page and registers the host as the newest article web view; create calls it once
    // the object is owned.
    void setUpHost(std::shared_ptr<platform::WebPage> page);

private:
    std::shared_ptr<EmbeddedWebScrollView> m_scrollView;
    std::shared_ptr<EmbeddedWebView> m_webView;
    bool m_wkWebViewLayoutDisabled = false;
    double m_lastWKScroll = 0;
};

// The article's web view: its wheel events go to the scroll view (horizontal deltas dropped), space pages,
// Tab moves the key view, and every other key goes to the menu's accelerators, then the superview.
class ArticleViewerBase::EmbeddedWebView final : public CoreWebView, public corekit::CoreContextShareable {
public:
    static std::shared_ptr<EmbeddedWebView> create(ui::Rect frame, std::shared_ptr<platform::WebPage> page);

    // The article view's sharing context, none outside one.
    std::optional<SharingContext> sharingContext() const override;
    bool canViewImage() const override { return belongsToArticle(); }
    void viewImage(const ui::ImageRef& image) override;
    bool belongsToArticle() const override;

    bool handleKeyPress(const ui::Event& event) override;
    std::string openLinkTitle(const std::string& url) override;
    // In an article view the menu shares what is under the pointer, else the article; elsewhere it stays WebKit's.
    void contextMenuWillOpen(ui::ContextMenuRequest& request) override;
    void didScrollWhileSelecting(double y) override;
    // Space pages the scroll view; true when the key was taken.
    bool performKeyEquivalent(const ui::Event& event);
    bool handleScrollWheel(const ui::Event& event);

    // The host when the web view sits in one.
    ArticleViewerBase* host() const;

private:
    using CoreWebView::CoreWebView;
    EmbeddedWebScrollView* scrollView() const;
};

// The native scroll view under the web view: every offset change lays the web view out again.
class ArticleViewerBase::EmbeddedWebScrollView final : public corekit::tables::CoreScrollView {
public:
    using CoreScrollView::CoreScrollView;

    bool acceptsFirstResponder() const override { return false; }
    bool pageDown(ui::Responder* sender) override;
    bool pageUp(ui::Responder* sender) override;
    void setContentOffsetY(double y) override;
    void scrollToY(double y, bool animated) override;
    void willBeginDragging() override;

    ArticleViewerBase* host() const;
};

} // namespace tarvel
