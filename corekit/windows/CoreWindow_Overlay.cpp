#include "corekit/windows/CoreWindow_Overlay.h"

#include <algorithm>
#include <cmath>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CorePanableViewController.h"
#include "corekit/base/WindowRoles.h"
#include "corekit/windows/Presentation.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::corekit {
namespace {

using Autoresizing = ui::View::Autoresizing;

constexpr double kCardStiffness = 500;
constexpr double kTint = 0.2;

void springFrame(const std::shared_ptr<ui::AnimatableView>& object, ui::Rect frame, double stiffness) {
    anim::AnimatableViewAnimator animator(object);
    animator.stiffness = stiffness;
    animator.setFrame(frame);
}

// The card's size: the controller's preferred one, else 400 × 600, within the overlay less the padding.
ui::Size cardSize(ui::ViewController& controller, ui::Size within, ui::Size padding) {
    const ui::Size preferred = controller.preferredContentSize();
    ui::Size size = preferred.width > 0 && preferred.height > 0 ? preferred : ui::Size{400, 600};
    size.width = std::min(size.width, within.width - 2 * padding.width);
    size.height = std::min(size.height, within.height - 2 * padding.height);
    return size;
}

} // namespace

std::shared_ptr<CoreWindow::Overlay::BackgroundView> CoreWindow::Overlay::BackgroundView::create(ui::Rect frame) {
    return std::make_shared<BackgroundView>(frame);
}

CoreWindow::Overlay::BackgroundView::BackgroundView(ui::Rect frame)
    : CoreKitView(frame), m_shadowLayer(CoreLayer::create()) {
    const bool classic = platform::UserDefaults::standard()->boolValue("appearance.classic");
    const ui::Color background = CoreFace::current()->background.color;
    m_shadowLayer->setFrame(ui::Rect(0, 0, frame.size.width, frame.size.height));
    m_shadowLayer->setBackgroundColor(background);
    m_shadowLayer->setShadowColor(ui::Color::black());
    m_shadowLayer->setShadowOffset({0, 0});
    m_shadowLayer->setMasksToBounds(false);
    m_shadowLayer->setShadowRadius(classic ? 2 : 15);
    m_shadowLayer->setShadowOpacity(classic ? 0.4f : 0.2f);
    m_shadowLayer->setCornerRadius(classic ? 7 : 10);
    layer()->addSublayer(m_shadowLayer);
    layer()->setCornerRadius(classic ? 7 : 10);
    layer()->setMasksToBounds(false); // the shadow shows outside
    setBackgroundColor(background);
}

std::shared_ptr<CoreWindow::Overlay> CoreWindow::Overlay::create(const std::shared_ptr<CoreWindow>& host) {
    const bool fullScreen = (host->styleMask() & StyleMask::fullScreen) != 0;
    auto overlay = std::make_shared<Overlay>(host, fullScreen);
    const auto& old = overlay->contentView();
    const ui::Rect contentFrame = old ? old->frame() : ui::Rect(0, 0, 320, 480);
    overlay->setContentView(std::make_shared<ContentView>(contentFrame));
    overlay->setOpaque(false);
    overlay->setBackgroundColor(ui::Color::grey(0, kTint));
    overlay->setAlphaValue(0);
    // The host draws the overlay: its changes redraw the host.
    overlay->setOnRedrawRequest([weak = std::weak_ptr<CoreWindow>(host)] {
        if (auto h = weak.lock())
            h->requestRedraw();
    });
    host->addChildWindow(overlay);
    overlay->m_keyWhenShown = true;
    ui::Transaction::noteChange(host);
    return overlay;
}

CoreWindow::Overlay::Overlay(const std::shared_ptr<CoreWindow>& host, bool isFullScreen)
    : CoreWindow(host->frame(),
                 isFullScreen ? StyleMask::borderless : StyleMask::titled | StyleMask::fullSizeContentView),
      m_isFullScreen(isFullScreen), m_host(host) {
}

void CoreWindow::Overlay::alphaValueDidChange() {
    // Key once its fade-in shows it; one taken out before that (it ignores the mouse then) has no claim on the keys.
    if (!m_keyWhenShown || m_ignoresMouseEvents || !canBecomeKeyWindow())
        return;
    m_keyWhenShown = false;
    makeKeyWindow();
}

ui::Rect CoreWindow::Overlay::centredFrame(ui::Rect bounds, ui::Size size) {
    const double x = bounds.minX() + std::floor((bounds.size.width - size.width) * 0.5);
    const double y = std::max(bounds.minY(), bounds.minY() + std::floor((bounds.size.height - size.height) * 0.382));
    return ui::Rect(x, y, size.width, size.height);
}

