/*
 * Slides the navigation bar and toolbar away and back as the reader scrolls, points, pins or pans,
 * and turns next and previous commands into moves in the article list. Scroll, pointer and
 * navigation callbacks all end in collapseBars() or expandBars(), which share m_collapsedBars, the
 * m_collapsing and m_expanding flags, and the counter m_barMotion that lets a late animation
 * handler see it has been overtaken. Shortcuts, the viewer's callbacks and the space bar go
 * through selectNext() and selectPrevious() to the list column. installMotion() has to run before
 * shortcuts or a changed autohide setting reach this controller.
 */
#include <cmath>

#include "appcore/ArticleListColumn.h"
#include "appcore/RootAccess.h"
#include "article/ArticleViewController.h"
#include "article/ArticleViewer.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/Animator_Scroll.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreBar_View.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Transform3D.h"
#include "platform/ui/Window.h"
#include "store/Settings.h"

namespace tarvel {
namespace {

using Segment = corekit::nav::CoreBar::View;
using BarViewController = corekit::nav::CoreNavigationViewController::BarViewController;

constexpr double kBarSlide = 52; // a bar's height: the segment slides fully out of sight
constexpr double kStiffness = 600;
// The bars come back a little under critical damping, so they settle with a hint of give.
constexpr double kExpandDampingRatio = 0.9;
constexpr std::string_view kNextItem = "next.article";

// Gives null both for an absent bar and for a controller of another type, so callers test each
// segment before they touch it.
std::shared_ptr<Segment> segmentOf(const std::shared_ptr<ui::ViewController>& bar) {
    auto controller = std::dynamic_pointer_cast<BarViewController>(bar);
    return controller ? controller->segment() : nullptr;
}

// Read afresh on each call, so a changed setting counts from the next scroll or pointer exit.
bool autohidesBars() {
    return platform::UserDefaults::standard()->boolValue(Settings::rawValue(Settings::Key::articleAutohideToolbars));
}

ui::Transform3D slid(double dy) {
    return ui::Transform3D::makeTranslation(0, dy, 0);
}

// With sublayer true, what is inside the object moves while the object itself stays put; otherwise
// the object moves. The target is set last because the animator goes out of scope right after, so
// stiffness, damping and handler must be in place by then.
void spring(const std::shared_ptr<ui::AnimatableView>& object, bool sublayer, const ui::Transform3D& target,
            double dampiness, corekit::anim::AnimatableViewAnimator::CompletionHandler completion = {}) {
    corekit::anim::AnimatableViewAnimator animator(object);
    animator.stiffness = kStiffness;
    animator.dampiness = dampiness;
    animator.completionHandler = std::move(completion);
    if (sublayer)
        animator.setSublayerTransform3D(target);
    else
        animator.setTransform3D(target);
}

bool isKeyDown(const std::optional<ui::Event>& event) {
    return event && event->type == ui::EventType::keyDown;
}

// Null while there is no root or the root has no list column; a move is then silently dropped.
app::ArticleListColumn* articleList() {
    auto* root = app::RootAccess::current();
    return root ? root->itemsCtrl() : nullptr;
}

} // namespace

// installMotion() gives these values to the shortcuts and performMoveAction() compares against
// them, so both ends must keep using the same constants.
const ui::Action ArticleViewController::nextAction{"next:"};
const ui::Action ArticleViewController::prevAction{"prev:"};

// Needs a controller already owned by a shared_ptr, since shared_from_this() throws otherwise; it
// can't be called from the constructor.
void ArticleViewController::installMotion() {
    const std::shared_ptr<ui::Responder> target = shared_from_this();
    for (const auto& [shortcut, action] : {std::pair{corekit::CoreShortcut::nextItem(), nextAction},
                                           std::pair{corekit::CoreShortcut::previousItem(), prevAction}}) {
        shortcut->setTarget(target);
        shortcut->setAction(action);
    }
    // The observer holds the controller weakly, so the observation, itself a member, does not keep
    // its owner alive.
    auto weak = weakSelf();
    m_autohideObservation =
        Settings::addObserver(Settings::Key::articleAutohideToolbars, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->autohideSettingDidChange();
        });
}

// --- bar hiding ---

