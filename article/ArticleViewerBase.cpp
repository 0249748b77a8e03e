/*
 * Keeps a web page and a native scroll view at the same position, in both directions. A native
 * offset change reaches layoutWebView through the scroll view's overrides; it moves the web view
 * within the content and scrolls the page by script. A scroll that starts in the page goes through
 * webViewDidScroll, which moves the native view while layout is held off, then lays out once the
 * offset is final. The embedded views look their host up through the view tree at each call and
 * cope with finding none. Snapshots render the host's own layer into an image.
 */
#include "article/ArticleViewerBase.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <cairo.h>
#include <gtk/gtk.h>

#include "corekit/controls/CoreShortcut.h"
#include "platform/support/Check.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/LayerTreeSnapshot.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/webkit/WebPage.h"

namespace tarvel {

namespace {

// Flags outside these four are masked off before the space key's modifiers are compared, so they
// cannot change the result.
constexpr std::uint64_t kModifierMask =
    ui::modifierFlags::shift | ui::modifierFlags::control | ui::modifierFlags::option | ui::modifierFlags::command;

// One handler serves every viewer in the process. As a function-local static it is built on first
// use, whatever the order in which other statics start.
ArticleViewerBase::KeyEquivalentHandler& keyEquivalentsSlot() {
    static ArticleViewerBase::KeyEquivalentHandler handler;
    return handler;
}

// The part of a view its ancestors do not cut off, in its own coordinates.
ui::Rect visibleRectOf(const ui::View& view) {
    ui::Rect visible = view.bounds();
    // Each ancestor's bounds are brought into the view's own coordinates before the cut, and the
    // walk stops early once nothing is left.
    for (auto ancestor = view.superview(); ancestor && !visible.isEmpty(); ancestor = ancestor->superview())
        visible = visible.intersection(view.convertRectFromView(ancestor->bounds(), ancestor.get()));
    return visible;
}

// A part of an image, in the image's points, at the image's own resolution.
bool isSpace(const ui::Event& event) {
    // The string must be exactly one space. Modifiers are ignored here, so shift+space matches
    // too; the caller sorts them out.
    return event.charactersIgnoringModifiers == U" ";
}

} // namespace

// The host.

std::shared_ptr<ArticleViewerBase> ArticleViewerBase::create(ui::Rect frame, std::shared_ptr<platform::WebPage> page) {
    auto host = std::shared_ptr<ArticleViewerBase>(new ArticleViewerBase(frame));
    // Setup is a second step because it calls shared_from_this, which throws until a shared_ptr
    // owns the object and so cannot run in the constructor.
    host->setUpHost(std::move(page));
    return host;
}

ArticleViewerBase::ArticleViewerBase(ui::Rect frame) : corekit::CoreKitView(frame) {
}

ArticleViewerBase::~ArticleViewerBase() = default;

void ArticleViewerBase::setUpHost(std::shared_ptr<platform::WebPage> page) {
    const double w = frame().width();
    const double h = frame().height();
    // With a host 600 high, the web view gets all 600 while the scroll view starts at 52 and is
    // 496 high. The max keeps the height from going negative in a host under 104.
    m_webView = EmbeddedWebView::create(ui::Rect{0, 0, w, h}, std::move(page));
    m_scrollView = corekit::tables::CoreScrollView::make<EmbeddedWebScrollView>(
        ui::Rect{0, kArticleWebViewInset, w, std::max(0.0, h - 2 * kArticleWebViewInset)});
    // The web view reaches under the bars above and below the scroll view.
    m_scrollView->setWantsLayer(true);
    m_scrollView->layer()->setMasksToBounds(false);
    m_scrollView->addSubview(m_webView);
    m_scrollView->setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::heightSizable);
    // Only the width follows the scroll view. The height must equal the host's, not the scroll
    // view's, and layoutWebView sets it.
    m_webView->setAutoresizingMask(Autoresizing::widthSizable);
    setAutoresizesSubviews(true);
    m_scrollView->setAutoresizesSubviews(true);
    addSubview(m_scrollView);
    // Page and scroll view both stay transparent, so what lies behind them shows through; the
    // snapshot paints the face's background itself for the same reason.
    m_webView->page()->setDrawsBackground(false);
    m_scrollView->setBackgroundColor(ui::Color::clear());
    setLatestArticleWebView(std::static_pointer_cast<ArticleViewerBase>(shared_from_this()));
}

