/*
 * Shows a list of controllers as columns on a horizontal strip and keeps one group of them pinned
 * in view. Changing the list needs a layout() afterwards, which gives the columns their views,
 * widths and pin offsets. Moves by pan or by pin share beginColumnAnimation: its action's ticks
 * write the stored translation, translation() limits or damps it, and applyTranslation passes it
 * on to the layouter. The will-pin notice comes before the did-pin one, and both are sent once per
 * change of pinned column. The layouter exists only after loadView, so methods that may run
 * earlier test for it.
 */
#include "corekit/navigation/CoreNavigationViewController.h"

#include <algorithm>
#include <cmath>

#include <glib.h>

#include "corekit/animation/Animator_Configuration.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "corekit/navigation/CoreNavigationViewController_Views.h"
#include "corekit/tables/ColumnVisibility.h"
#include "corekit/tables/CoreScrollView.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/support/Log.h"
#include "platform/ui/Color.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit::nav {
namespace {

// A column that lays out on every validation asks for the next one from the layout: past this many passes in a row
// the round stops rather than spin with no frame drawn.
constexpr int kMaxUnsettledValidations = 8;

// GLib hands over ownership of the string, so it is copied and then released with g_free.
std::string newUuid() {
    gchar* raw = g_uuid_string_random();
    std::string uuid(raw);
    g_free(raw);
    return uuid;
}

// The navigation code answers the questions the scroll and table views ask of a column, once per process.
void installColumnAnswers() {
    // A plain flag without a lock is enough because this runs on the main thread only. The lookups
    // installed below are global and capture no controller, so they outlive the one that installed
    // them.
    static bool installed = false; // main
    if (installed)
        return;
    installed = true;
    tables::setColumnVisibilityTests(
        // A controller outside any navigation controller is not a column off screen.
        [](const ui::ViewController& c) {
            return std::dynamic_pointer_cast<CoreNavigationViewController>(c.parent()) &&
                   !isAmongVisibleViewControllers(c);
        },
        [](const ui::ViewController& c) { return isHiddenBeforePinnedViewController(c); });
    tables::CoreScrollView::setNavigationLookup(
        [](ui::ViewController& c) -> std::shared_ptr<tables::CoreScrollView::Navigation> {
            return navigationViewController(c);
        });
    setBarItemLookup([](std::string_view identifier,
                        const std::shared_ptr<ui::ViewController>& bar) -> std::shared_ptr<roles::BarItem> {
        auto segment = std::dynamic_pointer_cast<CoreNavigationViewController::BarViewController>(bar);
        return segment ? CoreBarItem::item(identifier, segment, false) : nullptr;
    });
}

// True for the column's controller itself and for a view inside its view. A column whose view is
// not loaded is skipped, so that asking about focus does not load it.
bool contains(const ui::Responder& responder, const CoreNavigationViewController::Child& child) {
    if (&responder == child.get())
        return true;
    const auto* view = dynamic_cast<const ui::View*>(&responder);
    return view && child->isViewLoaded() && view->isDescendantOf(*child->view());
}

} // namespace

std::shared_ptr<CoreNavigationViewController> CoreNavigationViewController::create() {
    return std::make_shared<CoreNavigationViewController>();
}

CoreNavigationViewController::CoreNavigationViewController()
    : m_uuid(newUuid()), m_navigationBar(CoreNavigationBar::create()), m_toolbar(CoreToolbar::create()) {
    installColumnAnswers();
}

CoreNavigationViewController::~CoreNavigationViewController() = default;

// Needs a shared_ptr owner already in place, so it cannot be used from the constructor.
std::weak_ptr<CoreNavigationViewController> CoreNavigationViewController::weakSelf() {
    return std::static_pointer_cast<CoreNavigationViewController>(shared_from_this());
}

void CoreNavigationViewController::updateNavigationBarBackground() {
    m_navigationBar->updateBackground();
    layout();
}

// Replaces the list without laying out; the callers here follow it with layout(). The new list is
// in place before any column is taken down, so callbacks from a leaving child already see it. A
// child that never became a column has another parent or none and is only dropped from the list.
void CoreNavigationViewController::setViewControllers(Children children) {
    auto dropped = std::move(m_viewControllers);
    m_viewControllers = std::move(children);
    for (const auto& child : dropped) {
        if (std::find(m_viewControllers.begin(), m_viewControllers.end(), child) != m_viewControllers.end())
            continue;
        if (child == m_pinnedViewController)
            m_pinnedViewController = nullptr; // the pinned column is always a listed one
        if (child->parent().get() == this)
            removeColumn(child);
    }
}

// The flag is cleared before the columns validate, so finding it set again afterwards means that
// one of them asked for another round. That round is already queued by validateLater. At the
// eighth unsettled round in a row the flag is cleared, and the queued call finds nothing to do.
void CoreNavigationViewController::validateViewControllersIfNeeded() {
    if (!m_needsValidation)
        return;
    m_needsValidation = false;
    // A copy, since a validating column may change the list.
    for (const auto& child : Children(m_viewControllers))
        child->validate();
    if (!m_needsValidation) {
        m_unsettledValidations = 0;
        return;
    }
    if (++m_unsettledValidations < kMaxUnsettledValidations)
        return;
    m_needsValidation = false;
    m_unsettledValidations = 0;
    logLine("CoreNavigationViewController: validation did not settle after " +
            std::to_string(kMaxUnsettledValidations) + " passes; stopped");
}

