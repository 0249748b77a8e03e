/*
 * Shows a picture over its host window, growing it out of its source view and shrinking it away on
 * close. create picks the picture and builds the viewer; show puts it in a panel over the host and
 * hands the caller a function that starts the opening spring. Springs, pinches and smart zooms all
 * move the viewer through its setFrame, which lays out the title bar and lets the panel place the
 * picture inside. Input enters at Panel::sendEvent. The button, keys, double click and pinch all
 * close through Panel::close, which acts once and by default leads to dismissToRect and then
 * orderOutNow.
 */
#include "web/CoreImageViewer.h"

#include <algorithm>
#include <cmath>

#include "appcore/SharingPicker.h"
#include "appcore/SharingService.h"
#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/BackingScale.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/Icons.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/text/URLString.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"
#include "platform/ui/Transaction.h"
#include "web/BoundedImageDecoder.h"
#include "web/ImageLoader.h"

namespace tarvel::web {
namespace {

using namespace imageviewer;
using Autoresizing = ui::View::Autoresizing;

constexpr double kOpenStiffness = 600;
constexpr double kSettleStiffness = 300;
constexpr double kSettleDampiness = 20.784609690826528; // 0.6 × 2·√300
constexpr double kCloseStiffness = 1000;
constexpr double kCloseDampiness = 53.75872022286244; // 0.85 × 2·√1000
constexpr double kBackdropTint = 0.2;
constexpr std::uint16_t kKeypadEnter = 76;

// The viewer never decodes more than this on a side at full size; larger pictures are decoded downscaled.
constexpr BoundedImageDecoder kDecoder{8192, 16384};

// The pinch's frame is the viewer's; a size the viewer's rules refuse (none, here) reads back unchanged.
class ViewerFrame final : public FrameTarget {
public:
    // Holds a plain reference, so it must not outlive the panel; magnify makes one on the stack
    // for the length of a call.
    explicit ViewerFrame(CoreImageViewer::Panel& panel) : m_panel(panel) {}
    ui::Rect frame() const override { return m_panel.viewerFrame(); }
    void setFrame(ui::Rect frame) override { m_panel.setViewerFrame(frame); }

private:
    CoreImageViewer::Panel& m_panel;
};

} // namespace

// A cached response that decodes to a non-empty picture replaces the image passed in; if any step
// of that fails, the passed image stays. With no usable picture from either, the result is null,
// so callers must check it.
std::shared_ptr<CoreImageViewer> CoreImageViewer::create(std::string imageUrl, ui::ImageRef image,
                                                         const std::shared_ptr<ui::View>& sourceView,
                                                         ui::Rect sourceRect, ImageLoader* loader) {
    if (loader)
        if (auto cached = loader->cachedResponse(imageUrl))
            if (auto decoded = kDecoder.decode(cached->data); decoded && *decoded && !(*decoded)->isEmpty())
                image = *decoded;
    if (!image || image->isEmpty())
        return nullptr;
    auto viewer = std::make_shared<CoreImageViewer>(std::move(imageUrl), image, sourceView, sourceRect);
    viewer->build(std::move(image)); // adding subviews needs the viewer owned
    return viewer;
}

CoreImageViewer::CoreImageViewer(std::string imageUrl, ui::ImageRef image, const std::shared_ptr<ui::View>& sourceView,
                                 ui::Rect sourceRect)
    : CoreKitView(sourceRect), m_sourceView(sourceView), m_sourceRect(sourceRect), m_imageUrl(std::move(imageUrl)) {
    // Counted in pixels, not points. The image is dereferenced unchecked, which is why create
    // refuses a null one first.
    m_naturalSize = {double(image->pixelWidth()), double(image->pixelHeight())};
}

void CoreImageViewer::build(ui::ImageRef image) {
    m_contentView = std::make_shared<ImageView>(ui::Rect({0, 0}, m_naturalSize), std::move(image));
    m_contentView->setFrame(bounds());
    addSubview(m_contentView);

    const auto dark = corekit::CoreFace::dark();
    const ui::Rect b = bounds();
    // The bar starts one bar height above the top edge, out of sight, at the same place
    // setTitleHidden slides it to when hiding.
    m_titlebar = CoreKitView::create(ui::Rect(b.origin.x, b.origin.y - kTitlebarHeight, b.size.width, kTitlebarHeight));
    m_titlebar->setAutoresizingMask(Autoresizing::widthSizable);
    m_titlebar->setBackgroundColor(dark->navigationBar.background.color);

    m_closeButton = corekit::CoreButton::create();
    m_closeButton->setFrame(ui::Rect(0, 2, 48, 34));
    m_closeButton->setDrawingHandler([](corekit::CoreButton& button, ui::GraphicsContext& context, ui::Rect rect) {
        // A cross in a pixel-aligned square of 0.35 of the button's height.
        const double s = corekit::currentBackingScale();
        // At a height of 34 and a scale of 2, 11.9 points become 24 pixels, so side is 12; d is
        // then 6 × 0.7071 = 4.24, which makes each stroke of the cross 12 points long.
        const double side = std::round(rect.size.height * 0.35 * s) / s;
        const ui::Point c{rect.midX(), rect.midY()};
        const double d = std::round(side / 2 * s) / s * 0.7071067811865476;
        ui::Path cross;
        cross.moveTo({c.x - d, c.y - d});
        cross.lineTo({c.x + d, c.y + d});
        cross.moveTo({c.x - d, c.y + d});
        cross.lineTo({c.x + d, c.y - d});
        context.setStrokeColor(button.face()->buttonColor(button));
        context.setLineWidth(2);
        context.strokePath(cross);
    });
    m_closeButton->onTouchUpInsideHandler = [this](corekit::CoreButton&) { close(); };
    // A click sends the button's actions: each button is its own target, so the click runs its handler.
    m_closeButton->addTarget(m_closeButton, corekit::CoreButton::touchUpInsideAction,
                             corekit::CoreControl::Event::touchUpInside);
    m_shareButton = std::make_shared<ShareButton>();
    m_shareButton->setSharingContext({{"image", m_imageUrl}});
    m_shareButton->onTouchUpInsideHandler = [this](corekit::CoreButton&) { share(m_shareButton, std::nullopt); };
    m_shareButton->addTarget(m_shareButton, corekit::CoreButton::touchUpInsideAction,
                             corekit::CoreControl::Event::touchUpInside);
    m_shareButton->setFrame(ui::Rect(b.size.width - 48, 2, 48, 34));
    m_shareButton->setAutoresizingMask(Autoresizing::minXMargin);
    m_shareButton->setDrawingHandler([](corekit::CoreButton& button, ui::GraphicsContext& context, ui::Rect rect) {
        context.setStrokeColor(button.face()->buttonColor(button));
        context.setFillColor(button.face()->buttonColor(button));
        corekit::icons::drawShareIcon(context, rect);
    });

    m_urlLabel = corekit::CoreLabel::create();
    m_urlLabel->setFont(corekit::fonts::semibold15());
    m_urlLabel->setTextColor(dark->navigationBar.title);
    m_urlLabel->setText(removingSchemeAndWWW(m_imageUrl));
    m_urlLabel->setTruncation(corekit::String::Truncation::middle);
    m_urlLabel->setTextAlignment(corekit::TextAlignment::center);
    m_sizeLabel = corekit::CoreLabel::create();
    m_sizeLabel->setFont(corekit::fonts::medium9());
    m_sizeLabel->setTextColor(dark->navigationBar.text);
    m_sizeLabel->setText(std::to_string(int(m_naturalSize.width)) + " ⨉ " + std::to_string(int(m_naturalSize.height)));
    m_sizeLabel->setTextAlignment(corekit::TextAlignment::center);

    m_titlebar->addSubview(m_closeButton);
    m_titlebar->addSubview(m_shareButton);
    m_titlebar->addSubview(m_urlLabel);
    m_titlebar->addSubview(m_sizeLabel);
    addSubview(m_titlebar);
    if (auto face = corekit::CoreFace::vibrantDark())
        setFace(face);
    // Runs last because it measures the size label's text and places views that must all exist by
    // now.
    layoutTitlebar();
}

// Every step of a spring or pinch passes through here. In a panel the panel places the picture, as
// it knows the ends of the running spring; without one the picture is fitted to the viewer's own
// bounds.
void CoreImageViewer::setFrame(ui::Rect frame) {
    CoreKitView::setFrame(frame);
    if (m_titlebar)
        layoutTitlebar();
    if (auto p = panel())
        p->updateImageFrame();
    else if (m_contentView)
        m_contentView->setFrame(imageFrame(bounds(), bounds().size, m_naturalSize));
}

void CoreImageViewer::layoutTitlebar() {
    const double w = bounds().size.width;
    // Only the width is changed: the bar's y belongs to setTitleHidden, and setting it here would
    // undo a hide or show on each resize.
    ui::Rect bar = m_titlebar->frame();
    bar.size.width = w;
    m_titlebar->setFrame(bar);
    m_shareButton->setFrame(ui::Rect(w - 48, 2, 48, 34));
    const TitlebarAlphas alphas = titlebarAlphas(w, m_sizeLabel->textWidth());
    // The labels get what the two 48-point buttons leave, with a gap of 4 on each side: at a width
    // of 400 they run from 52 to 348. When the widths leave no place for them, they keep their old
    // frames and only the alphas change.
    if (alphas.placesLabels) {
        const ui::Rect r(52, 0, w - 104, kTitlebarHeight);
        const auto font = corekit::fonts::semibold15();
        m_urlLabel->setFrame(ui::Rect(r.origin.x, r.origin.y - 4, r.size.width, r.size.height));
        // The size label sits one line of the address's font lower, less 4 points: with a line of
        // 18 the address is at -4 and the size at 10.
        m_sizeLabel->setFrame(ui::Rect(r.origin.x,
                                       r.origin.y - 8 + std::ceil(font->ascender() + std::abs(font->descender())),
                                       r.size.width, r.size.height));
    }
    m_sizeLabel->setAlpha(alphas.sizeLabel);
    m_urlLabel->setAlpha(alphas.urlLabel);
    m_shareButton->setAlpha(alphas.shareButton);
}

// force can only hide, never show: the bar is hidden when either argument is true. Asking for the
// present state returns early, so the many mouse moves don't restart the slide.
void CoreImageViewer::setTitleHidden(bool hidden, bool force) {
    const bool hide = hidden || force;
    if (hide == m_titleHidden)
        return;
    m_titleHidden = hide;
    ui::Rect target = m_titlebar->frame();
    target.origin.y = hide ? -kTitlebarHeight : 0;
    corekit::anim::AnimatableViewAnimator animator(m_titlebar);
    animator.stiffness = kCloseStiffness;
    animator.setFrame(target);
}

void CoreImageViewer::close() {
    if (auto p = panel())
        p->close();
}

std::optional<corekit::CoreContextShareable::SharingContext> CoreImageViewer::sharingContext() const {
    return m_shareButton->sharingContext();
}

void CoreImageViewer::rightMouseDown(const ui::Event& event) {
    share(std::static_pointer_cast<ui::View>(shared_from_this()), event);
}

// Both the share button and a right click come here; only the right click has an event to pass on.
// The picker is made at the first use and kept for later ones.
void CoreImageViewer::share(const std::shared_ptr<ui::View>& from, std::optional<ui::Event> event) {
    if (!m_picker)
        m_picker = app::SharingPicker::create(m_panel);
    app::ShareItems items;
    // The picture goes in first when there is one; the address is offered in either case.
    if (m_contentView->image())
        items.push_back(app::ShareItem::picture(m_contentView->image()));
    items.push_back(app::ShareItem::address(m_imageUrl));
    m_picker->showPicker(std::nullopt, std::nullopt, std::move(items), from, std::move(event), false, std::nullopt);
}

// Walks up the superviews and cuts the view's bounds by each one's bounds, all in the view's own
// coordinates. A view of 300 × 200 in a clip that leaves its top 50 points gives 300 × 50; once
// nothing is left the walk stops with the null rectangle.
ui::Rect CoreImageViewer::visibleSourceRect(const ui::View& view) {
    // What the enclosing views (a scroll view's clip, a column) leave of the source's bounds.
    ui::Rect visible = view.bounds();
    for (auto super = view.superview(); super; super = super->superview()) {
        const ui::Rect inView = view.convertRectFromView(super->bounds(), super.get());
        visible = visible.intersection(inView);
        if (visible.isEmpty())
            return ui::Rect::null();
    }
    return visible;
}

// Puts the viewer at its start frame but does not open it: the spring begins when the caller calls
// the function that ready receives. If the source view is gone or is not in a CoreWindow, nothing
// is shown and ready is not called.
void CoreImageViewer::show(ReadyHandler ready) {
    auto source = m_sourceView.lock();
    auto host = source ? std::dynamic_pointer_cast<corekit::CoreWindow>(source->window()) : nullptr;
    if (!source || !host)
        return;
    // The size is zero at first because panelSize needs the panel's visible frame, which can be
    // read only once the panel exists.
    auto panel = Panel::create(host, ui::Size{}, m_sourceRect);
    const ui::Rect V = panel->visibleFrame();
    const ui::Size size = panelSize(m_naturalSize, V);
    panel->m_size = size;
    m_panel = panel;
    panel->setViewer(std::dynamic_pointer_cast<CoreImageViewer>(shared_from_this()));
    host->addChildWindow(panel);

    const auto toPanel = [&](ui::Rect r) { return panel->panelRect(*source, r); };
    const ui::Rect full = toPanel(m_sourceRect);
    const ui::Rect visible = visibleSourceRect(*source).intersection(m_sourceRect);
    // The viewer starts as the part of the source that can be seen, while the picture is laid out
    // for the whole source rectangle. With only a strip of 300 × 50 of a 300 × 200 source in view,
    // the viewer opens from that strip without squeezing the picture. A source entirely out of
    // view starts from its full rectangle.
    ui::Rect start = visible.isEmpty() ? full : toPanel(visible).intersection(V);
    if (start.isEmpty())
        start = full;
    const ui::Rect centred(V.minX() + std::floor((V.size.width - size.width) / 2),
                           V.minY() + std::floor((V.size.height - size.height) / 2), size.width, size.height);
    // These fields must be set before setViewerFrame, which leads straight into updateImageFrame;
    // there they give a progress of 0, so the picture starts on the source.
    panel->m_preparing = true;
    panel->m_fullTarget = centred;
    panel->m_fullInitial = full;
    panel->m_startFrame = start;
    panel->m_springTarget = centred;
    panel->m_userFrame = centred;
    panel->setViewerFrame(start);
    panel->makeKeyWindow();
    ui::Transaction::noteChange(host);
    // The ready handler runs after the start frame has been laid out, so the caller may hide its source image then.
    platform::MainQueue::async([weak = std::weak_ptr<Panel>(panel), ready = std::move(ready), centred] {
        auto p = weak.lock();
        if (!p || !ready)
            return;
        // Both lambdas hold the panel weakly, so a caller may keep the start function and call it
        // late: it does nothing once the panel is gone.
        ready([weak, centred] {
            if (auto q = weak.lock())
                q->start(centred, q->m_fullInitial.value_or(centred));
        });
    });
}

CoreImageViewer::ImageView::ImageView(ui::Rect frame, ui::ImageRef image)
    : CoreKitView(frame), m_image(std::move(image)) {
}

// The picture is stretched to the view's bounds, so its proportions depend on the frame that
// imageFrame works out.
void CoreImageViewer::ImageView::draw(ui::GraphicsContext& context, ui::Rect /*dirtyRect*/) {
    if (m_image)
        context.drawImage(*m_image, bounds());
}

CoreImageViewer::Panel::Panel(const std::shared_ptr<corekit::CoreWindow>& host, ui::Size size, ui::Rect sourceRect)
    : CoreWindow(host->frame(), StyleMask::titled | StyleMask::fullSizeContentView), m_host(host), m_size(size),
      m_sourceRect(sourceRect) {
}

std::shared_ptr<CoreImageViewer::Panel> CoreImageViewer::Panel::create(const std::shared_ptr<corekit::CoreWindow>& host,
                                                                       ui::Size size, ui::Rect sourceRect) {
    auto panel = std::make_shared<Panel>(host, size, sourceRect);
    const auto& old = panel->contentView();
    const ui::Rect contentFrame = old ? old->frame() : ui::Rect({0, 0}, host->size());
    panel->setContentView(corekit::CoreKitView::create(contentFrame));
    panel->setOpaque(false);
    panel->setBackgroundColor(ui::Color::grey(0, kBackdropTint));
    // The host draws the panel: its changes redraw the host.
    panel->setOnRedrawRequest([weak = std::weak_ptr<corekit::CoreWindow>(host)] {
        if (auto h = weak.lock())
            h->requestRedraw();
    });
    return panel;
}

// Passing null takes the present viewer out and leaves the panel empty, as orderOutNow does.
void CoreImageViewer::Panel::setViewer(const std::shared_ptr<CoreImageViewer>& viewer) {
    if (m_viewer)
        m_viewer->removeFromSuperview();
    m_viewer = viewer;
    if (viewer && contentView())
        contentView()->addSubview(viewer);
}

ui::Rect CoreImageViewer::Panel::viewerFrame() const {
    return m_viewer ? m_viewer->frame() : ui::Rect();
}

void CoreImageViewer::Panel::setViewerFrame(ui::Rect frame) {
    if (m_viewer)
        m_viewer->setFrame(frame);
}

// Turns a rectangle of the view into the panel's coordinates, relying on the panel having the
// host's frame. In a panel 800 high, a rectangle at y 100 with a height of 50 has its top edge at
// 150 and so lands at 650.
ui::Rect CoreImageViewer::Panel::panelRect(const ui::View& view, ui::Rect rect) const {
    // The window's coordinates are y up; the panel's content is flipped.
    const ui::Rect w = view.convertRectToView(rect, nullptr);
    return ui::Rect(w.origin.x, visibleFrame().size.height - w.maxY(), w.size.width, w.size.height);
}

ui::Rect CoreImageViewer::Panel::visibleFrame() const {
    return contentView() ? contentView()->bounds() : ui::Rect({0, 0}, size());
}

// Places the picture inside the viewer's present frame. At rest the picture is fitted to the
// bounds; while opening or closing it follows its own path between the full rectangles, at the
// spring's progress, since the viewer itself runs between clipped ones.
void CoreImageViewer::Panel::updateImageFrame() {
    if (!m_viewer)
        return;
    const ui::Rect frame = m_viewer->frame();
    ui::Rect box = m_viewer->bounds();
    if (m_fullInitial && m_fullTarget && m_startFrame && (m_preparing || m_springTarget)) {
        // The progress of the open or close spring, read off the component that moves the most.
        const ui::Rect from = *m_startFrame, to = m_springTarget.value_or(*m_fullTarget);
        const double deltas[] = {to.origin.x - from.origin.x, to.origin.y - from.origin.y,
                                 to.size.width - from.size.width, to.size.height - from.size.height};
        const double values[] = {frame.origin.x - from.origin.x, frame.origin.y - from.origin.y,
                                 frame.size.width - from.size.width, frame.size.height - from.size.height};
        // Picks the component with the largest distance, which gives the steadiest quotient and
        // avoids dividing by zero when some don't move. From (100, 100, 200, 100) to (0, 50, 800,
        // 400) that is the width; at a width of 500 the progress is 300 / 600 = 0.5.
        int k = 0;
        for (int i = 1; i < 4; ++i)
            if (std::abs(deltas[i]) > std::abs(deltas[k]))
                k = i;
        // If start and target are equal the progress counts as complete. It isn't clamped, so when
        // the spring overshoots, the picture's path does too.
        const double p = std::abs(deltas[k]) > 0 ? values[k] / deltas[k] : 1;
        box = animationBox(frame, interpolate(*m_fullInitial, *m_fullTarget, p));
    }
    m_viewer->contentView()->setFrame(imageFrame(box, frame.size, m_viewer->naturalSize()));
}

// Starts a spring on the viewer's frame. Without a viewer it returns without calling completion,
// so nothing that must happen may depend on it then.
void CoreImageViewer::Panel::springFrame(ui::Rect target, double stiffness, std::optional<double> dampiness,
                                         std::function<void()> completion) {
    if (!m_viewer)
        return;
    corekit::anim::AnimatableViewAnimator animator(m_viewer);
    animator.stiffness = stiffness;
    animator.dampiness = dampiness;
    // The animator's flag is dropped: completion runs the same way whatever its value.
    if (completion)
        animator.completionHandler = [completion = std::move(completion)](bool) { completion(); };
    animator.setFrame(target);
}

void CoreImageViewer::Panel::start(ui::Rect target, ui::Rect /*fullInitial*/) {
    std::weak_ptr<Panel> weak = std::dynamic_pointer_cast<Panel>(shared_from_this());
    springFrame(target, kOpenStiffness, std::nullopt, [weak] {
        // Once the panel is closing, these fields may already describe the closing spring, and
        // clearing them would tear the picture off its path. Otherwise they are cleared, so later
        // pinches and zooms fit the picture to the bounds.
        if (auto p = weak.lock(); p && !p->m_closed) {
            p->m_fullInitial.reset();
            p->m_fullTarget.reset();
            p->m_startFrame.reset();
            p->m_springTarget.reset();
            p->updateImageFrame();
        }
    });
    // After this turn m_springTarget alone keeps updateImageFrame on the spring's path.
    platform::MainQueue::async([weak] {
        if (auto p = weak.lock())
            p->m_preparing = false;
    });
}

// Repeated requests, such as Escape during a closing animation, stop at m_closed. The rest runs in
// a later turn of the main queue, after the event that asked for it has been handled. A
// shouldCloseHandler replaces the default dismissal, so it has to see to the panel's leaving
// itself.
void CoreImageViewer::Panel::close() {
    if (m_closed)
        return;
    m_closed = true;
    platform::MainQueue::async([weak = std::weak_ptr<Panel>(std::dynamic_pointer_cast<Panel>(shared_from_this()))] {
        auto p = weak.lock();
        if (!p)
            return;
        if (p->shouldCloseHandler)
            p->shouldCloseHandler(*p);
        else
            p->dismissToRect(std::nullopt, nullptr);
    });
}

// Springs the viewer back to the rectangle in the view when dismissTarget finds a place for it;
// otherwise the viewer fades and shrinks where it is. Either way removeAfterDismissal follows when
// the animation ends.
void CoreImageViewer::Panel::dismissToRect(std::optional<ui::Rect> rect, const std::shared_ptr<ui::View>& view) {
    // Clicks are shut out, the bar is hidden and the host gets the keys back before the animation,
    // so the user can go on working while it runs.
    m_ignoresMouseEvents = true;
    if (m_viewer)
        m_viewer->setTitleHidden(true, true);
    if (auto h = m_host.lock())
        h->makeKeyWindow();
    std::weak_ptr<Panel> weak = std::dynamic_pointer_cast<Panel>(shared_from_this());
    const auto removal = [weak] {
        if (auto p = weak.lock())
            p->removeAfterDismissal();
    };
    if (rect && view && view->window()) {
        const auto toPanel = [&](ui::Rect r) { return panelRect(*view, r); };
        const ui::Rect visible = visibleSourceRect(*view);
        if (auto target =
                dismissTarget(toPanel(*rect), visible.isEmpty() ? visible : toPanel(visible), visibleFrame())) {
            // The spring runs into the visible part; the image keeps to the whole source rectangle.
            m_startFrame = viewerFrame();
            m_springTarget = *target;
            // The picture's path starts at the viewer's present frame, which may have been pinched
            // or zoomed, so it doesn't jump when the spring begins.
            m_fullInitial = viewerFrame();
            m_fullTarget = toPanel(*rect);
            springFrame(*target, kCloseStiffness, kCloseDampiness, removal);
            return;
        }
    }
    {
        corekit::anim::AnimatableViewAnimator fade(m_viewer);
        fade.stiffness = kCloseStiffness;
        fade.completionHandler = [removal](bool) { removal(); };
        // The target lies below zero so that the alpha reaches 0 early: from 1 to -0.5 it has 1.5
        // to go and passes 0 after two thirds of that.
        fade.setAlpha(-0.5);
    }
    {
        corekit::anim::AnimatableViewAnimator backdrop(
            std::dynamic_pointer_cast<ui::AnimatableView>(shared_from_this()));
        backdrop.stiffness = kCloseStiffness;
        // The panel's own alpha fades too, taking the tint behind the picture with it.
        backdrop.setAlpha(0);
    }
    // No completion here: the fade above already calls for the removal, and a second call would
    // run shouldRemoveHandler twice.
    springFrame(shrunkFrame(viewerFrame()), kCloseStiffness, std::nullopt, nullptr);
}

// With a shouldRemoveHandler the panel stays until the handler calls dismiss or orderOutNow, which
// lets a caller bring back its source image first.
void CoreImageViewer::Panel::removeAfterDismissal() {
    if (shouldRemoveHandler)
        shouldRemoveHandler(*this);
    else
        orderOutNow();
}

// Takes the whole panel away without moving the viewer, at once or after a short delayed fade.
void CoreImageViewer::Panel::dismiss(bool animated) {
    if (!animated) {
        orderOutNow();
        return;
    }
    corekit::anim::AnimatableViewAnimator fade(std::dynamic_pointer_cast<ui::AnimatableView>(shared_from_this()));
    fade.stiffness = kCloseStiffness;
    fade.delay = 0.05;
    fade.completionHandler = [weak = std::weak_ptr<Panel>(std::dynamic_pointer_cast<Panel>(shared_from_this()))](bool) {
        if (auto p = weak.lock())
            p->orderOutNow();
    };
    fade.setAlpha(0);
}

// The m_orderedIn test makes a second call do nothing, so a late fade can end after the panel has
// already been removed.
void CoreImageViewer::Panel::orderOutNow() {
    if (!m_orderedIn)
        return;
    m_orderedIn = false;
    setViewer(nullptr);
    if (auto h = m_host.lock()) {
        // The lines after this one use just the local h, so they hold even if the host's list kept
        // the panel's last reference.
        h->removeChildWindow(this);
        ui::Transaction::noteChange(h);
        h->requestRedraw();
    }
}

// Serves the trackpad gesture, the z key and a double click on the title bar. Requests are dropped
// while closing or while an earlier zoom still runs.
void CoreImageViewer::Panel::smartMagnify() {
    if (m_closed || m_magnifyAnimating || !m_viewer)
        return;
    const ui::Rect V = visibleFrame();
    const ui::Rect current = viewerFrame();
    const ui::Rect zoomed = zoomedFrame(current, m_viewer->naturalSize(), V, m_userFrame);
    // Remembers the frame being left, which the next zoomedFrame call receives. If the zoom
    // wouldn't change the size and the viewer is elsewhere than the remembered frame, the old
    // memory is kept.
    if (zoomed.size != current.size || current == m_userFrame)
        m_userFrame = current;
    m_magnifyAnimating = true;
    springFrame(smartZoomFrame(zoomed, V), kSettleStiffness, kSettleDampiness,
                [weak = std::weak_ptr<Panel>(std::dynamic_pointer_cast<Panel>(shared_from_this()))] {
                    if (auto p = weak.lock())
                        p->m_magnifyAnimating = false;
                });
}

// Window points are y up and the viewer's frame is y down: in a panel 800 high, a y of 150 becomes
// 650.
ui::Point CoreImageViewer::Panel::flippedLocation(const ui::Event& event) const {
    return {event.locationInWindow.x, visibleFrame().size.height - event.locationInWindow.y};
}

// Returns true to mark the operation as handled, also when the panel is already closing.
bool CoreImageViewer::Panel::cancelOperation(ui::Responder* /*sender*/) {
    close();
    return true;
}

// The four types in the switch end here; keyDown and mouseMoved pass on to CoreWindow themselves,
// the magnify kinds don't. The rest goes to the views first and is then read again for the title
// bar and double clicks.
void CoreImageViewer::Panel::sendEvent(const ui::Event& event) {
    switch (event.type) {
    case ui::EventType::magnify:
        magnify(event);
        return;
    case ui::EventType::smartMagnify:
        smartMagnify();
        return;
    case ui::EventType::keyDown:
        keyDown(event);
        return;
    case ui::EventType::mouseMoved:
        mouseMoved(event);
        return;
    default:
        break;
    }
    // During the dismissal left clicks no longer reach the buttons, nor the double-click test
    // below.
    if (m_ignoresMouseEvents &&
        (event.type == ui::EventType::leftMouseDown || event.type == ui::EventType::leftMouseUp))
        return;
    CoreWindow::sendEvent(event);
    if (event.type == ui::EventType::leftMouseDown && !m_closed && m_viewer) {
        const ui::Point p = m_viewer->convertPointFromView(event.locationInWindow, nullptr);
        // Tests the bar where it is now, so a click on the picture hides it and one on the bar
        // keeps it.
        m_viewer->setTitleHidden(!m_viewer->titlebar()->frame().contains(p), false);
    }
    // A double click in the top strip zooms and hides the bar; one anywhere else closes the
    // viewer.
    if (event.type == ui::EventType::leftMouseUp && event.clickCount == 2 && m_viewer) {
        const ui::Point p = m_viewer->convertPointFromView(event.locationInWindow, nullptr);
        if (ui::Rect(0, 0, m_viewer->bounds().size.width, kTitlebarHeight).contains(p)) {
            smartMagnify();
            m_viewer->setTitleHidden(true, false);
        } else {
            close();
        }
    }
}

// Space, Return, the keypad's Enter and Escape close. The z key zooms and is used up even when a
// running zoom makes it do nothing; other keys go to CoreWindow.
void CoreImageViewer::Panel::keyDown(const ui::Event& event) {
    if (event.charactersIgnoringModifiers == U" " || event.keyCode == ui::keyCode::returnKey ||
        event.keyCode == kKeypadEnter || event.keyCode == ui::keyCode::escape) {
        close();
        return;
    }
    if (event.charactersIgnoringModifiers == U"z") {
        if (!m_magnifyAnimating)
            smartMagnify();
        return;
    }
    CoreWindow::keyDown(event);
}

void CoreImageViewer::Panel::mouseMoved(const ui::Event& event) {
    if (!m_closed && m_viewer) {
        const ui::Point p = m_viewer->convertPointFromView(event.locationInWindow, nullptr);
        // Tests the fixed strip at the viewer's top instead of the bar's frame: a hidden bar lies
        // above that strip, and the mouse could not bring it back otherwise.
        m_viewer->setTitleHidden(!ui::Rect(0, 0, m_viewer->bounds().size.width, kTitlebarHeight).contains(p), false);
    }
    CoreWindow::mouseMoved(event);
}

// Follows one pinch across its events: the first makes m_pinch, each one changes the viewer's
// frame, and the last closes the viewer or lets it settle.
void CoreImageViewer::Panel::magnify(const ui::Event& event) {
    if (m_closed || !m_viewer)
        return;
    // A change that arrives without a began event starts a pinch as well, so m_pinch is set from
    // here on. The spring is stopped before viewerFrame is read, because the pinch has to start
    // from the frame the viewer really stopped at.
    if (event.phase == ui::EventPhase::began || !m_pinch) {
        // Stops a running spring where it is.
        corekit::anim::AnimatableViewAnimator(m_viewer).setFrame(corekit::anim::cancelAnimationValue<ui::Rect>());
        m_pinch.emplace(viewerFrame(), flippedLocation(event), m_sourceRect.size.width);
    }
    ViewerFrame target(*this);
    m_pinch->change(target, event.magnification, m_viewer->naturalSize());
    if (event.phase == ui::EventPhase::ended || event.phase == ui::EventPhase::cancelled) {
        // Copied before the reset, so the next gesture starts afresh whichever way this one ends.
        const Pinch pinch = *m_pinch;
        m_pinch.reset();
        if (pinch.end() == Pinch::Ending::close) {
            close();
            return;
        }
        springFrame(pinch.settled(viewerFrame(), m_viewer->naturalSize(), visibleFrame()), kSettleStiffness,
                    kSettleDampiness, nullptr);
    }
}

} // namespace tarvel::web