void ArticleViewController::collapseBars() {
    // m_collapsedBars turns true when a collapse starts, not when it ends, so repeated scroll
    // callbacks during the slide stop here instead of restarting it.
    if (!autohidesBars() || m_collapsedBars)
        return;
    // Each run takes a new number that its handlers compare later. If collapse 5 is followed by
    // expand 6 and collapse 7, the handler of 5 finds 7 and leaves, though m_collapsedBars is true
    // again and could not tell the two collapses apart.
    const auto motion = ++m_barMotion;
    m_expanding = false;
    m_collapsing = true;
    m_collapsedBars = true;
    const auto top = segmentOf(navigationBarController());
    const auto bottom = segmentOf(toolbarController());
    for (const auto& segment : {top, bottom})
        if (segment) {
            segment->setState(Segment::State::collapsing);
            segment->setHidden(false);
        }
    if (!top && !bottom) {
        m_collapsing = false; // nothing to wait for
        return;
    }

    // The navigation bar's run ends the collapse; without a navigation bar the toolbar's does.
    auto weak = weakSelf();
    const auto finish = [weak, motion](std::weak_ptr<Segment> weakSegment, bool ends) {
        return [weak, motion, weakSegment, ends](bool) {
            auto self = weak.lock();
            if (!self || self->m_barMotion != motion)
                return; // an expand, or a collapse after it, owns the bars now
            // Only one handler clears the flag, but each hides its own segment, so a bar is hidden
            // when its own slide is done.
            if (ends)
                self->m_collapsing = false;
            if (auto segment = weakSegment.lock(); segment && self->m_collapsedBars) {
                segment->setState(Segment::State::collapsed);
                segment->setHidden(true);
            }
        };
    };
    // Critical damping for a unit mass: 2 * sqrt(600) is about 49, so the bars leave without
    // swinging back.
    const double dampiness = 2 * std::sqrt(kStiffness);
    if (top) {
        spring(top, true, slid(-kBarSlide), dampiness, finish(top, true));
        spring(top->line(), false, slid(-kBarSlide), dampiness);
    }
    if (bottom) {
        spring(bottom, true, slid(kBarSlide), dampiness, finish(bottom, !top));
        spring(bottom->line(), false, slid(kBarSlide), dampiness);
    }
}

void ArticleViewController::expandBars() {
    if (!m_collapsedBars)
        return;
    // The number goes up before anything below can stop a running collapse; if that makes the
    // collapse's handler run, it sees a newer motion and won't hide the bars again.
    const auto motion = ++m_barMotion;
    ui::Transaction::begin();
    // The start positions are set before anything draws, so the bars never flash in place before sliding in.
    ui::Transaction::setDisableActions(true);
    m_expanding = false;
    m_collapsing = false;
    // Runs while m_collapsedBars is still true and both motion flags are clear, so
    // shouldCollapseBars() answers true during this call even when the collapse was cut off
    // midway. Clearing m_collapsedBars first would change that answer.
    if (m_viewer)
        articleViewerDidScroll(*m_viewer);
    m_collapsedBars = false;
    m_expanding = true;

    const auto top = segmentOf(navigationBarController());
    const auto bottom = segmentOf(toolbarController());
    for (const auto& segment : {top, bottom})
        if (segment) {
            segment->setState(Segment::State::expanding);
            segment->setHidden(true); // which also stops a collapse still running
        }
    if (top) {
        top->setSublayerTransform3D(slid(-kBarSlide));
        top->line()->setTransform3D(slid(-kBarSlide));
    }
    if (bottom) {
        bottom->setSublayerTransform3D(slid(kBarSlide));
        bottom->line()->setTransform3D(slid(kBarSlide));
    }

    auto weak = weakSelf();
    const corekit::anim::AnimatableViewAnimator::CompletionHandler finish = [weak, motion](bool) {
        auto self = weak.lock();
        if (!self || self->m_barMotion != motion)
            return;
        self->m_expanding = false;
        if (self->m_collapsedBars)
            return;
        // The bars are looked up again rather than captured, so the state goes to the segments in
        // place when the slide ends.
        for (const auto& segment : {segmentOf(self->navigationBarController()), segmentOf(self->toolbarController())})
            if (segment)
                segment->setState(Segment::State::expanded);
    };
    // 0.9 of the critical value, about 44 instead of 49.
    const double dampiness = kExpandDampingRatio * 2 * std::sqrt(kStiffness);
    const auto identity = ui::Transform3D::identity();
    if (top) {
        spring(top, true, identity, dampiness, finish);
        spring(top->line(), false, identity, dampiness);
    }
    if (bottom) {
        // One handler settles both bars, so it is attached once: to the navigation bar if there is
        // one, else to the toolbar.
        spring(bottom, true, identity, dampiness, top ? nullptr : finish);
        spring(bottom->line(), false, identity, dampiness);
    }
    for (const auto& segment : {top, bottom})
        if (segment)
            segment->setHidden(false);
    // With no bar no spring runs and no handler would clear the flag, so it is cleared here.
    if (!top && !bottom)
        m_expanding = false;
    ui::Transaction::commit();
}

// Without a presented controller the answer stays false until the slide out has ended; with one,
// it turns true as soon as the collapse begins.
bool ArticleViewController::shouldCollapseBars() const {
    if (!presentedViewControllers().empty())
        return m_collapsedBars;
    return m_collapsedBars && !m_collapsing;
}

// A dy of 5 with top at 20 collapses. The same dy with top at 0 falls to the second test and
// expands if bottom is above 0, as does a dy of 0 or less. With bottom at 0 or below, that second
// case leaves the bars alone.
void ArticleViewController::articleViewerDidScrollBy(ArticleViewer&, double dy, double top, double bottom, bool) {
    if (dy > 0 && top > 0)
        collapseBars();
    else if (bottom > 0)
        expandBars();
}