// The responder waiting to take the focus counts before the emphasized one, so during a move the
// answer is already the column the focus is heading for. None without a window.
CoreNavigationViewController::Child CoreNavigationViewController::focusedViewController() const {
    if (!isViewLoaded())
        return nullptr;
    auto window = const_cast<CoreNavigationViewController*>(this)->view()->window();
    if (!window)
        return nullptr;
    for (const auto& responder : {window->queuedFirstResponder(), window->emphasizedResponder()}) {
        if (!responder)
            continue;
        for (const auto& child : m_viewControllers)
            if (contains(*responder, child))
                return child;
    }
    return nullptr;
}

CoreNavigationViewController::Child CoreNavigationViewController::viewController(const std::string& id) const {
    for (const auto& child : m_viewControllers)
        if (child->id() == id)
            return child;
    return nullptr;
}

// None for a null child, an unlisted one or the first one; the callers rely on that to stop at the
// strip's left end.
CoreNavigationViewController::Child CoreNavigationViewController::viewControllerBefore(const Child& child) const {
    auto at = std::find(m_viewControllers.begin(), m_viewControllers.end(), child);
    if (!child || at == m_viewControllers.end() || at == m_viewControllers.begin())
        return nullptr;
    return *(at - 1);
}

CoreNavigationViewController::Child CoreNavigationViewController::viewControllerAfter(const Child& child) const {
    auto at = std::find(m_viewControllers.begin(), m_viewControllers.end(), child);
    if (!child || at == m_viewControllers.end() || at + 1 == m_viewControllers.end())
        return nullptr;
    return *(at + 1);
}

// Starts at the controller's parent, so a column passed in itself does not find itself. For a
// controller nested deeper it climbs until it meets a listed column, or returns none at the top.
CoreNavigationViewController::Child
CoreNavigationViewController::childViewController(const ui::ViewController& controller) const {
    for (auto c = controller.parent(); c; c = c->parent())
        for (const auto& child : m_viewControllers)
            if (child == c)
                return child;
    return nullptr;
}

CoreNavigationViewController::Child CoreNavigationViewController::viewController(const ui::Event& event) {
    const auto& root = view();
    auto parent = root->superview();
    if (!root->window() || !parent)
        return nullptr;
    // The root's hitTest gets the point in its superview's coordinates, hence the conversion to
    // the parent and not to the root.
    const ui::Point inParent = parent->convertPointFromView(event.locationInWindow, nullptr);
    auto hit = root->hitTest(inParent);
    auto controller = hit ? corekit::viewController(*hit) : nullptr;
    if (!controller)
        return nullptr;
    // The hit controller may be the column itself, which the climb through the parents below would
    // miss.
    for (const auto& child : m_viewControllers)
        if (child == controller)
            return child;
    return childViewController(*controller);
}

// Decides in order: interaction disabled, nothing left to show without a rubber band, a veto by
// the column under the pointer, and last whether a view under the pan wants to handle it instead.
bool CoreNavigationViewController::shouldBeginPan(CorePanGestureRecognizer& pan, const ui::Event& event) {
    // Dropped first, or a handler from the previous gesture would receive this one too.
    m_otherPanHandler = nullptr;
    if (m_shouldDisableUserInteraction)
        return false;
    if (!m_bounces) {
        // Without a rubber band there is nothing to show past a fully shown end column.
        const double dx = event.scrollingDeltaX;
        if (dx > 0 && (m_viewControllers.empty() || isFullyShownInNavigation(*m_viewControllers.front())))
            return false;
        if (dx < 0 && (m_viewControllers.empty() || isFullyShownInNavigation(*m_viewControllers.back())))
            return false;
    }
    // A column may give no answer; only an explicit false stops the pan.
    if (auto column = viewController(event))
        if (auto veto = column->panShouldBegin(pan, event); veto && !*veto)
            return false;
    const auto& root = view();
    auto parent = root->superview();
    if (!parent)
        return true;
    const ui::Point inParent = parent->convertPointFromView(pan.locationInView(nullptr), nullptr);
    auto hit = root->hitTest(inParent);
    if (!hit)
        return true;
    // The pan still begins here, and handlePan then forwards every state of it to the handler
    // found.
    if (auto handler = hit->navigationPanHandlerFor(pan)) {
        m_otherPanHandler = std::move(handler);
        pan.forwarding = true;
    }
    return true;
}

