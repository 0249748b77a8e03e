#include "corekit/windows/CoreWindow.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/CorePanGestureRecognizer.h"
#include "corekit/base/CorePanableViewController.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/base/WindowRoles.h"
#include "corekit/windows/CoreWindow_Button.h"
#include "corekit/windows/CoreWindow_Overlay.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::corekit {
namespace {

// The views Tab stops at, column by column from the left and in reading order inside each: the bar's buttons, the
// list, the pills under it. A list that draws its own focus is one stop; its rows' controls are none.
void collectKeyViews(ui::View& view, std::vector<std::shared_ptr<ui::View>>& out) {
    if (view.isHidden())
        return;
    if (view.canBecomeKeyView()) {
        out.push_back(std::static_pointer_cast<ui::View>(view.shared_from_this()));
        if (view.drawsOwnFocus())
            return;
    }
    for (const auto& child : view.subviews())
        collectKeyViews(*child, out);
}

std::vector<std::shared_ptr<ui::View>>
keyViewsByColumn(ui::View& content, const std::vector<std::shared_ptr<ui::ViewController>>& columns) {
    std::vector<ui::Rect> spans;
    for (const auto& column : columns)
        if (column->isViewLoaded())
            spans.push_back(column->view()->convertRectToView(column->view()->bounds(), nullptr));
    std::vector<std::shared_ptr<ui::View>> views;
    collectKeyViews(content, views);
    struct Placed {
        std::size_t column;
        double top;
        double left;
        std::shared_ptr<ui::View> view;
    };
    std::vector<Placed> placed;
    for (auto& view : views) {
        const ui::Rect r = view->convertRectToView(view->bounds(), nullptr);
        const double middle = r.minX() + r.size.width / 2;
        std::size_t column = 0;
        while (column < spans.size() && !(middle >= spans[column].minX() && middle < spans[column].maxX()))
            ++column;
        placed.push_back({column, r.maxY(), r.minX(), std::move(view)});
    }
    // Window coordinates are y up: the higher top edge reads first.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        if (a.column != b.column)
            return a.column < b.column;
        if (a.top != b.top)
            return a.top > b.top;
        return a.left < b.left;
    });
    views.clear();
    for (auto& p : placed)
        views.push_back(std::move(p.view));
    return views;
}

using ui::EventType;

// The buttons sit in the top left corner of the title bar, a fixed step apart.
constexpr double kButtonMargin = 12;
constexpr double kButtonStep = 22;

bool isButtonEvent(EventType type) {
    switch (type) {
    case EventType::leftMouseDown:
    case EventType::leftMouseUp:
    case EventType::rightMouseDown:
    case EventType::rightMouseUp:
    case EventType::otherMouseDown:
    case EventType::otherMouseUp:
        return true;
    default:
        return false;
    }
}

bool endsSelection(EventType type) {
    return isButtonEvent(type) || type == EventType::mouseMoved || type == EventType::scrollWheel;
}

bool endsPan(EventType type) {
    return isButtonEvent(type) || type == EventType::keyDown || type == EventType::keyUp;
}

bool startsPan(const ui::Event& event) {
    return event.type == EventType::scrollWheel && event.phase == ui::EventPhase::began &&
           std::abs(event.scrollingDeltaY) < std::abs(event.scrollingDeltaX);
}

GtkWindow* gtkWindowOf(const ui::Window& window) {
    auto* host = ui::WindowHost::find(window);
    return host ? host->gtkWindow() : nullptr;
}

} // namespace

std::shared_ptr<CoreWindow> CoreWindow::create(ui::Rect contentRect, unsigned styleMask) {
    auto window = std::make_shared<CoreWindow>(contentRect, styleMask);
    window->contentViewDidChange();
    return window;
}