void ArticleViewController::articleViewerWillScrollToTop(ArticleViewer&) {
    expandBars();
}

void ArticleViewController::articleViewerPointerEnteredBars(ArticleViewer&) {
    expandBars();
}

void ArticleViewController::articleViewerPointerExitedBars(ArticleViewer&) {
    collapseBars();
}

bool ArticleViewController::navigationControllerWillBeginPan(corekit::nav::CoreNavigationViewController&,
                                                             corekit::CorePanGestureRecognizer&) {
    expandBars();
    return true;
}

bool ArticleViewController::navigationControllerWillPin(corekit::nav::CoreNavigationViewController&,
                                                        const std::shared_ptr<CoreSizeableViewController>&,
                                                        const Group&) {
    // The scroll animation is cancelled first, since further downward steps from it could reach
    // articleViewerDidScrollBy() and collapse the bars again.
    if (m_viewer)
        m_viewer->scrollView()->scrollAnimator()->cancel();
    expandBars();
    return true;
}

// Switching the setting off brings hidden bars back at once, as collapseBars() and its callers no
// longer would; switching it on waits for the next cause to collapse.
void ArticleViewController::autohideSettingDidChange() {
    if (!autohidesBars())
        expandBars();
}

// --- next and previous ---

void ArticleViewController::selectNext(bool wrap) {
    auto* list = articleList();
    if (!list)
        return;
    list->selectNext(wrap);
    // A move by key shows on the button; one by mouse or gesture already shows where it came from.
    if (isKeyDown(ui::Window::currentEvent()))
        flashNextButton();
}

void ArticleViewController::selectPrevious(bool wrap) {
    if (auto* list = articleList())
        list->selectPrevious(wrap);
}

// Tries the navigation bar, then the toolbar, and stops at the first that holds the item, so at
// most one button flashes.
void ArticleViewController::flashNextButton() {
    for (const auto& bar : {navigationBarController(), toolbarController()}) {
        auto controller = std::dynamic_pointer_cast<BarViewController>(bar);
        if (!controller)
            continue;
        auto item = corekit::nav::CoreBarItem::item(kNextItem, controller, false);
        if (!item)
            continue;
        if (auto* button = dynamic_cast<corekit::nav::CoreBarItem::Button*>(item.get()))
            if (const auto& shown = button->button())
                shown->flashHighlight();
        return;
    }
}

// Shortcut moves pass true for wrap, while the viewer's own requests and the space bar pass false.
void ArticleViewController::next(ui::Responder*) {
    selectNext(true);
}

void ArticleViewController::prev(ui::Responder*) {
    selectPrevious(true);
}

// False tells the caller that the action is neither of the two and was not handled here.
bool ArticleViewController::performMoveAction(ui::Action action, ui::Responder* sender) {
    if (action == nextAction) {
        next(sender);
        return true;
    }
    if (action == prevAction) {
        prev(sender);
        return true;
    }
    return false;
}

void ArticleViewController::articleViewerNext(ArticleViewer&) {
    selectNext(false);
}

void ArticleViewController::articleViewerPrevious(ArticleViewer&) {
    selectPrevious(false);
}

// True lets the viewer scroll; false means that the press was used to change article, or that
// there is no root or its last column is pinned.
bool ArticleViewController::articleViewerShouldSpacebarScroll(ArticleViewer& viewer, int direction) {
    auto* root = app::RootAccess::current();
    if (!root || root->isLastColumnPinned())
        return false;
    const auto event = ui::Window::currentEvent();
    // A held space scrolls but never leaves the article: only a new press at an edge moves on.
    if (!(isKeyDown(event) && event->isARepeat)) {
        const auto& scroll = viewer.scrollView();
        const ui::Rect bounds = scroll->bounds();
        ui::Rect content = scroll->contentRect();
        // An article shorter than the view is treated as filling it: 300 points of content in an
        // 800 point view count as 800, so at offset 0 both edges match and the first press moves
        // on in either direction.
        content.size.height = std::max(content.height(), bounds.height());
        // Within half a point: the offset is rounded to the screen's pixels, the content's height is not.
        const auto same = [](double a, double b) { return std::abs(a - b) < 0.5; };
        // For the end test, an 800 point view at offset 1200.5 ends at 2000.5; against content
        // ending at 2000.3 the gap is 0.2, which counts as the end.
        if (direction < 0 && same(bounds.minY(), content.minY())) {
            selectPrevious(false);
            return false;
        }
        if (direction > 0 && same(bounds.maxY(), content.maxY())) {
            selectNext(false);
            return false;
        }
    }
    auto navigation = std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(parent());
    if (!navigation || !corekit::nav::isAmongVisibleViewControllers(*this))
        reveal();
    // The bars follow the direction at once, without waiting for the scroll to be reported;
    // collapseBars() still does nothing when autohide is off.
    if (direction > 0)
        collapseBars();
    else
        expandBars();
    return true;
}

} // namespace tarvel