// One gesture runs from began through changed to ended. Began creates the action and its handlers,
// changed feeds it the finger's position, and the end lets it run on to the pin chosen by
// panReleaseTarget.
void CoreNavigationViewController::handlePan(CorePanGestureRecognizer& pan) {
    if (m_otherPanHandler) {
        m_otherPanHandler->handleNavigationPan(pan);
        return;
    }
    using State = CorePanGestureRecognizer::State;
    const auto state = pan.state();
    if (state == State::began) {
        if (m_shouldDisableUserInteraction)
            return; // and, began never being set, the rest of the gesture too
        m_began = true;
        // A drag has no target yet: the 0 is a placeholder, and the real target is returned by the
        // drag-end handler on release.
        beginColumnAnimation(0, true);
        for (const auto& child : Children(m_viewControllers))
            child->navigationControllerWillBeginPan(*this, pan);
        // Shared by the two handlers below: the release writes the chosen column into it and the
        // done handler reads it, since the choice is not known when the handlers are set.
        auto settledOn = std::make_shared<Child>();
        const double startMagnitude = std::abs(translation());
        if (m_panAction) {
            m_panAction->dragDidEndHandler = [weak = weakSelf(), startMagnitude,
                                              settledOn](anim::Animator::Action<double>& action) -> double {
                auto self = weak.lock();
                return self ? self->panReleaseTarget(action, startMagnitude, *settledOn) : 0;
            };
            m_panAction->doneHandler = [weak = weakSelf(), settledOn](anim::Animator::Action<double>& action) {
                auto self = weak.lock();
                // A cancelled action did not reach its pin, so no did-pin notice is sent and the
                // new owner of the strip goes on from there.
                if (!self || action.isCancelled())
                    return;
                self->m_translationLock.reset();
                self->applyTranslation(1);
                self->didPinIfNeeded(*settledOn);
            };
        }
        return;
    }
    if (!m_began)
        return;
    if (state == State::changed) {
        if (!m_panAction)
            return;
        auto& position = m_panAction->position;
        const double x = pan.translationInView(view().get()).x;
        // With the action started at -300 and the finger moved by 40, the strip belongs at -260;
        // delta is what separates that from the undamped position. The undamped value is used so
        // that the rubber band does not feed back into the drag.
        if (x - position.current + position.initial != 0) {
            position.didDrag = true;
            position.delta = position.initial + x - position.currentUndamped;
            if (!m_panAction->isRunning())
                m_panAction->start();
        }
        return;
    }
    // A cancelled or failed gesture ends like a released one, so the strip still settles on a pin
    // instead of staying between two.
    if (state == State::ended || state == State::cancelled || state == State::failed) {
        m_began = false;
        if (m_panAction)
            m_panAction->endDrag();
    }
}

// Returns the translation to settle at, which is the negated pin offset, and records the chosen
// column in settledOn. Without a column to pin the strip returns to 0.
double CoreNavigationViewController::panReleaseTarget(anim::Animator::Action<double>& action, double startMagnitude,
                                                      Child& settledOn) {
    auto target = effectivePinnedViewController();
    if (!target)
        return 0;
    // A pan of less than 100 pt goes back to where it started.
    if (m_pinnedViewController && std::abs(std::abs(translation()) - startMagnitude) < 100)
        target = m_pinnedViewController;
    if (isOverscrolled()) {
        // 17.32 is the square root of 300. For a unit mass, critical damping would be twice that,
        // about 34.64, so this spring has half of it.
        action.ownStiffness = 300;
        action.ownDampiness = 17.320508075688775; // under-damped: the strip springs back past its end once
        m_translationLock = translation();
    }
    const double x = m_layouter->pinOffset(target).value_or(0);
    settledOn = target;
    // Has to come before willPinIfNeeded, which makes target the pinned column and would leave
    // this comparison without a difference. A pan in the positive direction gives the focus to the
    // last column of the group, otherwise to its head.
    if (!m_pinnedViewController || target != m_pinnedViewController)
        queueFocus(pinTarget(target, static_cast<int>(action.position.direction)));
    willPinIfNeeded(target);
    return -x;
}

// Returns whether a notice was sent. Forced layouts come through here with the column already
// pinned, and the remembered id keeps them from announcing it again.
bool CoreNavigationViewController::willPinIfNeeded(const Child& child) {
    if (!child || child->id() == m_lastWillPinNotificationId)
        return false;
    m_lastWillPinNotificationId = child->id();
    notifyWillPin(child);
    validateLater();
    return true;
}

// Deferred to the main queue so that columns validate outside the pass that asks for it. Several
// requests before the block runs become one round, since the first block clears the flag.
void CoreNavigationViewController::validateLater() {
    m_needsValidation = true;
    platform::MainQueue::async([weak = weakSelf()] {
        if (auto self = weak.lock())
            self->validateViewControllersIfNeeded();
    });
}

// Wraps up a move. The waiting handlers, the push clean-up and the focus are dealt with even
// without a child; the result is false when no notice was sent, either for lack of a child or
// because this one was already announced.
bool CoreNavigationViewController::didPinIfNeeded(const Child& child) {
    if (!m_nextPinHandlers.empty()) {
        // The list is emptied before the handlers run, so one that registers another handler
        // leaves it for the next pin and does not disturb this loop.
        auto handlers = std::exchange(m_nextPinHandlers, {});
        for (const auto& handler : handlers)
            handler(*this);
    }
    if (m_isPushPop) {
        // The columns beyond the pinned one are cleared later from the queue, not while the pin is
        // still being reported.
        m_needsClearPushedControllers = true;
        platform::MainQueue::async([weak = weakSelf()] {
            if (auto self = weak.lock())
                self->clearPushedControllers();
        });
    }
    if (isViewLoaded())
        if (auto window = view()->window())
            window->disableQueuing(); // a responder asked for during the move takes the focus now
    if (!child)
        return false;
    // Comes before the repeat check, so columns out of sight are hidden even when the same column
    // is pinned again.
    if (m_layouter)
        m_layouter->finishLayout();
    if (child->id() == m_lastDidPinNotificationId)
        return false;
    m_lastDidPinNotificationId = child->id();
    notifyDidPin(child);
    return true;
}

