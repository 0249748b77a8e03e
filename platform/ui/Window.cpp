/*
 * Implements a toolkit window that routes input events to a tree of views, tracks the keyboard
 * focus and reports changes to its host. An event enters through sendEvent, passes the local
 * monitors, updates the pointer and held-key records, and then goes to a hit-tested view, the view
 * that took the press, or the first responder. Keys that climb the responder chain to the window
 * end in keyDown, which steps the focus or tries a standard action. Visual setters note a change
 * with Transaction, and requestRedraw later passes it to the host. Key and main window, current
 * event, held keys and focus observers are shared by the whole process and belong to the main
 * thread.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <utility>

#include "platform/ui/EventMonitor.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/TreeWalk.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace tarvel::ui {
namespace {

// Weak, so being key or main does not keep a window alive; once it is destroyed, lock() gives null
// and there is simply no such window.
std::weak_ptr<Window> s_keyWindow;    // main
std::weak_ptr<Window> s_mainWindow;   // main
std::optional<Event>* s_currentEvent; // main; made on first use, never destroyed
std::set<std::uint16_t>* s_heldKeys;  // main; the key codes pressed and not yet released, made on first use

// One registry for the windows of the whole process. Tokens count up from 1, the list keeps the
// order of registration, and an empty colour means the default accent.
struct FocusObservers {
    std::size_t next = 1;
    std::vector<std::pair<std::size_t, Window::FocusObserver>> list;
    std::optional<Color> colour;
};
FocusObservers& focusObservers() { // main; made on first use, never destroyed
    static auto* observers = new FocusObservers;
    return *observers;
}

void tellFocusObservers(Window& window) {
    // The copy fixes who hears this round: an observer added meanwhile waits for the next change,
    // and one removed by an earlier observer is still called this time.
    const auto observers = focusObservers().list; // an observer may remove itself
    for (const auto& [token, observer] : observers)
        observer(window);
}

std::set<std::uint16_t>& heldKeys() {
    if (!s_heldKeys)
        s_heldKeys = new std::set<std::uint16_t>;
    return *s_heldKeys;
}

// Turns the first character of a key press into a standard action. An empty action means the key
// has none, which keyDown tests before it asks a responder.
Action standardAction(char32_t key) {
    switch (key) {
    case 0x1B:
        return actions::cancelOperation;
    case U'\r':
    case 0x03: // Enter
        return actions::insertNewline;
    case functionKey::leftArrow:
        return actions::moveLeft;
    case functionKey::rightArrow:
        return actions::moveRight;
    case functionKey::upArrow:
        return actions::moveUp;
    case functionKey::downArrow:
        return actions::moveDown;
    case functionKey::pageUp:
        return actions::scrollPageUp;
    case functionKey::pageDown:
        return actions::scrollPageDown;
    case functionKey::home:
        return actions::scrollToBeginningOfDocument;
    case functionKey::end:
        return actions::scrollToEndOfDocument;
    case 0x7F:
        return actions::deleteBackward;
    case functionKey::deleteForward:
        return actions::deleteForward;
    default:
        return {};
    }
}

// Walks depth first, parent before children, so the output is in tree order. A hidden view drops
// out together with its whole subtree.
void collectKeyViews(View& view, std::vector<std::shared_ptr<View>>& out) {
    if (view.isHidden())
        return;
    if (view.canBecomeKeyView()) {
        out.push_back(std::static_pointer_cast<View>(view.shared_from_this()));
        if (view.drawsOwnFocus())
            return; // a list is one stop: its keys walk its rows
    }
    for (auto& child : view.subviews())
        collectKeyViews(*child, out);
}

} // namespace

std::shared_ptr<Window> Window::create(Rect contentRect, unsigned styleMask) {
    return std::make_shared<Window>(contentRect, styleMask);
}

Window::Window(Rect contentRect, unsigned styleMask) : m_frame(contentRect), m_styleMask(styleMask) {
    TARVEL_UI_ASSERT_MAIN();
}

Window::~Window() = default;

// shared_from_this needs a shared_ptr that already owns the window and throws std::bad_weak_ptr
// without one, so this cannot be called from the constructor.
std::shared_ptr<Window> Window::sharedSelf() const {
    return std::static_pointer_cast<Window>(std::const_pointer_cast<Responder>(shared_from_this()));
}

// Builds the top view and a default content view together at the first call. It is const because
// getters and hit tests may be that first call, hence the mutable members.
const std::shared_ptr<View>& Window::frameView() const {
    if (!m_frameView) {
        TARVEL_UI_ASSERT_MAIN();
        // The top view starts at 0, 0 whatever the window's place on screen; just the size is
        // taken from m_frame.
        m_frameView = View::create(Rect(0, 0, m_frame.size.width, m_frame.size.height));
        // The top view has no superview to get its window from, so the link is set by hand.
        m_frameView->m_window = sharedSelf();
        m_contentView = View::create(m_frameView->bounds());
        m_contentView->setAutoresizingMask(View::Autoresizing::widthSizable | View::Autoresizing::heightSizable);
        m_frameView->addSubview(m_contentView);
    }
    return m_frameView;
}

const std::shared_ptr<View>& Window::contentView() const {
    // Called for its side effect of building the tree. After setContentView(nullptr) the top view
    // still exists, so no new default is made and the result is null.
    frameView();
    return m_contentView;
}

// Asks for the top view first, so that the default content view exists and can be replaced.
// Passing the present view does nothing; passing null empties the top view, and neither calls
// contentViewDidChange.
void Window::setContentView(std::shared_ptr<View> view) {
    TARVEL_UI_ASSERT_MAIN();
    const auto& top = frameView();
    if (view == m_contentView)
        return;
    if (m_contentView)
        m_contentView->removeFromSuperview();
    m_contentView = std::move(view);
    if (!m_contentView)
        return;
    // Sized before it is added: the autoresizing mask answers later changes of the top view's
    // size, so the view has to fill it from the start.
    m_contentView->setFrame(top->bounds());
    m_contentView->setAutoresizingMask(View::Autoresizing::widthSizable | View::Autoresizing::heightSizable);
    top->addSubview(m_contentView);
    contentViewDidChange();
}

// Null lets go of the controller but leaves its view in place as the content view.
void Window::setContentViewController(std::shared_ptr<ViewController> controller) {
    TARVEL_UI_ASSERT_MAIN();
    m_contentViewController = std::move(controller);
    if (m_contentViewController)
        setContentView(m_contentViewController->view());
}

void Window::setFrame(Rect frame) {
    TARVEL_UI_ASSERT_MAIN();
    m_frame = frame;
    frameView()->setFrameSize(frame.size);
    Transaction::noteChange(sharedSelf());
}

void Window::setCenter(Point center) {
    // Moves by the distance between the centres. A frame at 100, 100 sized 200 by 100 has its
    // centre at 200, 150; asking for 300, 150 shifts the origin to 200, 100.
    setFrame(m_frame.offsetBy(center.x - m_frame.midX(), center.y - m_frame.midY()));
}

void Window::setContentSize(Size size) {
    setFrame(Rect(m_frame.origin, size));
}

std::shared_ptr<View> Window::hitTest(Point locationInWindow) const {
    const auto& top = frameView();
    // The flip mirrors y about the middle of the top view's frame. With origin 0 and height 600, a
    // point 100 above the bottom is passed on as y 500.
    const Rect f = top->frame();
    // The top view's superview space is the window's, flipped like every view.
    return top->hitTest({locationInWindow.x, 2 * f.origin.y + f.size.height - locationInWindow.y});
}

// Does not return null: when the holder was destroyed, or none was set, the window itself answers.
std::shared_ptr<Responder> Window::firstResponder() const {
    if (auto responder = m_firstResponder.lock())
        return responder;
    return std::const_pointer_cast<Responder>(shared_from_this());
}

// Null asks for the window itself. The old responder resigns before the new one is asked, and a
// refusal there leaves everything as it was. While both are being asked, firstResponder() still
// answers the old one.
bool Window::makeFirstResponder(const std::shared_ptr<Responder>& responder) {
    TARVEL_UI_ASSERT_MAIN();
    // Strong references, so neither the old responder nor the window can be destroyed by the
    // callbacks below.
    auto current = firstResponder();
    const auto self = sharedSelf();
    const auto wanted = responder ? responder : std::static_pointer_cast<Responder>(self);
    if (wanted == current)
        return true;
    if (current != self && !current->resignFirstResponder())
        return false;
    if (wanted != self && (!wanted->acceptsFirstResponder() || !wanted->becomeFirstResponder())) {
        // The old responder has already resigned, so the focus cannot go back to it and falls to
        // the window.
        m_firstResponder.reset();
        return false;
    }
    // The window is stored as an empty pointer, the same state as a responder that died, so
    // firstResponder needs one test for both.
    m_firstResponder = wanted == self ? std::weak_ptr<Responder>() : std::weak_ptr<Responder>(wanted);
    // The ring moves with the focus, so a hidden ring needs no redraw here.
    if (m_focusRingVisible)
        Transaction::noteChange(self);
    tellFocusObservers(*this);
    return true;
}

void Window::setFocusRingVisible(bool visible) {
    TARVEL_UI_ASSERT_MAIN();
    if (visible == m_focusRingVisible)
        return;
    m_focusRingVisible = visible;
    Transaction::noteChange(sharedSelf());
    tellFocusObservers(*this);
}

std::shared_ptr<View> Window::focusRingView() const {
    if (!m_focusRingVisible)
        return nullptr;
    // Reads the stored pointer rather than firstResponder(), and the cast drops responders that
    // are not views. The window test matters because a view can be moved out of the window while
    // it is still recorded here.
    auto view = std::dynamic_pointer_cast<View>(m_firstResponder.lock());
    if (!view || view->drawsOwnFocus() || view->isHiddenOrHasHiddenAncestor() || view->window().get() != this)
        return nullptr;
    return view;
}

std::size_t Window::addFocusObserver(FocusObserver observer) {
    TARVEL_UI_ASSERT_MAIN();
    auto& observers = focusObservers();
    const std::size_t token = observers.next++;
    observers.list.emplace_back(token, std::move(observer));
    return token;
}

void Window::removeFocusObserver(std::size_t token) {
    TARVEL_UI_ASSERT_MAIN();
    // Matches by token, so an unknown or already removed token changes nothing.
    std::erase_if(focusObservers().list, [token](const auto& entry) { return entry.first == token; });
}

Color Window::focusRingColor() {
    // GNOME's default accent, half strength, as its focus outline.
    return focusObservers().colour.value_or(Color::sRGB(0x35 / 255.0, 0x84 / 255.0, 0xe4 / 255.0, 0.5));
}

void Window::setFocusRingColor(Color color) {
    TARVEL_UI_ASSERT_MAIN();
    focusObservers().colour = color;
}

bool Window::queueWithFirstResponder(const std::shared_ptr<Responder>& responder) {
    // The cast gives null for a null responder too, which then reaches makeFirstResponder and
    // hands the focus to the window. If the controller's key view refuses, the result is false and
    // the controller itself is not tried.
    if (auto* controller = dynamic_cast<ViewController*>(responder.get())) {
        if (auto keyView = controller->view()->firstKeyView())
            return makeFirstResponder(keyView);
    }
    return makeFirstResponder(responder);
}

std::shared_ptr<Responder> Window::emphasizedResponder() const {
    if (auto queued = queuedFirstResponder())
        return queued;
    return firstResponder();
}

std::shared_ptr<CoreTraitCollection> Window::traitCollection() const {
    return std::make_shared<CoreTraitCollection>();
}

std::vector<std::shared_ptr<View>> Window::keyViewsInReadingOrder() const {
    std::vector<std::shared_ptr<View>> views;
    collectKeyViews(*contentView(), views);
    struct Placed {
        std::shared_ptr<View> view;
        double top;
        double left;
    };
    std::vector<Placed> placed;
    for (auto& view : views) {
        // A null target view means window coordinates, which makes views from different parents
        // comparable.
        const Rect r = view->convertRectToView(view->bounds(), nullptr);
        placed.push_back({view, r.maxY(), r.minX()});
    }
    // Window coordinates are y up: the higher top edge reads first.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        // Tops are compared exactly. Tops and lefts of 500/200, 300/0 and 500/10 come out as
        // 500/10, 500/200, 300/0, while a top of 501 would come before them wherever its left edge
        // is. Equal positions keep tree order, as the sort is stable.
        if (a.top != b.top)
            return a.top > b.top;
        return a.left < b.left;
    });
    views.clear();
    for (auto& p : placed)
        views.push_back(std::move(p.view));
    return views;
}

void Window::recalculateKeyViewLoop() {
    TARVEL_UI_ASSERT_MAIN();
    const auto views = keyViewsInReadingOrder();
    // The modulo closes the ring: three views link 0 to 1, 1 to 2 and 2 to 0, and a single view
    // links to itself. With no views the loop does not run, so there is no division by zero.
    for (std::size_t i = 0; i < views.size(); ++i)
        views[i]->setNextKeyView(views[(i + 1) % views.size()]);
}

void Window::selectNextKeyView() {
    TARVEL_UI_ASSERT_MAIN();
    // Done at each step, so views that were added, moved or hidden since the last Tab are taken
    // into account. When it is off, the links already set on the views are followed.
    if (m_autorecalculatesKeyViewLoop)
        recalculateKeyViewLoop();
    std::shared_ptr<View> target;
    // From a focused view the loop goes on to the next valid one. Otherwise the walk starts at the
    // initial first responder if it can become key, else at the first view in reading order;
    // without a target the focus stays put.
    if (auto current = std::dynamic_pointer_cast<View>(firstResponder())) {
        target = current->nextValidKeyView();
    } else if (auto initial = initialFirstResponder(); initial && initial->canBecomeKeyView()) {
        target = initial;
    } else if (auto views = keyViewsInReadingOrder(); !views.empty()) {
        target = views.front();
    }
    if (target)
        makeFirstResponder(target);
}

void Window::selectPreviousKeyView() {
    TARVEL_UI_ASSERT_MAIN();
    if (m_autorecalculatesKeyViewLoop)
        recalculateKeyViewLoop();
    // Going backwards the initial first responder plays no part: without a focused view the walk
    // starts at the last view in reading order.
    std::shared_ptr<View> target;
    if (auto current = std::dynamic_pointer_cast<View>(firstResponder())) {
        target = current->previousValidKeyView();
    } else if (auto views = keyViewsInReadingOrder(); !views.empty()) {
        target = views.back();
    }
    if (target)
        makeFirstResponder(target);
}

bool Window::canBecomeKeyWindow() const {
    // One of the two bits is enough. Closable with miniaturizable is 6, and 6 & 9 is 0, so such a
    // window cannot become key; nor can a borderless one. The mask is read through the virtual
    // getter, so an override counts.
    return (styleMask() & (StyleMask::titled | StyleMask::resizable)) != 0;
}

bool Window::canBecomeMainWindow() const {
    return (styleMask() & (StyleMask::titled | StyleMask::resizable)) != 0;
}

bool Window::isKeyWindow() const {
    return s_keyWindow.lock().get() == this;
}

bool Window::isMainWindow() const {
    return s_mainWindow.lock().get() == this;
}

void Window::makeKeyWindow() {
    TARVEL_UI_ASSERT_MAIN();
    if (!canBecomeKeyWindow() || isKeyWindow())
        return;
    // The old window resigns while it is still recorded as key, and the new one is recorded before
    // becomeKeyWindow, so isKeyWindow() is true inside each hook for the window concerned.
    if (auto old = s_keyWindow.lock())
        old->resignKeyWindow();
    if (s_heldKeys) // a release goes to the window that had the key, so none would come for these
        s_heldKeys->clear();
    s_keyWindow = sharedSelf();
    becomeKeyWindow();
}

void Window::makeMainWindow() {
    TARVEL_UI_ASSERT_MAIN();
    if (!canBecomeMainWindow() || isMainWindow())
        return;
    if (auto old = s_mainWindow.lock())
        old->resignMainWindow();
    // Recorded between the two hooks, as for the key window. The two statuses are independent:
    // taking one does not take the other.
    s_mainWindow = sharedSelf();
    becomeMainWindow();
}

std::shared_ptr<Window> Window::keyWindow() {
    return s_keyWindow.lock();
}

std::shared_ptr<Window> Window::mainWindow() {
    return s_mainWindow.lock();
}

void Window::addChildWindow(std::shared_ptr<Window> child) {
    TARVEL_UI_ASSERT_MAIN();
    if (!child || child.get() == this)
        return;
    // Leaving the old parent first keeps a child in one list at a time. Adding it again to the
    // same parent moves it to the end instead of listing it twice. The parameter's own reference
    // keeps it alive in between.
    if (auto old = child->parentWindow())
        old->removeChildWindow(child.get());
    child->m_parentWindow = sharedSelf();
    m_childWindows.push_back(std::move(child));
}

void Window::removeChildWindow(const Window* child) {
    TARVEL_UI_ASSERT_MAIN();
    const auto at =
        std::find_if(m_childWindows.begin(), m_childWindows.end(), [child](auto& w) { return w.get() == child; });
    if (at == m_childWindows.end())
        return;
    (*at)->m_parentWindow.reset();
    // May drop the last reference and destroy the child, so its parent link is cleared before
    // this.
    m_childWindows.erase(at);
}

void Window::setTitle(std::string title) {
    TARVEL_UI_ASSERT_MAIN();
    m_title = std::move(title);
    if (m_onTitleChange)
        m_onTitleChange();
}

void Window::setAlphaValue(double alpha) {
    TARVEL_UI_ASSERT_MAIN();
    m_alphaValue = alpha;
    Transaction::noteChange(sharedSelf());
    alphaValueDidChange();
}

void Window::setOpaque(bool opaque) {
    TARVEL_UI_ASSERT_MAIN();
    m_opaque = opaque;
    Transaction::noteChange(sharedSelf());
}

void Window::setBackgroundColor(Color color) {
    TARVEL_UI_ASSERT_MAIN();
    m_backgroundColor = color;
    Transaction::noteChange(sharedSelf());
}

void Window::setBackingScaleFactor(double scale) {
    TARVEL_UI_ASSERT_MAIN();
    if (scale == m_backingScaleFactor)
        return;
    m_backingScaleFactor = scale;
    // A local struct because its static function can call itself by name and shares this member
    // function's access to the view's private members. A view is told before its subviews.
    struct Tell {
        static void run(View& view) {
            view.viewDidChangeBackingProperties();
            TreeWalk::children(view.m_subviews, view.m_subviewsGeneration, false, [](View& child) {
                run(child);
                return false;
            });
        }
    };
    Tell::run(*frameView());
    Transaction::noteChange(sharedSelf());
}

bool Window::isKeyHeld() {
    TARVEL_UI_ASSERT_MAIN();
    return s_heldKeys && !s_heldKeys->empty();
}

// Restored when a nested dispatch ends.
Window::CurrentEventScope::CurrentEventScope(const Event& event) {
    // Scopes nest: if event B is dispatched while A is current, B's scope keeps A and puts it back
    // at its end. They must therefore end in the reverse order of their making.
    TARVEL_UI_ASSERT_MAIN();
    if (!s_currentEvent)
        s_currentEvent = new std::optional<Event>;
    m_previous = std::exchange(*s_currentEvent, event);
}

Window::CurrentEventScope::~CurrentEventScope() {
    *s_currentEvent = std::move(m_previous);
}

std::optional<Event> Window::currentEvent() {
    TARVEL_UI_ASSERT_MAIN();
    return s_currentEvent ? *s_currentEvent : std::nullopt;
}

namespace {

bool canMoveWindowAt(const View& view, Point inSuperview) {
    if (view.isHidden() || !view.frame().contains(inSuperview))
        return false;
    if (view.mouseDownCanMoveWindow())
        return true;
    const Rect frame = view.frame(), bounds = view.bounds();
    // From the superview's coordinates to the view's own. With the frame at 20, 30 and the bounds
    // starting at 0, 100, the point 25, 40 becomes 5, 110, so scrolled content is tested where it
    // shows.
    const Point local(inSuperview.x - frame.minX() + bounds.minX(), inSuperview.y - frame.minY() + bounds.minY());
    const auto& subviews = view.subviews();
    return std::any_of(subviews.rbegin(), subviews.rend(),
                       [&](const auto& sub) { return canMoveWindowAt(*sub, local); });
}

} // namespace

bool Window::mouseDownCanMoveWindow(Point locationInWindow) const {
    const auto& top = frameView();
    // The top view is made at 0, 0 with bounds of the same size, so a point in its own coordinates
    // can stand in for one in its superview's.
    return canMoveWindowAt(*top, top->convertPointFromView(locationInWindow, nullptr));
}

void Window::sendEvent(const Event& incoming) {
    TARVEL_UI_ASSERT_MAIN();
    const auto self = sharedSelf(); // a handler may let the window go
    // A monitor can replace the event or drop it. A dropped one returns before the bookkeeping, so
    // it changes neither the pointer position nor the held keys.
    auto monitored = EventMonitor::runLocalMonitors(incoming);
    if (!monitored)
        return;
    const Event& event = *monitored;
    if (event.type != EventType::keyDown && event.type != EventType::keyUp && event.type != EventType::flagsChanged)
        m_mouseLocation = event.locationInWindow; // key events carry no position of their own
    // Recorded before the dispatch, so isKeyHeld() is already true in the key-down's handler. A
    // repeat inserts a code that is there already and changes nothing.
    if (event.type == EventType::keyDown)
        heldKeys().insert(event.keyCode);
    else if (event.type == EventType::keyUp)
        heldKeys().erase(event.keyCode);
    CurrentEventScope scope(event);
    TreeWalk walk; // views removed by a handler stay valid until the dispatch ends
    switch (event.type) {
    case EventType::leftMouseDown:
        setFocusRingVisible(false); // the pointer took over
        if (auto view = hitTest(event.locationInWindow)) {
            // The focus moves before the press is delivered, so the view's handler already finds
            // itself first responder. A refused change does not stop the press.
            if (view->acceptsFirstResponder() && view->takesFocusOnClick())
                makeFirstResponder(view);
            // Set before the handler runs, so that drags and the release dispatched from inside it
            // find their view.
            m_mouseDownView = view;
            view->mouseDown(event);
            // Only a view that asks for it: a press on a content view that refuses input also ends here.
            if (view == m_frameView && m_onTitleBarMouseDown && mouseDownCanMoveWindow(event.locationInWindow))
                m_onTitleBarMouseDown(event);
        }
        break;
    case EventType::leftMouseDragged:
    case EventType::leftMouseUp: {
        // The pressed view keeps the drag even when the pointer leaves it. If it has been
        // destroyed meanwhile, the view now under the pointer gets the event.
        auto view = m_mouseDownView.lock();
        if (!view)
            view = hitTest(event.locationInWindow);
        // Cleared before mouseUp is called; the local reference keeps the view alive for the call.
        if (event.type == EventType::leftMouseUp)
            m_mouseDownView.reset();
        if (view) {
            if (event.type == EventType::leftMouseUp)
                view->mouseUp(event);
            else
                view->mouseDragged(event);
        }
        break;
    }
    // Tracked apart from the left button, so both can be down at once with different views. A
    // right press does not move the focus.
    case EventType::rightMouseDown:
        setFocusRingVisible(false);
        if (auto view = hitTest(event.locationInWindow)) {
            m_rightMouseDownView = view;
            view->rightMouseDown(event);
        }
        break;
    case EventType::rightMouseDragged:
    case EventType::rightMouseUp: {
        auto view = m_rightMouseDownView.lock();
        if (!view)
            view = hitTest(event.locationInWindow);
        if (event.type == EventType::rightMouseUp)
            m_rightMouseDownView.reset();
        if (view) {
            if (event.type == EventType::rightMouseUp)
                view->rightMouseUp(event);
            else
                view->rightMouseDragged(event);
        }
        break;
    }
    case EventType::mouseMoved:
        // Pointer moves follow the focus, not the view under the pointer.
        firstResponder()->mouseMoved(event);
        break;
    case EventType::keyDown:
        firstResponder()->keyDown(event);
        break;
    case EventType::keyUp:
        firstResponder()->keyUp(event);
        break;
    case EventType::flagsChanged:
        firstResponder()->flagsChanged(event);
        break;
    case EventType::scrollWheel:
        if (auto view = hitTest(event.locationInWindow))
            view->scrollWheel(event);
        break;
    case EventType::swipe:
        if (auto view = hitTest(event.locationInWindow))
            view->swipe(event);
        break;
    case EventType::magnify:
        if (auto view = hitTest(event.locationInWindow))
            view->magnify(event);
        break;
    case EventType::smartMagnify:
        if (auto view = hitTest(event.locationInWindow))
            view->smartMagnify(event);
        break;
    default:
        break;
    }
}

void Window::keyDown(const Event& event) {
    // Looks at the first character alone. An event without characters gives 0, which has no
    // standard action and so ends at the unhandled hook.
    const char32_t key = event.characters.empty() ? 0 : event.characters.front();
    const bool shift = event.hasModifiers(modifierFlags::shift);
    if (key == U'\t' || key == 0x19) { // 0x19: the back-tab character Shift-Tab types
        // Shown before the focus moves, so makeFirstResponder sees a visible ring and notes the
        // redraw. Tab ends here even when there is nowhere to go, and does not reach the unhandled
        // hook.
        setFocusRingVisible(true);
        if (shift || key == 0x19)
            selectPreviousKeyView();
        else
            selectNextKeyView();
        return;
    }
    // The search starts again at the first responder, not at the window, so a view can take the
    // action although it passed the key on.
    if (const Action action = standardAction(key); !action.isEmpty() && firstResponder()->tryToPerform(action, this))
        return;
    if (m_onUnhandledKeyDown)
        m_onUnhandledKeyDown(event);
}

void Window::noResponderFor(const Event& event) const {
    if (m_onUnhandledKeyDown)
        m_onUnhandledKeyDown(event);
}

void Window::requestRedraw() {
    TARVEL_UI_ASSERT_MAIN();
    // Cleared before the hook, so a change made while the host handles the request can put the
    // window in the list again.
    m_redrawNoted = false;
    if (m_onRedrawRequest)
        m_onRedrawRequest();
}

} // namespace tarvel::ui