const std::shared_ptr<platform::WebPage>& ArticleViewerBase::page() const {
    return m_webView->page();
}

void ArticleViewerBase::layout() {
    corekit::CoreKitView::layout();
    // Runs after the base layout because it reads the sizes of the host and the scroll view.
    layoutWebView(false);
}

void ArticleViewerBase::viewDidMoveToWindow() {
    corekit::CoreKitView::viewDidMoveToWindow();
    layoutWebView(false);
}

void ArticleViewerBase::layoutWebView(bool /*skipScrollSync*/) {
    // The page is scrolled by script here, so there is no owed delivery to skip: every layout brings the page along.
    if (m_wkWebViewLayoutDisabled || !m_webView)
        return;
    // The size comes from the host, which is taller than the scroll view by both insets; the
    // origin is left for the placement below.
    const ui::Size size = frame().size;
    if (m_webView->frame().size != size)
        m_webView->setFrame(ui::Rect{m_webView->frame().origin, size});

    const ui::Rect bounds = m_scrollView->bounds();
    const double y = bounds.minY();
    ui::Rect r = m_scrollView->contentRect();
    // Content shorter than the viewport counts as filling it. With content starting at 0, bottom
    // then falls back to top and the offset stays 0.
    if (r.height() < bounds.height())
        r.size.height = bounds.height();
    const double i = kArticleWebViewInset;
    const double top = r.minY() + i;
    const double bottom = std::max(top, r.maxY() - bounds.height() - i);
    // Take content 2000 high in a 496 viewport: top is 52 and bottom is 1452. At y 30 the offset
    // is 0, so the native scroll alone carries the web view through the first inset. At y 500 it
    // is 448, which puts the web view's top 52 above the viewport, level with the host's. At y
    // 1504 it holds at 1400, the furthest a 2000 page scrolls in a 600 web view.
    const double offset = y <= top ? 0 : y >= bottom ? bottom - i : y - i;

    m_webView->setFrame(ui::Rect{ui::Point{m_webView->frame().minX(), offset}, m_webView->frame().size});
    // The page gets a whole number, cut towards zero, while the web view's frame keeps the
    // fraction. An offset of 448.6 scrolls the page to 448, and 448 is what is remembered.
    const auto whole = static_cast<long long>(offset);
    m_lastWKScroll = static_cast<double>(whole);
    page()->evaluate("window.scroll(0," + std::to_string(whole) + ")", kScriptWorld, [](Result<nlohmann::json>) {});
}

void ArticleViewerBase::webViewDidScroll(double y) {
    m_lastWKScroll = y;
    // scrollToY below calls back into layoutWebView. With the flag set that call returns at once,
    // so the page is not scrolled by script before the native offset has settled.
    m_wkWebViewLayoutDisabled = true;
    // The page's offset is the native one less the inset; at the page's top the native view keeps its own place
    // within the first inset.
    const double current = m_scrollView->bounds().minY();
    const double top = m_scrollView->contentRect().minY() + kArticleWebViewInset;
    // This is the inverse of layoutWebView: page offset 448 gives native 500, which lays out at
    // 448 again. At page offset 0, any native offset up to top is already right, so 30 stays 30
    // instead of jumping to 52.
    const double target = y <= 0 && current <= top ? current : y + kArticleWebViewInset;
    if (current != target)
        m_scrollView->scrollToY(target, false);
    const bool wasDisabled = std::exchange(m_wkWebViewLayoutDisabled, false);
    if (wasDisabled)
        layoutWebView(false);
    layoutWebView(true);
}

