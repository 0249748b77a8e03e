/*
 * Runs the preferences window: a sidebar with the list of sections and, to its right, a navigation
 * controller for the current pane. showPreferences() either raises the open panel or releases the
 * old one, builds a new one and selects a pane in the list. show() replaces the right column as a
 * whole, and pushes made on the sidebar are sent on to that column. Notifications about text size
 * and appearance bring the frames and colours up to date while the window is open.
 */
#include "preferences/PreferencesViewController.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/Appearance.h"
#include "corekit/base/ColorUtilities.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/Presentation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/WindowHost.h"
#include "preferences/PrefSectionsViewController.h"

namespace tarvel::prefs {
namespace {

using Autoresizing = ui::View::Autoresizing;
using corekit::nav::CoreNavigationViewController;

// Looks at the direct parent only, so it is null until viewDidLoad() has added the sidebar as a
// child.
std::shared_ptr<PreferencesViewController> owner(const ui::ViewController& controller) {
    return std::dynamic_pointer_cast<PreferencesViewController>(controller.parent());
}

// The open window: held until the next command finds it closed, so that a closed window is built afresh.
struct OpenWindow {
    std::shared_ptr<corekit::CorePanel> panel;
    // Weak, so this record alone does not keep the controller alive; it has to be locked and
    // tested before use.
    std::weak_ptr<PreferencesViewController> controller;
};

OpenWindow& openWindow() {
    static OpenWindow open;
    return open;
}

} // namespace

// --- the sidebar's navigation ---

void PreferencesViewController::SidebarController::push(const Child& controller, bool animated) {
    // The sidebar itself never changes: the page lands in the right column, and without one the
    // push is dropped.
    if (const auto window = owner(*this); window && window->navigationController())
        window->navigationController()->push(controller, animated);
}

bool PreferencesViewController::SidebarController::navigateBack(bool animated, std::function<void(bool)> completion) {
    if (const auto window = owner(*this); window && window->navigationController())
        return window->navigationController()->navigateBack(animated, std::move(completion));
    // With no right column there is nothing to go back in. `completion` is dropped without being
    // run, so a caller cannot count on it here.
    return true;
}

// --- the window ---

double PreferencesViewController::textScale() {
    constexpr int kDefaultCategory = 2;
    constexpr double kLargest = 1.5;
    const double body = corekit::ContentSize::forCategory(corekit::ContentSize::category()).body;
    // The ratio of the current body size to the default category's, held between 1 and 1.5. Sizes
    // of 20 over 16 give 1.25, 32 over 16 would be 2 and gives 1.5, and 12 over 16 gives 1, so
    // small text does not shrink the window.
    return std::clamp(body / corekit::ContentSize::forCategory(kDefaultCategory).body, 1.0, kLargest);
}

ui::Size PreferencesViewController::contentSize() {
    const double scale = textScale();
    // Rounded to whole units, so a side of 333 at a scale of 1.25 becomes 416 and not 416.25.
    // textSizeDidChange() compares this size with the view's bounds for exact equality.
    return ui::Size(std::round(kContentSize.width * scale), std::round(kContentSize.height * scale));
}

double PreferencesViewController::sidebarWidth() {
    return std::round(PrefSectionsViewController::kWidth * textScale());
}

std::shared_ptr<PreferencesViewController> PreferencesViewController::create() {
    return std::make_shared<PreferencesViewController>();
}

PreferencesViewController::~PreferencesViewController() = default;

void PreferencesViewController::viewDidLoad() {
    CoreKitViewController::viewDidLoad();
    m_sidebarCtrl = std::make_shared<SidebarController>();
    m_sectionsCtrl = PrefSectionsViewController::create();
    m_sidebarCtrl->setViewControllers({m_sectionsCtrl});
    m_sidebarCtrl->layout();

    const ui::Rect bounds = view()->bounds();
    const auto& sidebarView = m_sidebarCtrl->view();
    sidebarView->setFrame(ui::Rect(bounds.minX(), bounds.minY(), sidebarWidth(), bounds.height()));
    sidebarView->setAutoresizingMask(Autoresizing::heightSizable);
    m_sidebarCtrl->setAlwaysHidesNSWindowButtons(true);
    m_sidebarCtrl->layout();
    addChild(m_sidebarCtrl);
    view()->addSubview(sidebarView);

    // The controller must already be owned by a shared_ptr when its view loads, as it is after
    // create(). The observers capture it weakly, so being registered does not keep a closed
    // window's controller alive.
    std::weak_ptr<PreferencesViewController> weak =
        std::static_pointer_cast<PreferencesViewController>(shared_from_this());
    m_appearanceObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(corekit::Appearance::kDidChangeNotification), [weak](const platform::Notification&) {
            if (auto controller = weak.lock())
                controller->appearanceDidChange();
        });
    // The observer reports later changes only, so the present appearance is applied by hand. The
    // sidebar controller exists by now and gets its face here too.
    appearanceDidChange();
    m_textSizeObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(corekit::kFontDidChangeDefaults), [weak](const platform::Notification&) {
            if (auto controller = weak.lock())
                controller->textSizeDidChange();
        });
}