namespace {

CoreSizeableViewController::Group pinGroupOf(const CoreNavigationViewController::Layout* layout,
                                             const CoreNavigationViewController::Child& child) {
    // Looks for the pin that child heads. Without a layouter or such a pin the group is child
    // alone, so receivers never get an empty one.
    if (layout)
        for (const auto& pin : layout->pins)
            if (!pin.viewControllers.empty() && pin.viewControllers.front() == child)
                return pin.viewControllers;
    return {child};
}

} // namespace

void CoreNavigationViewController::notifyWillPin(const Child& child) {
    // The group is taken before the callbacks, which could start a layout and regroup the pins.
    const auto group = pinGroupOf(m_layouter.get(), child);
    for (const auto& c : Children(m_viewControllers))
        c->navigationControllerWillPin(*this, child, group);
    // Set after the children are told: in an animated pin they can still ask for the previous
    // pinned column during the callback.
    m_pinnedViewController = child;
    updateUserInteractionEnabled();
}

void CoreNavigationViewController::notifyDidPin(const Child& child) {
    const auto group = pinGroupOf(m_layouter.get(), child);
    for (const auto& c : Children(m_viewControllers))
        c->navigationControllerDidPin(*this, child, group);
    if (isViewLoaded())
        if (auto window = view()->window())
            window->recalculateKeyViewLoop();
}

// Pins the column before the pinned one. The completion's flag means cancelled, as in pin's done
// handler, so true here reports that no move took place.
bool CoreNavigationViewController::navigateBack(bool animated, std::function<void(bool)> completion) {
    const auto at = std::find(m_viewControllers.begin(), m_viewControllers.end(), m_pinnedViewController);
    if (!m_pinnedViewController || at == m_viewControllers.end() || at == m_viewControllers.begin()) {
        if (completion)
            completion(true); // nothing to go back to
        return false;
    }
    pin(*(at - 1), nullptr, animated, std::move(completion));
    return true;
}

void CoreNavigationViewController::navigationBack(ui::Responder* /*sender*/) {
    navigateBack(true, nullptr);
}

// With A, B, C listed and B pinned this gives A, B. When nothing listed is pinned it gives the
// whole list.
CoreNavigationViewController::Children CoreNavigationViewController::upToPinned() const {
    const auto at = std::find(m_viewControllers.begin(), m_viewControllers.end(), m_pinnedViewController);
    if (!m_pinnedViewController || at == m_viewControllers.end())
        return m_viewControllers;
    return Children(m_viewControllers.begin(), at + 1);
}

// Replaces whatever lies right of the pinned column: pushing D onto A, B, C with B pinned leaves
// A, B, D. The layout has to come before the pin, which needs D's pin and offset.
void CoreNavigationViewController::push(const Child& controller, bool animated) {
    auto kept = upToPinned();
    kept.push_back(controller);
    setViewControllers(std::move(kept));
    layout();
    pin(controller, nullptr, animated);
}

// Drops the columns after the pinned one once a push or pop has settled. Taking the flag makes a
// second queued call do nothing, and equal sizes mean that the pinned column is the last, so no
// layout is spent.
void CoreNavigationViewController::clearPushedControllers() {
    if (!std::exchange(m_needsClearPushedControllers, false) || !m_isPushPop || !m_pinnedViewController)
        return;
    auto kept = upToPinned();
    if (kept.size() == m_viewControllers.size())
        return;
    setViewControllers(std::move(kept));
    layout();
}

void CoreNavigationViewController::dropColumn(const Child& child) {
    Children kept;
    for (const auto& c : m_viewControllers)
        if (c != child)
            kept.push_back(c);
    setViewControllers(std::move(kept));
    layout();
}

// Reveals the given column or, without one, the column to the left. The first column with nothing
// given to reveal stays, as there would be nothing to pin.
void CoreNavigationViewController::remove(const Child& child, Child revealing) {
    auto target = revealing ? std::move(revealing) : viewControllerBefore(child);
    if (!child || !target)
        return;
    if (isShownInNavigation(*child)) {
        // Set before pin for two reasons: the animation's layout pass picks it up, and it makes
        // pin run even when target is pinned already.
        m_layouter->removingViewControllerOnNextLayout = child;
        m_removeCtrl = child;
        // The cancelled flag is ignored on purpose of the list: a slide-out cut short by another
        // move still takes the column off it.
        pin(target, nullptr, true, [weak = weakSelf(), child](bool) {
            if (auto self = weak.lock())
                self->finishRemoving(child);
        });
        return;
    }
    // A column out of sight needs no slide, so it leaves the list first and the pin works on the
    // new layout.
    dropColumn(child);
    pin(target, nullptr, true);
}

// m_removeCtrl names the removal still wanted. If insert brought the column back meanwhile it is
// null, and the column stays listed.
void CoreNavigationViewController::finishRemoving(const Child& child) {
    if (std::exchange(m_removeCtrl, nullptr) != child)
        return;
    dropColumn(child);
}