ui::Rect ArticleViewerBase::snapshotRect() const {
    if (!window())
        return bounds();
    const auto indicators = m_scrollView->scrollIndicatorInsets();
    const auto additional = m_scrollView->additionalAdjustedContentInset();
    const double t = indicators.top + additional.top;
    const double b = indicators.bottom + additional.bottom;
    ui::Rect rect = m_scrollView->frame();
    // Moving down by t + 1 and shrinking by t + b + 2 leaves one point free at both edges. With t
    // 10 and b 0, a frame at 52 and 496 high becomes 63 and 484.
    rect.origin.y += t + 1;
    rect.size.height = std::max(0.0, rect.height() - (t + b + 2));
    return rect.intersection(visibleRectOf(*this));
}

std::optional<ui::ImageRef> ArticleViewerBase::snapshotImageWithScale(double /*scale*/) {
    const auto shown = window();
    // Without a window, a mapped GTK surface and a renderer there is nothing to render with, so
    // each of these cases gives no image.
    if (isHiddenOrHasHiddenAncestor() || !shown || !shown->contentView())
        return std::nullopt;
    auto* windowHost = ui::WindowHost::find(*shown);
    if (!windowHost || !gtk_widget_get_mapped(GTK_WIDGET(windowHost->gtkWindow())))
        return std::nullopt;
    ui::HostWidget& host = windowHost->host();
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(host.widget()));
    if (!renderer)
        return std::nullopt;
    // The pane's own tree, the native title block over the page included, drawn as the host draws a frame, on the
    // face's background: the rest of the window is neither drawn nor rendered, and nothing laid over the pane moves
    // away with its picture.
    const ui::Rect rect = convertRectToView(snapshotRect(), shown->contentView().get());
    // From here rect is in the content view's coordinates, in points; the background area and the
    // viewport are both derived from it.
    if (rect.isEmpty())
        return std::nullopt;
    const int scale = host.scaleFactor();
    host.snapshotter().allocateNativeChildren();
    GtkSnapshot* snapshot = gtk_snapshot_new();
    // The tree is recorded in points and scaled up to device pixels, so the viewport below must be
    // multiplied by the same scale to frame the same area.
    if (scale != 1)
        gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
    const auto colour = face()->background.color.rgba();
    const GdkRGBA background{float(colour.red), float(colour.green), float(colour.blue), float(colour.alpha)};
    const graphene_rect_t area =
        GRAPHENE_RECT_INIT(float(rect.minX()), float(rect.minY()), float(rect.width()), float(rect.height()));
    // The background goes in first because later content is drawn over it.
    gtk_snapshot_append_color(snapshot, &background, &area);
    if (!host.snapshotter().snapshotLayer(snapshot, *layer(), scale)) {
        // Freeing the snapshot hands back a node reference, or null if nothing was recorded, so
        // the failure path has to release it as well.
        if (GskRenderNode* dropped = gtk_snapshot_free_to_node(snapshot))
            gsk_render_node_unref(dropped);
        return std::nullopt;
    }
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return std::nullopt;
    const graphene_rect_t viewport =
        GRAPHENE_RECT_INIT(static_cast<float>(rect.minX() * scale), static_cast<float>(rect.minY() * scale),
                           static_cast<float>(rect.width() * scale), static_cast<float>(rect.height() * scale));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    // The node is no longer needed once rendering returns, and releasing it before the texture
    // check covers both outcomes.
    gsk_render_node_unref(node);
    if (!texture)
        return std::nullopt;
    // A texture downloads as premultiplied native-endian ARGB, the layout of a Cairo image surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gdk_texture_get_width(texture),
                                                          gdk_texture_get_height(texture));
    // Cairo requires a flush before its pixels are written directly and mark_dirty afterwards, or
    // it may work from stale contents.
    cairo_surface_flush(surface);
    gdk_texture_download(texture, cairo_image_surface_get_data(surface),
                         static_cast<gsize>(cairo_image_surface_get_stride(surface)));
    cairo_surface_mark_dirty(surface);
    g_object_unref(texture);
    // The surface is in device pixels and the size in points: an 800 by 484 rect at scale 2 gives
    // 1600 by 968 pixels still measured as 800 by 484.
    return ui::Image::adopt(surface, rect.size);
}