void PreferencesViewController::textSizeDidChange() {
    if (!isViewLoaded() || !m_sidebarCtrl)
        return;
    // The window is resized first and the bounds are read again below, so both frames are worked
    // out from the size the view then has.
    if (const auto window = view()->window(); window && view()->bounds().size != contentSize())
        window->setContentSize(contentSize());
    const ui::Rect bounds = view()->bounds();
    const double width = sidebarWidth();
    m_sidebarCtrl->view()->setFrame(ui::Rect(bounds.minX(), bounds.minY(), width, bounds.height()));
    m_sidebarCtrl->layout();
    if (m_navCtrl) {
        // The right column takes what the sidebar leaves: bounds 800 wide with a sidebar of 200
        // put it at 200 with a width of 600.
        m_navCtrl->view()->setFrame(
            ui::Rect(bounds.minX() + width, bounds.minY(), bounds.width() - width, bounds.height()));
        m_navCtrl->layout();
    }
}

void PreferencesViewController::viewDidAppear() {
    CoreKitViewController::viewDidAppear();
    // The call in viewDidLoad() can come before the view is in a window and then stops short of
    // the window's own steps; this one makes up for them.
    appearanceDidChange();
}

void PreferencesViewController::appearanceDidChange() {
    const auto appearance = corekit::Appearance::current();
    const auto shared = appearance->shared ? appearance->shared : corekit::CoreFace::current();
    // Only the light or dark half of the theme is taken over, by the brightness of its background.
    // Exactly 0.5 counts as light.
    setFace(corekit::brightness(shared->background.color) < 0.5 ? corekit::CoreFace::sharedDark()
                                                                : corekit::CoreFace::sharedLight());
    // The sidebar stays dark and vibrant in every theme.
    if (m_sidebarCtrl)
        m_sidebarCtrl->setFace(corekit::CoreFace::vibrantDark());
    // isViewLoaded() is asked first because view() would load the view just to find out that it
    // has no window.
    const auto window = isViewLoaded() ? view()->window() : nullptr;
    if (!window)
        return;
    if (const auto system = appearance->systemAppearance())
        window->setSystemAppearance(*system);
    if (const auto& content = window->contentView())
        content->postFaceDidChange();
}

void PreferencesViewController::clearRightColumn() {
    // Nothing to take down is a normal case, as show() calls this before the first pane too. The
    // column leaves both the controller tree and the view tree before the pointer is dropped.
    if (!m_navCtrl)
        return;
    m_navCtrl->removeFromParent();
    m_navCtrl->view()->removeFromSuperview();
    m_navCtrl.reset();
}

void PreferencesViewController::show(std::shared_ptr<corekit::nav::CoreSizeableViewController> controller) {
    // The old column goes before the tests, so a null controller is the way to empty the right
    // side. The sidebar is needed because its width sets where the new column begins.
    clearRightColumn();
    if (!controller || !m_sidebarCtrl)
        return;
    m_navCtrl = CoreNavigationViewController::PushPop::create();
    const ui::Rect bounds = view()->bounds();
    // The width the sidebar has now, not a newly computed one, so the two columns meet without a
    // gap or an overlap. The local name hides the method of the same name.
    const double sidebarWidth = m_sidebarCtrl->view()->frame().width();
    m_navCtrl->view()->setFrame(
        ui::Rect(bounds.minX() + sidebarWidth, bounds.minY(), bounds.width() - sidebarWidth, bounds.height()));
    m_navCtrl->view()->setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::heightSizable);
    m_navCtrl->setAlwaysHidesNSWindowButtons(true);
    m_navCtrl->layout();
    m_navCtrl->setViewControllers({std::move(controller)});
    m_navCtrl->layout();
    addChild(m_navCtrl);
    view()->addSubview(m_navCtrl->view());
}