// Puts controller right after the given column and pins it, or pins another column when one is
// named. Does nothing until a layout has recorded the column it goes after.
void CoreNavigationViewController::insert(const Child& controller, const Child& after, Child pinning) {
    if (!controller || !after || !m_layouter || !m_layouter->data)
        return;
    const auto* anchor = m_layouter->data->controller(*after);
    if (!anchor)
        return;
    // Only an anchor well inside the view leaves room to watch the new column slide in; else the strip just scrolls.
    const bool slidesIn = visibleWidth() - translation() - 100 > anchor->x + anchor->width;
    if (m_removeCtrl && m_removeCtrl->id() == controller->id())
        m_removeCtrl = nullptr; // the running slide-out then ends without removing it
    const Child& target = pinning ? pinning : controller;
    // Already listed, so only the pin moves. If the column is just sliding out, it is marked as
    // inserted again.
    if (std::find(m_viewControllers.begin(), m_viewControllers.end(), controller) != m_viewControllers.end()) {
        if (slidesIn && m_layouter->data->removingViewController == controller)
            m_layouter->insertingViewControllerOnNextLayout = controller; // slides back from where it is
        pin(target, nullptr, true);
        return;
    }
    auto children = m_viewControllers;
    const auto at = std::find(children.begin(), children.end(), after);
    if (at == children.end())
        return;
    children.insert(at + 1, controller);
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    // The strip stays where it is seen now, so the pin scrolls from there.
    const double shown = translation();
    setViewControllers(std::move(children));
    layout();
    m_translation = shown;
    // Marked only after layout(): while an insertion is pending, the forced pass leaves the pinned
    // column and the translation alone. The pin below then picks the mark up for its animation.
    if (slidesIn)
        m_layouter->insertingViewControllerOnNextLayout = controller;
    pin(target, nullptr, true);
    ui::Transaction::commit();
}

// A column shown in the pinned group only gets the focus; the strip moves just for one outside it.
void CoreNavigationViewController::moveTo(const Child& target) {
    if (!target)
        return;
    if (!isPinned(target->id()))
        pin(target, nullptr, true);
    queueFocus(target);
}

void CoreNavigationViewController::moveLeft() {
    // Without a focused column, or at the strip's end, there is no neighbour and moveTo does
    // nothing.
    moveTo(viewControllerBefore(focusedViewController()));
}

void CoreNavigationViewController::moveRight() {
    moveTo(viewControllerAfter(focusedViewController()));
}

bool CoreNavigationViewController::moveLeft(ui::Responder* /*sender*/) {
    moveLeft();
    // Reports the action as handled even when no column lies that way.
    return true;
}

bool CoreNavigationViewController::moveRight(ui::Responder* /*sender*/) {
    moveRight();
    return true;
}

// Picks which column of a pinned group gets the focus. For a pin with the group A, B and child A,
// a positive level gives B, and 0 or less gives A.
CoreNavigationViewController::Child CoreNavigationViewController::pinTarget(const Child& child, int level) const {
    if (level <= 0 || !m_layouter)
        return child;
    for (const auto& pin : m_layouter->pins) {
        if (pin.viewControllers.empty() || pin.viewControllers.front()->id() != child->id())
            continue;
        return pin.viewControllers.back();
    }
    return child;
}

// Tests the whole group the pinned column heads: with A pinned in the group A, B, it is true for B
// as well.
bool CoreNavigationViewController::isPinned(const std::string& id) const {
    if (!m_pinnedViewController || !m_layouter)
        return false;
    for (const auto& pin : m_layouter->pins) {
        if (pin.viewControllers.empty() || pin.viewControllers.front()->id() != m_pinnedViewController->id())
            continue;
        return std::any_of(pin.viewControllers.begin(), pin.viewControllers.end(),
                           [&](const Child& c) { return c->id() == id; });
    }
    return false;
}

// None before the first layout record and for a controller without a column record, so 0 stays a
// real position.
std::optional<double> CoreNavigationViewController::columnX(const ui::ViewController& controller) const {
    if (!m_layouter || !m_layouter->data)
        return std::nullopt;
    if (auto* record = m_layouter->data->controller(controller))
        return record->x;
    return std::nullopt;
}

// Columns left of the pinned one take no input: with A, B, C listed and B pinned, A is disabled
// and B and C are enabled. With nothing pinned all are enabled.
void CoreNavigationViewController::updateUserInteractionEnabled() {
    bool beforePinned = m_pinnedViewController != nullptr;
    for (const auto& child : m_viewControllers) {
        if (child == m_pinnedViewController)
            beforePinned = false;
        // Loaded if need be: a view loaded later would take input left of the pinned column.
        if (auto view = std::dynamic_pointer_cast<CoreKitView>(child->view()))
            view->setIsUserInteractionEnabled(!beforePinned);
    }
}

// Runs before the first columns are added, so that addColumn finds the navigation bar in the tree
// and can place them below it.
void CoreNavigationViewController::setUpBars() {
    const auto& root = view();
    const ui::Rect bounds = root->bounds();
    m_navigationBar->setFrame(ui::Rect(0, 0, bounds.width(), kBarHeight));
    m_navigationBar->setAutoresizingMask(ui::View::Autoresizing::widthSizable);
    root->addSubview(m_navigationBar);
    m_toolbar->setFrame(ui::Rect(0, bounds.maxY() - kBarHeight, bounds.width(), kBarHeight));
    // Width-sizable and held at the bottom of the flipped view.
    m_toolbar->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::minYMargin);
    root->addSubview(m_toolbar);
}