ui::Rect CoreWindow::Overlay::sheetFrame(ui::Rect bounds, ui::Size padding, ui::Rect parent, double parentHeight,
                                         std::optional<ui::Rect> presenting, ui::Size size) {
    const double w = size.width, h = size.height, px = padding.width, py = padding.height;
    double x = parent.minX() + px;
    double y = parent.maxY() - h - py;
    if (w < parent.size.width - 2 * px)
        x += std::floor((parent.size.width - 2 * px - w) * 0.5);
    if (x + w + px > bounds.maxX())
        x = bounds.maxX() - w - px;
    if (x - px < bounds.minX())
        x = bounds.minX() + px;
    if (presenting) {
        double u = h <= presenting->size.height ? (presenting->size.height - h) * 0.382
                                                : parentHeight - presenting->midY() - h * 0.5;
        u = std::max(u, py);
        if (std::floor(u) < y)
            y = std::floor(u);
    }
    return ui::Rect(x, y, w, h);
}

void CoreWindow::Overlay::ContentView::resizeSubviewsWithOldSize(ui::Size oldSize) {
    CoreKitView::resizeSubviewsWithOldSize(oldSize);
    if (bounds().size == oldSize)
        return;
    if (auto overlay = std::dynamic_pointer_cast<Overlay>(window()))
        overlay->fitCard();
}

void CoreWindow::Overlay::fitCard() {
    const auto& content = contentView();
    if (!m_attachedViewController || m_parentViewControllerForSheet || !m_backgroundView || !content)
        return;
    const ui::Size size = cardSize(*m_attachedViewController, frame().size, m_padding);
    m_backgroundView->setFrame(centredFrame(content->bounds(), size));
    m_backgroundView->shadowLayer()->setFrame(ui::Rect(0, 0, size.width, size.height));
}

void CoreWindow::Overlay::show(const std::shared_ptr<ui::ViewController>& controller, Transition transition,
                               const std::shared_ptr<ui::ViewController>& sheetParent,
                               const std::shared_ptr<ui::View>& presentingView) {
    TARVEL_UI_ASSERT_MAIN();
    const auto& content = contentView();
    if (!content || !controller)
        return;
    const auto& view = controller->view();
    m_backgroundView = BackgroundView::create(view->frame());
    m_presentingView = presentingView;
    m_parentViewControllerForSheet = sheetParent;
    // The controller hears of appearing and disappearing from its view entering and leaving the overlay's tree.
    m_attachedViewController = controller;

    const ui::Size preferred = controller->preferredContentSize();
    const bool usable = preferred.width > 0 && preferred.height > 0;
    ui::Size size = usable ? preferred : ui::Size{400, 600};
    const ui::Rect overlayFrame = frame();
    if (sheetParent) {
        size.width = sheetParent->view()->frame().size.width - 2 * m_padding.width;
        if (usable && preferred.width < size.width)
            size.width = preferred.width;
        if (auto* scroll = dynamic_cast<roles::ScrollViewController*>(controller.get()))
            size.height = scroll->scrollContentHeight();
    } else if (overlayFrame.size.width - 2 * m_padding.width < size.width) {
        size.width = overlayFrame.size.width - 2 * m_padding.width;
    }
    if (overlayFrame.size.height - 2 * m_padding.height < size.height)
        size.height = overlayFrame.size.height - 2 * m_padding.height;
    view->setFrame(ui::Rect(0, 0, size.width, size.height));
    m_backgroundView->setFrame(view->frame());
    m_backgroundView->shadowLayer()->setFrame(ui::Rect(0, 0, size.width, size.height));

    view->setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::heightSizable);
    if (const auto& layer = view->layer()) {
        layer->setCornerRadius(m_backgroundView->layer()->cornerRadius());
        layer->setMaskedCorners(m_backgroundView->layer()->maskedCorners());
        layer->setMasksToBounds(true);
    }
    content->addSubview(m_backgroundView);
    m_backgroundView->addSubview(view);

    const ui::Rect B = content->bounds();
    const ui::Rect final = sheetParent ? sheetPlacement() : centredFrame(B, size);
    ui::Rect start = final;
    if (transition == Transition::fromBottom)
        start.origin.y = B.size.height;
    m_backgroundView->setFrame(start);
    if (start != final)
        springFrame(m_backgroundView, final, kCardStiffness);
    content->postFaceDidChange();
}

ui::AccessibilityRole CoreWindow::Overlay::accessibilityRole() const {
    if (m_attachedViewController && m_attachedViewController->isViewLoaded() &&
        m_attachedViewController->view()->accessibilityRole() == ui::AccessibilityRole::alert)
        return ui::AccessibilityRole::alert;
    return ui::AccessibilityRole::dialog;
}

std::string CoreWindow::Overlay::accessibilityName() const {
    if (!m_attachedViewController || !m_attachedViewController->isViewLoaded())
        return {};
    if (auto name = m_attachedViewController->view()->accessibilityName(); !name.empty())
        return name;
    if (const auto* navigation = dynamic_cast<const roles::NavigationViewController*>(m_attachedViewController.get()))
        return navigation->shownTitle();
    return {};
}