bool PreferencesViewController::selectPane(std::size_t index) {
    if (!m_sectionsCtrl)
        view();
    const auto path = makeIndexPath(PrefSectionsViewController::kPanesSection, static_cast<std::int64_t>(index));
    return m_sectionsCtrl->tableView()->selectRow(path, 0).has_value();
}

void PreferencesViewController::handlePan(corekit::CorePanGestureRecognizer& pan) {
    if (m_navCtrl)
        m_navCtrl->handlePan(pan);
}

bool PreferencesViewController::shouldBeginPan(corekit::CorePanGestureRecognizer& pan, const ui::Event& event) {
    // Without a right column no pan may begin, which matches handlePan() ignoring one.
    return m_navCtrl && m_navCtrl->shouldBeginPan(pan, event);
}

// --- lookups and the command ---

std::shared_ptr<PreferencesViewController> preferencesViewController(const ui::Responder& responder) {
    // The responder must be owned by a shared_ptr. `current` holds each step strongly, so nothing
    // on the way up can vanish during the walk.
    auto current = std::const_pointer_cast<ui::Responder>(responder.shared_from_this());
    while (current) {
        // The start itself is tested first, then each step prefers a controller's parent, then the
        // superview of a view without a next responder, then the next responder. A form in a
        // column is found by way of the column and its navigation controller. Running out of steps
        // ends in null.
        if (auto found = std::dynamic_pointer_cast<PreferencesViewController>(current))
            return found;
        // A controller whose view is in no tree yet still knows its parent.
        if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(current);
            controller && controller->parent())
            current = controller->parent();
        else if (auto view = std::dynamic_pointer_cast<ui::View>(current); view && !current->nextResponder())
            current = view->superview();
        else
            current = current->nextResponder();
    }
    return nullptr;
}

std::shared_ptr<PreferencesViewController> showPreferences(const std::shared_ptr<ui::Window>& mainWindow,
                                                           std::optional<std::string_view> pane) {
    auto& open = openWindow();
    // Visibility is tested as well because a panel that was closed is still held here. An open
    // window is only brought forward and keeps its current pane, whatever `pane` says.
    if (auto controller = open.controller.lock(); controller && open.panel && open.panel->isVisible()) {
        ui::WindowHost::of(open.panel).show();
        open.panel->makeKeyWindow();
        return controller;
    }
    releasePreferences(); // a closed window is not shown again
    auto controller = PreferencesViewController::create();
    controller->setPreferredContentSize(PreferencesViewController::contentSize());
    auto panel = corekit::presentInPanel(controller, mainWindow);
    panel->setResizable(false);
    panel->setTitle(platform::localizedString("Preferences"));
    if (const auto system = corekit::Appearance::current()->systemAppearance())
        panel->setSystemAppearance(*system);
    open.panel = panel;
    open.controller = controller;
    const auto last = platform::UserDefaults::standard()->string(kLastPaneKey);
    const auto title = pane ? std::optional<std::string>(std::string(*pane)) : last;
    // A pane asked for by the caller wins over the last one stored. Having neither, or a title
    // that prefPaneIndex() does not know, selects the first pane.
    controller->selectPane(title ? prefPaneIndex(*title).value_or(0) : 0);
    return controller;
}

std::shared_ptr<corekit::CorePanel> preferencesPanel() {
    const auto& open = openWindow();
    // A closed panel may still be held until the next showPreferences(), so it is reported as
    // null.
    return open.panel && open.panel->isVisible() ? open.panel : nullptr;
}

void releasePreferences() {
    auto& open = openWindow();
    // With nothing open this method has no effect, so showPreferences() can call it every time.
    if (open.panel) {
        if (auto* host = ui::WindowHost::find(*open.panel))
            host->close();
        // Takes the controller out of the panel before the pointers are dropped, so someone who
        // still holds the panel does not keep the whole controller tree alive through it.
        open.panel->setContentViewController(nullptr);
    }
    open.panel.reset();
    open.controller.reset();
}

} // namespace tarvel::prefs