// The forced pass after the list or the size has changed. It stops a running move, lays everything
// out at once and reports the resulting pin. Outside a window it returns before using up the
// one-time bar set-up, which then waits for a later call.
void CoreNavigationViewController::layout() {
    if (m_layouterDisabled || !isViewLoaded() || !view()->window())
        return;
    m_usesWindowBounce = false;
    if (std::exchange(m_needsSetup, false))
        setUpBars();
    if (m_panAnimator)
        m_panAnimator->cancel(); // a pending pin completion hears that it was cancelled
    // Cleared after the cancel, not before, or the done handler could not pass the cancellation on
    // to a completion.
    if (m_panAction) {
        m_panAction->tickHandler = nullptr;
        m_panAction->doneHandler = nullptr;
    }
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    m_lastTranslation = std::numeric_limits<double>::max(); // the apply below runs whatever the translation
    m_layouter->layout(true, std::nullopt);
    // Uses the pinned column as the pass above may have just changed it.
    willPinIfNeeded(m_pinnedViewController);
    applyTranslation(0);
    // When no notice was due, the columns out of sight still have to be hidden.
    if (!didPinIfNeeded(m_pinnedViewController))
        m_layouter->finishLayout();
    ui::Transaction::commit();
}

namespace {

// The rubber band: an overshoot o shrinks towards the width w, the further the slower.
double damped(double o, double w, double c) {
    // No width gives the band no limit to work towards; the formula would return 0 and swallow the
    // whole overshoot.
    if (w == 0)
        return o;
    // With a width of 1000 and a factor of 0.55 an overshoot of 100 shows as 55000 / 1055, about
    // 52. However large it gets, the result stays below the width, and the sign is kept.
    return std::copysign(w * c * std::abs(o) / (w + c * std::abs(o)), o);
}

} // namespace

// Turns the stored translation into the one shown. For a strip of 1500 in a view of 1000 the free
// range is -500 to 0 and passes through unchanged. A stored -600 overshoots by 100 and shows at
// about -553 with the 0.55 factor, or at -500 when bouncing is off.
double CoreNavigationViewController::translation() const {
    const double t = m_translation;
    const double w = m_width;
    const double c = m_usesWindowBounce ? 0.2 : 0.55;
    if (m_translationLock && m_usesWindowBounce) {
        m_bounce = damped(t - *m_translationLock, w, 0.2);
        return *m_translationLock;
    }
    // A strip narrower than the view has nowhere to scroll left: its range is [0, 0], not [0, -(W - V)] > 0,
    // which would damp a translation of 0 and leave the columns displaced at rest.
    const double m = std::max(0.0, scrollRange());
    if (t > 0) {
        if (!m_bounces)
            return 0;
        m_bounce = damped(t, w, c);
        return m_usesWindowBounce ? 0 : m_bounce;
    }
    if (t >= -m) {
        m_bounce = 0;
        return t;
    }
    if (!m_bounces)
        return -m;
    m_bounce = damped(t + m, w, c);
    return m_usesWindowBounce ? -m : m_bounce - m;
}

double CoreNavigationViewController::visibleWidth() const {
    // view() only loads when there is none, which isViewLoaded rules out.
    return isViewLoaded() ? const_cast<CoreNavigationViewController*>(this)->view()->layer()->frame().width() : 0;
}

// Negative when the strip is narrower than the view, which is why its users clamp it at 0.
double CoreNavigationViewController::scrollRange() const {
    return m_width - visibleWidth();
}

// Judges the stored translation, not the shown one, so it also answers true when bouncing is off
// and the shown value is held at the end.
bool CoreNavigationViewController::isOverscrolled() const {
    return m_translation > 0 || m_translation < -std::max(0.0, scrollRange());
}

bool CoreNavigationViewController::updateWindowBounce() {
    // Toplevels cannot be moved on this platform; the strip rubber-bands instead.
    m_usesWindowBounce = false;
    return m_usesWindowBounce;
}

// Does nothing without a window, since the queue belongs to the window.
void CoreNavigationViewController::queueFocus(const std::shared_ptr<ui::Responder>& responder) {
    if (!responder || !isViewLoaded())
        return;
    auto window = view()->window();
    if (!window)
        return;
    // A column that holds the focus already (a form that focused its first field as it appeared) keeps it: queued
    // over it, the column would take the keys from the field at the first key typed.
    if (auto* controller = dynamic_cast<ui::ViewController*>(responder.get()); controller && controller->isViewLoaded())
        if (auto* focused = dynamic_cast<ui::View*>(window->firstResponder().get());
            focused && focused->isDescendantOf(*controller->view()))
            return;
    window->queueWithFirstResponder(responder);
}