CoreWindow::CoreWindow(ui::Rect contentRect, unsigned styleMask) : CoreWindowBase(contentRect, styleMask) {
    setAutorecalculatesKeyViewLoop(true);
    if (!(styleMask & StyleMask::titled))
        return;
    const std::pair<Button::Kind, unsigned> kinds[] = {{Button::Kind::close, StyleMask::closable},
                                                       {Button::Kind::miniaturize, StyleMask::miniaturizable},
                                                       {Button::Kind::zoom, StyleMask::resizable}};
    double x = kButtonMargin;
    for (const auto& [kind, bit] : kinds) {
        if (!(styleMask & bit))
            continue;
        auto button = Button::create(kind, ui::Rect(x, kButtonMargin, Button::kDiameter, Button::kDiameter));
        button->setAutoresizingMask(ui::View::Autoresizing::maxXMargin | ui::View::Autoresizing::maxYMargin);
        m_buttons.push_back(std::move(button));
        x += kButtonStep;
    }
}

CoreWindow::~CoreWindow() = default;

void CoreWindow::contentViewDidChange() {
    // The buttons stay in front of whatever content the window shows.
    for (const auto& button : m_buttons)
        frameView()->addSubview(button);
}

void CoreWindow::setFrame(ui::Rect frame) {
    CoreWindowBase::setFrame(frame);
    // Overlays lie exactly over their host.
    for (const auto& child : childWindows())
        if (child->drawsInParentHost())
            child->setFrame(this->frame());
}

bool CoreWindow::canBecomeKeyWindow() const {
    return m_overlaying <= 0 && CoreWindowBase::canBecomeKeyWindow();
}

unsigned CoreWindow::styleMask() const {
    unsigned mask = CoreWindowBase::styleMask();
    if (m_overlaying >= 1 && (mask & StyleMask::resizable) && !(mask & StyleMask::fullScreen))
        mask &= ~StyleMask::resizable;
    return mask;
}

ui::Rect CoreWindow::contentLayoutRect() const {
    const auto& content = contentView();
    return ui::Rect(0, 0, frame().size.width,
                    content ? content->frame().size.height - kBarHeight : frame().size.height);
}

bool CoreWindow::moveLeft(ui::Responder* sender) {
    if (auto navigation = navigationController())
        navigation->moveLeft(sender);
    return true;
}

bool CoreWindow::moveRight(ui::Responder* sender) {
    if (auto navigation = navigationController())
        navigation->moveRight(sender);
    return true;
}

std::shared_ptr<ui::ViewController> CoreWindow::navigationController() const {
    const auto& content = contentViewController();
    return dynamic_cast<roles::NavigationViewController*>(content.get()) ? content : nullptr;
}

void CoreWindow::enableQueuing() {
    TARVEL_UI_ASSERT_MAIN();
    m_isQueuingEnabled = true;
    m_monitor.remove();
    const auto mask = ui::eventMask(EventType::leftMouseDown) | ui::eventMask(EventType::mouseMoved) |
                      ui::eventMask(EventType::keyDown);
    m_monitor = ui::EventMonitor::addLocalMonitor(
        mask,
        [weak = std::weak_ptr<CoreWindow>(std::static_pointer_cast<CoreWindow>(shared_from_this()))](
            const ui::Event& event) -> std::optional<ui::Event> {
            if (auto window = weak.lock())
                window->dequeueFirstResponderWith(event);
            return event;
        });
}

void CoreWindow::disableQueuing() {
    TARVEL_UI_ASSERT_MAIN();
    m_isQueuingEnabled = false;
    dequeue(nullptr);
    m_monitor.remove();
}

bool CoreWindow::makeFirstResponder(const std::shared_ptr<ui::Responder>& responder) {
    if (m_isQueuingEnabled && dynamic_cast<roles::WebView*>(responder.get()))
        return false;
    return queueWithFirstResponder(responder);
}

bool CoreWindow::queueWithFirstResponder(const std::shared_ptr<ui::Responder>& responder) {
    if (!m_isQueuingEnabled)
        return makeFirstResponderNow(responder);
    m_queuedFirstResponder = responder;
    platform::NotificationCenter::defaultCenter().post(std::string(kFirstResponderDidChange),
                                                       platform::NotificationObject(emphasizedResponder()));
    return false;
}

