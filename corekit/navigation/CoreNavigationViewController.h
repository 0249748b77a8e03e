#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/animation/Animator.h"
#include "corekit/animation/Animator_Action.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/CorePanableViewController.h"
#include "corekit/base/WindowRoles.h"
#include "corekit/navigation/CoreBar.h"
#include "corekit/navigation/CoreSizeableViewController.h"
#include "corekit/tables/CoreKitViewController.h"
#include "corekit/tables/CoreScrollView.h"

namespace tarvel::corekit::nav {

// Hosts the columns of a window, a sheet or a panel side by side on one strip that a translation scrolls: holds its
// children by id, knows the pinned column and the visible ones, announces will-pin and did-pin, and drives its
// layout engine. Children become child controllers, each view in its own wrapper, when a layout first places them.
// Deferred work (validation, push-pop clean-up, a layout asked by a scroll view) is posted to the main queue holding
// the controller weakly. Thread: main.
class CoreNavigationViewController : public tables::CoreKitViewController,
                                     public CorePanableViewController,
                                     public roles::NavigationViewController,
                                     public tables::CoreScrollView::Navigation {
public:
    class Layout;
    class View;
    class RootView;
    class Wrapper;
    // What the layout lays between the columns.
    struct Decoration {
        class Overlayer;
        class Shadow;
        class Separator;
    };
    class BarViewController;
    class PushPop;
    class ModalCancellablePushPop;

    using Child = std::shared_ptr<CoreSizeableViewController>;
    using Children = std::vector<Child>;
    using IdGroups = std::vector<std::vector<std::string>>;
    using PinHandler = std::function<void(CoreNavigationViewController&)>;

    static constexpr double kBarHeight = 52;

    static std::shared_ptr<CoreNavigationViewController> create();
    CoreNavigationViewController();
    ~CoreNavigationViewController() override;

    // The stored properties.
    bool usesSystemTitleBar() const { return m_usesSystemTitleBar; }
    void setUsesSystemTitleBar(bool uses) { m_usesSystemTitleBar = uses; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool isPushPop() const { return m_isPushPop; }
    void setIsPushPop(bool pushPop) { m_isPushPop = pushPop; }
    const std::string& uuid() const { return m_uuid; }
    const std::shared_ptr<Layout>& layouter() const { return m_layouter; }
    const Child& pinned() const { return m_pinnedViewController; }
    void setPinned(Child child) { m_pinnedViewController = std::move(child); }
    const Children& viewControllers() const { return m_viewControllers; }
    // Children no longer listed leave at once (no animation), so none stays behind at its last place.
    void setViewControllers(Children children);
    bool alwaysHidesNSWindowButtons() const { return m_alwaysHidesNSWindowButtons; }
    void setAlwaysHidesNSWindowButtons(bool hides) { m_alwaysHidesNSWindowButtons = hides; }
    const std::optional<std::string>& hideNSWindowButtonsAfterController() const {
        return m_hideNSWindowButtonsAfterController;
    }
    void setHideNSWindowButtonsAfterController(std::optional<std::string> id) {
        m_hideNSWindowButtonsAfterController = std::move(id);
    }
    bool needsValidation() const { return m_needsValidation; }
    bool shouldDisableUserInteraction() const { return m_shouldDisableUserInteraction; }
    void setShouldDisableUserInteraction(bool disable) { m_shouldDisableUserInteraction = disable; }
    bool needsClearPushedControllers() const { return m_needsClearPushedControllers; }
    const std::shared_ptr<anim::Animator>& panAnimator() const { return m_panAnimator; }
    void setPanAnimator(std::shared_ptr<anim::Animator> animator) { m_panAnimator = std::move(animator); }
    const std::shared_ptr<anim::Animator::Action<double>>& panAction() const { return m_panAction; }
    void setPanAction(std::shared_ptr<anim::Animator::Action<double>> action) { m_panAction = std::move(action); }
    void addNextPinHandler(PinHandler handler) { m_nextPinHandlers.push_back(std::move(handler)); }
    bool isLayouterDisabled() const { return m_layouterDisabled; }
    void setLayouterDisabled(bool disabled) { m_layouterDisabled = disabled; }
    // Sets the stored translation; what the columns show is translation().
    void setStoredTranslation(double translation) { m_translation = translation; }
    double width() const { return m_width; }
    void setWidth(double width) { m_width = width; }
    double lastTranslation() const { return m_lastTranslation; }
    const std::shared_ptr<CoreBar>& navigationBar() const { return m_navigationBar; }
    const std::shared_ptr<CoreBar>& toolbar() const { return m_toolbar; }
    // After usesSystemTitleBar changed: the navigation bar takes the matching backdrop at once, then a layout pass
    // gives the bars their heights.
    void updateNavigationBarBackground();

    // The virtual operations, in the order subclasses know them.
    virtual IdGroups pinGroups() const { return {}; }
    virtual IdGroups unifiedNavigationBarGroups() const { return {}; }
    virtual IdGroups unifiedToolbarGroups() const { return {}; }
    virtual void validateViewControllersIfNeeded();
    virtual void willAppear(bool /*animated*/) {}
    virtual void didAppear(bool /*animated*/) {}
    // A push-pop keeps only the columns up to the pinned one once a pin has settled.
    virtual void clearPushedControllers();
    // The columns after the pinned one give way to controller, which is then pinned.
    virtual void push(const Child& controller, bool animated);
    // The focused column's neighbour is pinned unless it is already, and takes focus.
    virtual void moveLeft();
    virtual void moveRight();
    // The arrow commands.
    bool moveLeft(ui::Responder* sender) override;
    bool moveRight(ui::Responder* sender) override;
    // Puts controller right after the anchor (an existing child stays where it is) and pins pinning, else
    // controller. An anchor ending more than 100 pt inside the view lets the column slide in; an insertion of a
    // column being removed cancels that removal.
    virtual void insert(const Child& controller, const Child& after, Child pinning = nullptr);
    // A column with 30 pt or more on screen slides out while revealing (else the one before it) is pinned, and
    // leaves when that pin ends; a narrower sliver leaves at once.
    virtual void remove(const Child& child, Child revealing = nullptr);
    // Ends the removal of child unless an insertion of it cancelled the removal meanwhile.
    virtual void finishRemoving(const Child& child);
    // The queued first responder's column, else the emphasized responder's; none when neither is in a column.
    virtual Child focusedViewController() const;
    virtual Child viewController(const std::string& id) const;
    // The neighbours in viewControllers; none at the ends and for a controller that is not a child.
    virtual Child viewControllerBefore(const Child& child) const;
    virtual Child viewControllerAfter(const Child& child) const;
    // The nearest ancestor of controller (not itself) that is a child.
    virtual Child childViewController(const ui::ViewController& controller) const;
    // The column under the event's location.
    virtual Child viewController(const ui::Event& event);
    // Refused while input is disabled, towards a fully shown end column without bounces, or by the column under
    // the pointer. A responder there that offers a pan handler takes the whole pan.
    bool shouldBeginPan(CorePanGestureRecognizer& pan, const ui::Event& event) override;
    // Drags the strip with the finger and, on release, springs it to the column the pan heads to (back to the
    // pinned one for less than 100 pt).
    void handlePan(CorePanGestureRecognizer& pan) override;
    virtual bool willPinIfNeeded(const Child& child);
    virtual bool didPinIfNeeded(const Child& child);
    virtual void notifyWillPin(const Child& child);
    virtual void notifyDidPin(const Child& child);
    // Pins the column before the pinned one; false, and completion(true), when there is none.
    virtual bool navigateBack(bool animated, std::function<void(bool)> completion);
    // The back command: animated, without completion.
    void navigationBack(ui::Responder* sender) override;
    // Level 0 or less: the controller itself; else the last controller of the pin it heads.
    virtual Child pinTarget(const Child& child, int level) const;
    // Nothing before the view is in a window; the first run there adds the bars.
    void layout() override;
    virtual void stateDidChange() {}
    // The translation the columns show: the stored one held between the ends, and past them the rubber band when
    // the strip bounces (also refreshes bounce()). A strip narrower than the view rests at 0: it has no room to
    // scroll left, so only a pull past either end is damped.
    virtual double translation() const;
    // Makes the column pinnable for controller (a pin head or a group member) the pinned one, then queues focus (the
    // controller when none) as the window's first responder. Only the animated path calls the completion, with
    // whether the scroll was cancelled; the pinned column with nothing being inserted or removed only takes focus.
    virtual void pin(const std::shared_ptr<ui::ViewController>& controller, std::shared_ptr<ui::Responder> focus,
                     bool animated, std::function<void(bool)> completion = nullptr);
    // Starts the column scroll on the navigation springs towards target, or a finger-fed one while dragging.
    void beginColumnAnimation(double target, bool dragging);
    // The column a running pan or scroll is heading to, else the pinned one.
    virtual Child effectivePinnedViewController() const;
    // Past either end of the strip's scroll range.
    bool isOverscrolled() const;
    // The window cannot be moved here, so the strip rubber-bands itself: always false.
    bool updateWindowBounce();
    bool usesWindowBounce() const { return m_usesWindowBounce; }
    double bounce() const { return m_bounce; }
    const std::optional<double>& translationLock() const { return m_translationLock; }
    void setTranslationLock(std::optional<double> lock) { m_translationLock = lock; }
    virtual void applyTranslation(double progress);
    virtual void addColumn(const Child& child, const Child& previous);
    virtual void removeColumn(const Child& child);

    // The queries.
    bool isPinned(const std::string& id) const;
    std::optional<double> columnX(const ui::ViewController& controller) const;
    // Children before the pinned one refuse input; the others take it.
    void updateUserInteractionEnabled();
    // Sets needsValidation and validates on the next main-queue turn.
    void validateLater();

    // The deferred layout a scroll view asks for when its spacing changes.
    bool needsLayout() const override { return m_needsLayout; }
    void setNeedsLayout(bool needs) override { m_needsLayout = needs; }

    // The roles the window and its overlays ask.
    std::vector<std::shared_ptr<ui::ViewController>> visibleViewControllers() const override;
    std::shared_ptr<ui::ViewController> pinnedViewController() const override { return m_pinnedViewController; }
    std::string shownTitle() const override;
    bool isNavigationViewController() const override { return true; }

    // The controller messages.
    void loadView() override;
    void viewDidLoad() override;
    void faceDidChange() override;
    void viewWillAppear() override;
    void viewDidAppear() override;

private:
    bool m_usesSystemTitleBar = false;
    bool m_bounces = true;
    bool m_isPushPop = false;
    const std::string m_uuid;
    std::shared_ptr<Layout> m_layouter;
    Child m_pinnedViewController;
    Children m_viewControllers;
    bool m_alwaysHidesNSWindowButtons = false;
    std::optional<std::string> m_hideNSWindowButtonsAfterController;
    bool m_needsValidation = false;
    int m_unsettledValidations = 0; // passes in a row whose validation asked for another
    bool m_shouldDisableUserInteraction = false;
    bool m_needsClearPushedControllers = false;
    std::shared_ptr<ui::Responder> m_otherPanHandler;
    std::shared_ptr<anim::Animator> m_panAnimator;
    std::shared_ptr<anim::Animator::Action<double>> m_panAction;
    bool m_began = false;
    std::string m_lastWillPinNotificationId;
    std::vector<PinHandler> m_nextPinHandlers;
    std::string m_lastDidPinNotificationId;
    Child m_removeCtrl;
    bool m_needsSetup = true;
    bool m_needsLayout = false;
    bool m_layouterDisabled = false;
    double m_translation = 0;
    mutable double m_bounce = 0;
    std::optional<double> m_translationLock;
    bool m_usesWindowBounce = false;
    double m_windowBounceX = 0;
    double m_width = 0;
    double m_lastTranslation = std::numeric_limits<double>::max();
    double m_lastProgress = std::numeric_limits<double>::max();
    std::shared_ptr<CoreBar> m_navigationBar;
    std::shared_ptr<CoreBar> m_toolbar;

    std::weak_ptr<CoreNavigationViewController> weakSelf();
    // V: the width the strip is seen through.
    double visibleWidth() const;
    // W - V: the largest leftward scroll, negative when the strip is narrower than the view.
    double scrollRange() const;
    void setUpBars();
    void queueFocus(const std::shared_ptr<ui::Responder>& responder);
    Children upToPinned() const;
    void moveTo(const Child& target);
    // Off the list (detached by setViewControllers), then laid out.
    void dropColumn(const Child& child);
    double panReleaseTarget(anim::Animator::Action<double>& action, double startMagnitude, Child& settledOn);
};

// The responder and controller extensions. They answer false (or do nothing) for a controller whose parent is not
// a navigation controller.

// The responder itself when it is a navigation controller, else the first one up its next responders.
std::shared_ptr<CoreNavigationViewController> navigationViewController(const ui::Responder& responder);
void navigateBackIfPinned(ui::ViewController& controller);
bool isAmongVisibleViewControllers(const ui::ViewController& controller);
bool isHiddenBeforePinnedViewController(const ui::ViewController& controller);
bool isFullyShownInNavigation(const ui::ViewController& controller);
bool isShownInNavigation(const ui::ViewController& controller);
void hideColumn(ui::ViewController& controller);

} // namespace tarvel::corekit::nav