// Brings the controller's group into view, at once or animated, and asks for the focus. Any
// controller may be passed: the layouter maps it to the column that heads a pin, and one without
// such a column is ignored.
void CoreNavigationViewController::pin(const std::shared_ptr<ui::ViewController>& controller,
                                       std::shared_ptr<ui::Responder> focus, bool animated,
                                       std::function<void(bool)> completion) {
    if (!controller || !m_layouter)
        return;
    auto target = m_layouter->pinnableViewController(*controller);
    if (!target)
        return;
    if (!focus)
        focus = controller;
    // Already there, so only the focus moves. A pending insertion or removal goes on regardless,
    // because its column still has to be slid in or out.
    if (target == m_pinnedViewController && !m_layouter->isInsertingOrRemoving()) {
        queueFocus(focus);
        return;
    }
    if (!animated) {
        // Set before layout(), which keeps the pinned column's group on screen and announces it.
        m_pinnedViewController = target;
        updateUserInteractionEnabled();
        layout();
        queueFocus(focus);
        return;
    }
    const double x = m_layouter->pinOffset(target).value_or(0);
    // Creates the action but does not start it, which leaves room to set the done handler and the
    // delay first.
    beginColumnAnimation(-x, false);
    willPinIfNeeded(target);
    if (m_panAction) {
        m_panAction->doneHandler = [weak = weakSelf(), target,
                                    completion = std::move(completion)](anim::Animator::Action<double>& action) {
            auto self = weak.lock();
            if (!self)
                return;
            // The completion hears of both outcomes, but only a finished move applies its last
            // frame and reports the pin.
            if (!action.isCancelled()) {
                self->applyTranslation(1);
                self->didPinIfNeeded(target);
            }
            if (completion)
                completion(action.isCancelled());
        };
        m_panAction->delay = 1.0 / 60; // the first frame is held back by one
    }
    if (m_panAnimator)
        m_panAnimator->start();
    queueFocus(focus);
}

// Prepares a move, replacing any running one: lays out for it, then sets up the animator, the
// action and the tick handler. The caller starts it. A drag ignores target and follows the finger
// until release.
void CoreNavigationViewController::beginColumnAnimation(double target, bool dragging) {
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    updateWindowBounce();
    if (m_panAnimator)
        m_panAnimator->cancel();
    if (!dragging)
        m_translationLock.reset();
    // From here on requested responders wait, until didPinIfNeeded turns queuing off at the end of
    // the move.
    if (isViewLoaded())
        if (auto window = view()->window())
            window->enableQueuing();
    const double start = m_translation;
    // A value no strip reaches, so the next applyTranslation does not take its frame for a repeat.
    m_lastTranslation = std::numeric_limits<double>::max();
    m_layouter->layout(false, dragging ? std::nullopt : std::optional<double>(target));

    m_panAnimator = anim::Animator::create();
    const auto& preset = anim::Animator::Configuration::preset();
    const auto& spring = m_isPushPop ? preset.navigationAlternate : preset.navigation;
    m_panAnimator->setStiffness(spring.stiffness);
    m_panAnimator->setDampiness(spring.dampiness);

    // An insertion or removal runs its column's width down to 0 while the strip moves along with it.
    double insertion = 0;
    double requested = dragging ? 0 : target;
    std::shared_ptr<anim::Animator::Action<double>> action;
    if (m_layouter->isInsertingOrRemoving() && m_layouter->data) {
        const auto& d = *m_layouter->data;
        const auto& c = d.insertingViewController ? d.insertingViewController : d.removingViewController;
        // A column without a record counts as 0 wide, which the test below never accepts, so the
        // move becomes a plain scroll.
        const auto entry = c ? d.controllers.find(c->id()) : d.controllers.end();
        const double w = entry != d.controllers.end() ? entry->second->width : 0;
        const double v = dragging ? start : target;
        // The column's width is animated only when the strip travels less than that. For a width
        // of 320, going from -300 to -200 is 100 and qualifies; a travel of 400 is a plain scroll.
        if (std::abs(v - start) < std::abs(w)) {
            action = anim::Animator::Action<double>::create(w, 0.0);
            insertion = w;
            if (dragging)
                requested = 0;
        }
    }
    if (!action)
        action = anim::Animator::Action<double>::create(start, dragging ? std::nullopt : std::optional<double>(target));
    m_panAnimator->addAction(action);
    m_panAction = action;
    applyTranslation(0);
    // The handler holds the controller weakly, as the controller owns the action that holds the
    // handler.
    action->tickHandler = [weak = weakSelf(), insertion, start, requested](anim::Animator::Action<double>& a) {
        auto self = weak.lock();
        if (!self)
            return;
        const double value = a.position.current;
        double progress = 0;
        double t = value;
        if (insertion > 0) {
            progress = value / insertion;
            t = start + (requested - start) * progress;
        } else if (a.position.target) {
            // A scroll that starts where it ends has nothing left to do: it is complete, not 0/0.
            const double span = *a.position.target - start;
            // Scrolling from 0 to -400, a value of -100 is a progress of 0.25. Without a target,
            // as while dragging, progress stays 0.
            progress = span == 0 ? 1 : (value - start) / span;
        }
        const double scale = self->isViewLoaded() ? self->view()->screenScale() : 1;
        // Rounded to device pixels: at a scale of 2, -100.3 becomes -201 / 2 = -100.5.
        self->m_translation = scale > 0 ? std::round(t * scale) / scale : t;
        self->applyTranslation(progress);
    };
    ui::Transaction::commit();
}