void CoreWindow::dequeueFirstResponderWith(const ui::Event& event) {
    dequeue(&event);
}

void CoreWindow::dequeue(const ui::Event* event) {
    if (event) {
        if (event->type != EventType::keyDown && event->type != EventType::mouseMoved &&
            event->type != EventType::leftMouseDown)
            return;
        if (event->type == EventType::keyDown && !event->characters.empty() &&
            (event->characters.front() == ui::functionKey::leftArrow ||
             event->characters.front() == ui::functionKey::rightArrow))
            return;
        if (m_isQueuingEnabled) {
            disableQueuing(); // comes back here without an event
            return;
        }
    }
    if (auto queued = std::exchange(m_queuedFirstResponder, nullptr))
        makeFirstResponder(queued);
}

bool CoreWindow::makeFirstResponderNow(const std::shared_ptr<ui::Responder>& responder) {
    TARVEL_UI_ASSERT_MAIN();
    if (m_isQueuingEnabled)
        return false;
    if (responder && !responder->acceptsFirstResponder()) {
        if (auto* controller = dynamic_cast<ui::ViewController*>(responder.get()))
            if (auto keyView = controller->view()->firstKeyView())
                return makeFirstResponderNow(keyView);
    }
    const auto current = firstResponder();
    if (!responder) {
        if (current.get() == this)
            return true;
        recalculateKeyViewLoop();
        auto initial = initialFirstResponder();
        return initial ? makeFirstResponderNow(initial) : false;
    }
    if (responder == current)
        return true;
    if (!makeFirstResponderReporting(responder))
        return false;
    for (auto up = responder->nextResponder(); up; up = up->nextResponder())
        up->descendantDidBecomeFirstResponder(*responder);
    return true;
}

void CoreWindow::recalculateKeyViewLoop() {
    if (m_recalculatingKeyViewLoop)
        return;
    m_recalculatingKeyViewLoop = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{m_recalculatingKeyViewLoop};
    const auto navigation = navigationController();
    auto* columns = dynamic_cast<roles::NavigationViewController*>(navigation.get());
    const auto visible =
        columns ? columns->visibleViewControllers() : std::vector<std::shared_ptr<ui::ViewController>>{};
    if (visible.empty()) {
        CoreWindowBase::recalculateKeyViewLoop();
        return;
    }
    // Last time's links go first, so that the columns' links below are all the walk from the first one finds.
    const auto others = keyViewsByColumn(*contentView(), visible);
    for (const auto& view : others)
        view->setNextKeyView(nullptr);
    std::shared_ptr<ui::View> previous, first;
    for (const auto& controller : visible) {
        if (auto* column = dynamic_cast<roles::KeyViewLoopColumn*>(controller.get()))
            previous = column->recalculateKeyViewLoopWithPreviousView(previous);
        if (!first)
            first = previous;
    }
    // Tab goes from column to column as the columns link their views, then on through the window's other controls
    // (the bars' buttons, the filter's pills), column by column, and round to the first again.
    std::vector<std::shared_ptr<ui::View>> loop;
    for (auto view = first; view && std::find(loop.begin(), loop.end(), view) == loop.end(); view = view->nextKeyView())
        loop.push_back(view);
    for (const auto& view : others)
        if (std::find(loop.begin(), loop.end(), view) == loop.end())
            loop.push_back(view);
    if (loop.size() > 1)
        for (std::size_t i = 0; i < loop.size(); ++i)
            loop[i]->setNextKeyView(loop[(i + 1) % loop.size()]);
    setInitialFirstResponder(first);
    if (firstResponder().get() != this)
        return;
    queueWithFirstResponder(first);
}

std::shared_ptr<CoreWindow::Overlay> CoreWindow::frontOverlay() const {
    const auto& children = childWindows();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        auto overlay = std::dynamic_pointer_cast<Overlay>(*child);
        if (overlay && overlay->isShownInParentHost() && !overlay->ignoresMouseEvents())
            return overlay;
    }
    return nullptr;
}