std::string CoreWindow::Overlay::accessibilityDescription() const {
    if (!m_attachedViewController || !m_attachedViewController->isViewLoaded())
        return {};
    return m_attachedViewController->view()->accessibilityDescription();
}

ui::Rect CoreWindow::Overlay::sheetPlacement() const {
    const auto& parent = m_parentViewControllerForSheet->view();
    const ui::Rect parentInWindow = parent->convertRectToView(parent->bounds(), nullptr);
    std::optional<ui::Rect> presenting;
    if (m_presentingView)
        presenting = m_presentingView->convertRectToView(m_presentingView->bounds(), nullptr);
    return sheetFrame(contentView()->bounds(), m_padding, parentInWindow, parent->bounds().size.height, presenting,
                      m_attachedViewController->view()->frame().size);
}

void CoreWindow::Overlay::layoutSheet() {
    if (!m_attachedViewController || !m_parentViewControllerForSheet || !m_backgroundView || !contentView())
        return;
    const ui::Rect placed = sheetPlacement();
    // Sideways at once; the rest springs.
    const auto& layer = m_backgroundView->layer();
    ui::Rect moved = layer->frame();
    moved.origin.x = placed.origin.x;
    layer->setFrame(moved);
    springFrame(m_backgroundView, placed, kCardStiffness);
}

void CoreWindow::Overlay::hide(Transition transition) {
    if (!m_attachedViewController || !contentView() || !m_backgroundView)
        return;
    if (transition != Transition::fromBottom)
        return;
    {
        anim::AnimatableViewAnimator fade(m_backgroundView);
        fade.stiffness = 100;
        fade.setAlpha(0);
    }
    ui::Rect out = m_backgroundView->layer()->frame();
    out.origin.y = contentView()->bounds().size.height;
    springFrame(m_backgroundView, out, 1000);
}

void CoreWindow::Overlay::orderOut() {
    if (m_attachedViewController && m_attachedViewController->isViewLoaded())
        m_attachedViewController->view()->removeFromSuperview();
    m_orderedIn = false;
    if (auto h = host())
        ui::Transaction::noteChange(h);
}

ui::Rect CoreWindow::Overlay::contentLayoutRect() const {
    if (const auto& content = contentView())
        return content->bounds();
    return CoreWindow::contentLayoutRect();
}

ui::Rect CoreWindow::Overlay::constrainFrameRect(ui::Rect proposed) const {
    if (auto h = host())
        return h->frame();
    return proposed;
}

bool CoreWindow::Overlay::cancelOperation(ui::Responder* sender) {
    const auto attached = m_attachedViewController; // a dismissal lets it go
    if (!attached)
        return true;
    if (auto* navigation = dynamic_cast<roles::NavigationViewController*>(attached.get()))
        if (auto pinned = navigation->pinnedViewController()) {
            pinned->cancelOperation(sender);
            return true;
        }
    // A card that cancels in its own way (a form's Cancel) does; any other closes, as its close button would.
    if (!attached->cancelOperation(sender))
        dismissFromPresenter(*attached);
    return true;
}

bool CoreWindow::Overlay::insertNewline(ui::Responder* sender) {
    // Return with no focused view takes the card's default button, on the page the card's navigation shows.
    auto attached = m_attachedViewController;
    if (auto* navigation = dynamic_cast<roles::NavigationViewController*>(attached.get()))
        if (auto pinned = navigation->pinnedViewController())
            attached = pinned;
    if (auto* form = dynamic_cast<roles::FormViewController*>(attached.get()))
        return form->pressDefaultButton();
    return attached && attached->insertNewline(sender);
}

void CoreWindow::Overlay::sendEvent(const ui::Event& event) {
    if (!continuePan(event) && dynamic_cast<CorePanableViewController*>(m_attachedViewController.get()) &&
        event.type == ui::EventType::scrollWheel && event.phase == ui::EventPhase::began &&
        std::abs(event.scrollingDeltaY) < std::abs(event.scrollingDeltaX) && trackScrollAsPan(event))
        return;
    CoreWindow::sendEvent(event);
}

void CoreWindow::Overlay::mouseDown(const ui::Event& event) {
    const auto h = host();
    if (!h || m_isFullScreen)
        return;
    auto* windowHost = ui::WindowHost::find(*h);
    if (!windowHost)
        return;
    // The window manager moves the window until the button is released; no loop here waits for it.
    const double x = event.locationInWindow.x, y = h->frame().size.height - event.locationInWindow.y;
    windowHost->beginMove(x, y, 1, static_cast<unsigned>(std::llround(event.timestamp * 1000)));
}

std::shared_ptr<ui::ViewController> CoreWindow::Overlay::navigationController() const {
    return dynamic_cast<roles::NavigationViewController*>(m_attachedViewController.get()) ? m_attachedViewController
                                                                                          : nullptr;
}

} // namespace tarvel::corekit