// The column a move is heading for, judged by the current action's direction, or the pinned one
// when there is no action or no answer.
CoreNavigationViewController::Child CoreNavigationViewController::effectivePinnedViewController() const {
    if (m_panAction && m_layouter)
        if (auto heading = m_layouter->panTargetViewController(*m_panAction))
            return heading;
    return m_pinnedViewController;
}

// Passes the shown translation and progress on to the layouter, leaving out a frame equal to the
// last one.
void CoreNavigationViewController::applyTranslation(double progress) {
    // On the pixel grid, so a pan's fractions never leave a column between two device pixels.
    const double scale = isViewLoaded() ? view()->screenScale() : 1;
    const double t = scale > 0 ? std::round(translation() * scale) / scale : translation();
    // A finished pan action still gets its last frame.
    if (t == m_lastTranslation && progress == m_lastProgress && (!m_panAction || !m_panAction->isDone()))
        return;
    m_lastTranslation = t;
    m_lastProgress = progress;
    m_layouter->apply(progress);
}

// Called by the layout pass for a column whose view has no superview yet. The child hears of the
// move before and after its view is placed, and the view goes into a wrapper of its own.
void CoreNavigationViewController::addColumn(const Child& child, const Child& previous) {
    child->willMoveToParent(this);
    addChild(child);
    const auto& root = view();
    auto wrapper = std::make_shared<Wrapper>(root->bounds());
    child->view()->setFrame(root->bounds());
    wrapper->addSubview(child->view());
    auto previousWrapper = previous && previous->isViewLoaded()
                               ? std::dynamic_pointer_cast<Wrapper>(previous->view()->superview())
                               : nullptr;
    // Each wrapper goes just above the previous column's, so the stacking follows the list. The
    // first one goes under the navigation bar, or under everything while the bar is not installed.
    if (previousWrapper)
        root->addSubview(wrapper, ui::View::Ordering::above, previousWrapper.get());
    else
        root->addSubview(wrapper, ui::View::Ordering::below,
                         m_navigationBar->superview() ? m_navigationBar.get() : nullptr);
    child->didMoveToParent(this);
}

// The reverse of addColumn, with the same notices around it. A view that was never loaded is left
// alone, not created just to be removed. The decorations and the id entry go last.
void CoreNavigationViewController::removeColumn(const Child& child) {
    child->willMoveToParent(nullptr);
    child->removeFromParent();
    if (child->isViewLoaded()) {
        const auto& view = child->view();
        if (auto wrapper = std::dynamic_pointer_cast<Wrapper>(view->superview()))
            wrapper->removeFromSuperview();
        view->removeFromSuperview();
    }
    child->didMoveToParent(nullptr);
    if (m_layouter)
        m_layouter->removeDecorations(child);
}

std::vector<std::shared_ptr<ui::ViewController>> CoreNavigationViewController::visibleViewControllers() const {
    if (!m_layouter)
        return {};
    // Copied into a new list, because the caller wants base class pointers; it is a snapshot of
    // the last geometry pass.
    return {m_layouter->visibleViewControllers.begin(), m_layouter->visibleViewControllers.end()};
}

namespace {

// The first title shown in the tree, in the bars' order: the front column's bar comes first in a sheet. Asked at
// every frame a screen reader is served while a sheet shows, so the lists and forms (scroll views, where no bar
// lies) are passed over.
std::string firstShownTitle(const ui::View& view) {
    if (view.isHidden() || dynamic_cast<const tables::CoreScrollView*>(&view))
        return {};
    // The regular line is asked before the large one, and an empty text counts as no title, so the
    // search goes on to the subviews and siblings.
    if (const auto* labels = dynamic_cast<const CoreBarItem::Title::Labels*>(&view))
        for (const auto* line : {&labels->regular, &labels->large})
            if (const auto& text = (*line)->text(); text && !text->empty())
                return *text;
    for (const auto& child : view.subviews())
        if (auto title = firstShownTitle(*child); !title.empty())
            return title;
    return {};
}

} // namespace

std::string CoreNavigationViewController::shownTitle() const {
    return isViewLoaded() ? firstShownTitle(*const_cast<CoreNavigationViewController*>(this)->view()) : std::string();
}

void CoreNavigationViewController::loadView() {
    // Made here and not in the constructor, where shared_from_this has no owner yet. It comes
    // before the view is set, so the layouter is there once the view is.
    m_layouter = Layout::create(std::static_pointer_cast<CoreNavigationViewController>(shared_from_this()));
    setView(std::make_shared<RootView>(defaultViewFrame()));
}

void CoreNavigationViewController::viewDidLoad() {
    tables::CoreKitViewController::viewDidLoad();
    // The bars here are the navigation controller's own, not the base controller's.
    setHasNavigationBar(false);
    setHasToolbar(false);
}

void CoreNavigationViewController::faceDidChange() {
    tables::CoreKitViewController::faceDidChange();
    // Without the check, view() would load the view just to colour it.
    if (isViewLoaded())
        view()->setBackgroundColor(ui::Color::black());
}

void CoreNavigationViewController::viewWillAppear() {
    tables::CoreKitViewController::viewWillAppear();
    willAppear(false);
}

void CoreNavigationViewController::viewDidAppear() {
    tables::CoreKitViewController::viewDidAppear();
    didAppear(false);
}

} // namespace tarvel::corekit::nav