void CoreWindow::sendEvent(const ui::Event& event) {
    TARVEL_UI_ASSERT_MAIN();
    const auto self = shared_from_this(); // a handler may let the window go
    // An overlay drawn over this window takes its events while it is up.
    if (auto overlay = frontOverlay()) {
        overlay->sendEvent(event);
        return;
    }
    if (continuePan(event))
        return;
    applyEventRules(event);
    if (panTarget() == contentViewController() && startsPan(event) && trackScrollAsPan(event))
        return;
    CoreWindowBase::sendEvent(event);
}

void CoreWindow::applyEventRules(const ui::Event& event) {
    if (event.type == EventType::leftMouseDragged && !m_isProbablySelectingInWebView) {
        if (dynamic_cast<roles::WebView*>(hitTest(event.locationInWindow).get()))
            m_isProbablySelectingInWebView = true;
    } else if (endsSelection(event.type)) {
        m_isProbablySelectingInWebView = false;
    }
    if (event.type == EventType::keyUp) {
        auto handlers = std::exchange(m_onKeyUpHandlers, {});
        for (auto& handler : handlers)
            handler();
    }
    if (event.type == EventType::leftMouseDown) {
        auto button = std::dynamic_pointer_cast<Button>(hitTest(event.locationInWindow));
        if (button && button->alpha() < 0.5 && button->isEnabled()) {
            // A faded button is out of sight: this click must not close or shrink the window.
            button->setEnabled(false);
            platform::MainQueue::async([weak = std::weak_ptr<Button>(button)] {
                if (auto b = weak.lock())
                    b->setEnabled(true);
            });
        }
    }
}

void CoreWindow::onKeyUp(const std::function<void()>& block) {
    const auto event = currentEvent();
    if (event && event->type == EventType::keyDown)
        m_onKeyUpHandlers.push_back(block);
    else
        block();
}

std::shared_ptr<ui::ViewController> CoreWindow::panTarget() const {
    const auto& content = contentViewController();
    if (dynamic_cast<CorePanableViewController*>(content.get()))
        return content;
    auto navigation = navigationController();
    return dynamic_cast<CorePanableViewController*>(navigation.get()) ? navigation : nullptr;
}

bool CoreWindow::trackScrollAsPan(const ui::Event& event) {
    const auto target = panTarget();
    auto* panable = dynamic_cast<CorePanableViewController*>(target.get());
    if (!panable)
        return false;
    endPan();
    auto pan = CorePanGestureRecognizer::create();
    pan->setView(target->view());
    pan->setLocationInWindow(event.locationInWindow);
    pan->setTranslation({event.scrollingDeltaX, event.scrollingDeltaY}, target->view().get());
    if (!panable->shouldBeginPan(*pan, event))
        return false;
    m_pan = pan;
    m_panTarget = target;
    pan->setState(CorePanGestureRecognizer::State::began);
    panable->handlePan(*pan);
    schedulePanTimeout();
    return true;
}

bool CoreWindow::continuePan(const ui::Event& event) {
    if (!m_pan)
        return false;
    if (event.type == EventType::scrollWheel) {
        if (event.phase != ui::EventPhase::changed) {
            endPan();
            return true;
        }
        const auto target = m_panTarget.lock();
        auto* panable = dynamic_cast<CorePanableViewController*>(target.get());
        if (!panable) {
            m_pan.reset();
            return false;
        }
        const ui::View* view = target->view().get();
        const ui::Point t = m_pan->translationInView(view);
        m_pan->setTranslation({t.x + event.scrollingDeltaX, t.y + event.scrollingDeltaY}, view);
        m_pan->setLocationInWindow(event.locationInWindow);
        m_pan->setState(CorePanGestureRecognizer::State::changed);
        panable->handlePan(*m_pan);
        schedulePanTimeout();
        return true;
    }
    if (endsPan(event.type))
        endPan();
    return false;
}