void ArticleViewerBase::setMainMenuKeyEquivalents(KeyEquivalentHandler handler) {
    TARVEL_UI_ASSERT_MAIN();
    // Replaces the handler for all viewers at once; an empty function removes it, and
    // handleKeyPress tests for that.
    keyEquivalentsSlot() = std::move(handler);
}

const ArticleViewerBase::KeyEquivalentHandler& ArticleViewerBase::mainMenuKeyEquivalents() {
    return keyEquivalentsSlot();
}

void ArticleViewerBase::evaluateScript(const std::string& script, Completion completion) {
    page()->evaluate(script, kScriptWorld, [completion = std::move(completion)](Result<nlohmann::json> value) {
        // The completion may be empty. A failed script arrives as nullopt, without its error.
        if (completion)
            completion(value ? std::optional<nlohmann::json>(std::move(*value)) : std::nullopt);
    });
}

void ArticleViewerBase::reload() {
    page()->reload();
}

void ArticleViewerBase::stopLoading() {
    page()->stopLoading();
}

// The web view.

std::shared_ptr<ArticleViewerBase::EmbeddedWebView>
ArticleViewerBase::EmbeddedWebView::create(ui::Rect frame, std::shared_ptr<platform::WebPage> page) {
    auto view = std::shared_ptr<EmbeddedWebView>(new EmbeddedWebView(frame, std::move(page)));
    view->setUp();
    // The page stores these callbacks and the view holds the page, so a strong pointer here would
    // keep both alive in a cycle. Once the view is gone, the wheel callback returns false and the
    // mouse callback does nothing.
    std::weak_ptr<EmbeddedWebView> weak = view;
    view->page()->onScrollWheel = [weak](const ui::Event& event) {
        auto self = weak.lock();
        return self && self->handleScrollWheel(event);
    };
    view->page()->onMouseDown = [weak](const ui::Event&) {
        auto self = weak.lock();
        if (auto* article = self ? self->host() : nullptr)
            article->clearSharingContext();
    };
    return view;
}

ArticleViewerBase::EmbeddedWebScrollView* ArticleViewerBase::EmbeddedWebView::scrollView() const {
    // The web view sits in the scroll view's content view.
    for (auto view = superview(); view; view = view->superview())
        if (auto* scroll = dynamic_cast<EmbeddedWebScrollView*>(view.get()))
            return scroll;
    return nullptr;
}

ArticleViewerBase* ArticleViewerBase::EmbeddedWebView::host() const {
    // Null when the web view is outside a scroll view or that scroll view is not directly inside a
    // host; callers check for it.
    auto* scroll = scrollView();
    return scroll ? scroll->host() : nullptr;
}

bool ArticleViewerBase::EmbeddedWebView::handleScrollWheel(const ui::Event& event) {
    auto* scroll = scrollView();
    if (!scroll)
        return false;
    // The article never scrolls sideways: the column navigation reads horizontal deltas elsewhere.
    ui::Event vertical = event;
    // Both horizontal fields are cleared on a copy, since the event is const. The result is true
    // whether or not the scroll view could move.
    vertical.deltaX = 0;
    vertical.scrollingDeltaX = 0;
    scroll->scrollWheel(vertical);
    return true;
}

bool ArticleViewerBase::EmbeddedWebView::performKeyEquivalent(const ui::Event& event) {
    if (!isSpace(event))
        return false;
    // Plain space pages down and shift+space pages up. Control+space is refused, so handleKeyPress
    // goes on to offer it to the superview.
    const auto modifiers = event.modifierFlags & kModifierMask;
    if (modifiers != 0 && modifiers != ui::modifierFlags::shift)
        return false;
    if (auto* scroll = scrollView()) {
        if (modifiers == 0)
            scroll->pageDown(this);
        else
            scroll->pageUp(this);
    }
    // The key counts as taken even when there is no scroll view to page.
    return true;
}