void CoreWindow::endPan(bool cancelled) {
    auto pan = std::exchange(m_pan, nullptr);
    ++m_panGeneration;
    if (!pan)
        return;
    const auto target = m_panTarget.lock();
    m_panTarget.reset();
    pan->setState(cancelled ? CorePanGestureRecognizer::State::cancelled : CorePanGestureRecognizer::State::ended);
    if (auto* panable = dynamic_cast<CorePanableViewController*>(target.get()))
        panable->handlePan(*pan);
}

void CoreWindow::schedulePanTimeout() {
    const unsigned generation = ++m_panGeneration;
    auto weak = std::weak_ptr<CoreWindow>(std::static_pointer_cast<CoreWindow>(shared_from_this()));
    platform::Clock::current().schedule(platform::Clock::seconds(kPanTimeout), [weak, generation] {
        platform::MainQueue::async([weak, generation] {
            auto window = weak.lock();
            if (window && window->m_pan && window->m_panGeneration == generation)
                window->endPan();
        });
    });
}

void CoreWindow::resignKeyWindow() {
    endPan(true); // the fingers' end will not be seen here
    CoreWindowBase::resignKeyWindow();
}

std::vector<std::shared_ptr<CoreWindow::Button>> CoreWindow::windowButtons() const {
    return m_buttons;
}

double CoreWindow::windowButtonsWidthFor(double w) {
    if (w <= 0)
        return 0;
    return w + std::min(w, 16.0);
}

double CoreWindow::windowButtonsWidth(bool ignoringTransform) const {
    const_cast<CoreWindow*>(this)->layoutWindowButtons();
    std::shared_ptr<Button> close, zoom;
    for (const auto& button : m_buttons) {
        if (button->kind() == Button::Kind::close)
            close = button;
        if (button->kind() == Button::Kind::zoom)
            zoom = button;
    }
    if (!close || !zoom)
        return 0;
    double w = zoom->frame().maxX() - close->frame().midX() + 26 + 1;
    if (!ignoringTransform)
        w += close->transform3D().m41;
    return windowButtonsWidthFor(w);
}

bool CoreWindow::cancelOperation(ui::Responder* /*sender*/) {
    return true;
}

void CoreWindow::performClose() {
    if (auto* gtk = gtkWindowOf(*this))
        gtk_window_close(gtk);
}

void CoreWindow::performMiniaturize() {
    if (auto* gtk = gtkWindowOf(*this))
        gtk_window_minimize(gtk);
}

void CoreWindow::performZoom() {
    if (auto* host = ui::WindowHost::find(*this))
        host->zoom(); // maximises, or restores a maximised window
}

void CoreWindow::removeOverlay(const std::shared_ptr<Overlay>& overlay) {
    TARVEL_UI_ASSERT_MAIN();
    if (!overlay)
        return;
    --m_overlaying;
    overlay->setIgnoresMouseEvents(true);
    if (m_overlaying == 0)
        makeKeyWindow();
    auto finish = [weak = std::weak_ptr<CoreWindow>(std::static_pointer_cast<CoreWindow>(shared_from_this())),
                   overlay](bool /*cancelled*/) {
        if (auto host = weak.lock())
            host->removeChildWindow(overlay.get());
        overlay->orderOut();
    };
    if (overlay->alpha() <= 0 && !anim::AnimatableViewAnimator::Checker(overlay).isAnimating()) {
        finish(false); // nothing to fade
        return;
    }
    anim::AnimatableViewAnimator animator(overlay);
    animator.stiffness = 500;
    animator.completionHandler = finish;
    animator.setAlpha(0);
}

void CoreWindow::propagateTraitCollectionChange(ui::ViewController& controller,
                                                const std::shared_ptr<ui::CoreTraitCollection>& previous) {
    corekit::propagateTraitCollectionChange(controller, previous);
}

} // namespace tarvel::corekit