bool ArticleViewerBase::EmbeddedWebView::handleKeyPress(const ui::Event& event) {
    CoreWebView::handleKeyPress(event); // records the modifiers for the hover bubble; the arrows go to the window
    if (corekit::isLeftArrowKey(event) || corekit::isRightArrowKey(event))
        return true;
    const char32_t first = event.characters.empty() ? 0 : event.characters.front();
    // A back tab can arrive as U+0019 or as a tab with shift held; both select the previous key
    // view. Tabs are consumed here even without a window, so the menu handler below does not see
    // them.
    if (first == U'\t' || first == U'\x19') {
        if (auto shown = window()) {
            const bool back = first == U'\x19' || (event.modifierFlags & ui::modifierFlags::shift);
            if (back)
                shown->selectPreviousKeyView();
            else
                shown->selectNextKeyView();
        }
        return true;
    }
    // The menu is asked before the space rule, so an accelerator bound to space wins over paging.
    if (const auto& menu = mainMenuKeyEquivalents(); menu && menu(event))
        return true;
    if (performKeyEquivalent(event))
        return true;
    if (auto parent = superview())
        parent->keyDown(event);
    return true; // the page's own key handling is never reached
}

std::string ArticleViewerBase::EmbeddedWebView::openLinkTitle(const std::string& url) {
    if (auto* article = host())
        if (auto text = article->hoverTextForUrl(url))
            return *text;
    return CoreWebView::openLinkTitle(url);
}

std::optional<corekit::CoreContextShareable::SharingContext>
ArticleViewerBase::EmbeddedWebView::sharingContext() const {
    auto* article = host();
    return article && article->isArticle() ? article->articleSharingContext() : std::nullopt;
}

void ArticleViewerBase::EmbeddedWebView::viewImage(const ui::ImageRef& /*image*/) {
    // The page knows which picture the menu was over; it shows it from its own reference.
    if (auto* article = host(); article && article->isArticle())
        article->viewContextImage();
}

void ArticleViewerBase::EmbeddedWebView::contextMenuWillOpen(ui::ContextMenuRequest& request) {
    auto* article = host();
    if (!article || !article->isArticle())
        return;
    // Outside an article, or without a picker, the request is left as it came.
    if (auto picker = corekit::SharingServicePicker::shared())
        picker->rebuildContextMenu(request, *this, article->contextMenuArticle());
}

bool ArticleViewerBase::EmbeddedWebView::belongsToArticle() const {
    auto* article = host();
    return article && article->isArticle();
}

void ArticleViewerBase::EmbeddedWebView::didScrollWhileSelecting(double y) {
    // Entry point for scrolling that begins in the page; y is a page offset, not a native one.
    if (auto* article = host())
        article->webViewDidScroll(y);
}

// The scroll view.

ArticleViewerBase* ArticleViewerBase::EmbeddedWebScrollView::host() const {
    return dynamic_cast<ArticleViewerBase*>(superview().get());
}

bool ArticleViewerBase::EmbeddedWebScrollView::pageDown(ui::Responder* sender) {
    // When the article declines the scroll the key is still reported as handled, so nothing else
    // acts on it. Direction is 1 for down and -1 for up.
    if (auto* article = host(); article && !article->shouldSpacebarScroll(1))
        return true;
    return CoreScrollView::pageDown(sender);
}

bool ArticleViewerBase::EmbeddedWebScrollView::pageUp(ui::Responder* sender) {
    if (auto* article = host(); article && !article->shouldSpacebarScroll(-1))
        return true;
    return CoreScrollView::pageUp(sender);
}

void ArticleViewerBase::EmbeddedWebScrollView::setContentOffsetY(double y) {
    // The base call comes first because layoutWebView reads the offset back from the scroll view's
    // bounds. Reversed, the page would trail by one change.
    CoreScrollView::setContentOffsetY(y);
    if (auto* article = host())
        article->layoutWebView(false);
}

void ArticleViewerBase::EmbeddedWebScrollView::scrollToY(double y, bool animated) {
    CoreScrollView::scrollToY(y, animated);
    if (auto* article = host())
        article->layoutWebView(false);
}

void ArticleViewerBase::EmbeddedWebScrollView::willBeginDragging() {
    // Lines the page up with the current native offset before the drag starts to change it.
    if (auto* article = host())
        article->layoutWebView(false);
    CoreScrollView::willBeginDragging();
}

} // namespace tarvel
