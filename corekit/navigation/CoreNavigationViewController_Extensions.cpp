/*
 * Answers where one column stands in its navigation strip, and moves or hides that column's views.
 * The queries start from a controller, take its parent as the navigation controller and read what
 * the last geometry pass left in the layout, so they are only as fresh as that pass. The layout's
 * apply pass calls applyColumnLayout with a column's record, and finishLayout calls hideColumn
 * once the strip has settled. A controller whose parent is not a navigation controller gets false
 * from the queries.
 */
#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "corekit/navigation/CoreNavigationViewController_Views.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace tarvel::corekit::nav {
namespace {

std::shared_ptr<CoreNavigationViewController> parentNavigation(const ui::ViewController& controller) {
    return std::dynamic_pointer_cast<CoreNavigationViewController>(controller.parent());
}

const CoreSizeableViewController* column(const ui::ViewController& controller) {
    return dynamic_cast<const CoreSizeableViewController*>(&controller);
}

} // namespace

// The walk starts at the responder itself, so a navigation controller finds itself, and the
// nearest one wins when they are nested.
std::shared_ptr<CoreNavigationViewController> navigationViewController(const ui::Responder& responder) {
    for (auto r = std::const_pointer_cast<ui::Responder>(responder.shared_from_this()); r; r = r->nextResponder())
        if (auto navigation = std::dynamic_pointer_cast<CoreNavigationViewController>(r))
            return navigation;
    return nullptr;
}

void navigateBackIfPinned(ui::ViewController& controller) {
    auto navigation = parentNavigation(controller);
    const auto* self = column(controller);
    if (navigation && self && navigation->isPinned(self->id()))
        navigation->navigateBack(true, nullptr);
}

bool isAmongVisibleViewControllers(const ui::ViewController& controller) {
    auto navigation = parentNavigation(controller);
    if (!navigation || !navigation->layouter())
        return false;
    for (const auto& visible : navigation->layouter()->visibleViewControllers)
        if (visible.get() == &controller)
            return true;
    return false;
}

// True for a column out of view to the left of the pinned one. A column still on screen gives
// false even when it starts before the pinned one, and so does a missing position for either.
bool isHiddenBeforePinnedViewController(const ui::ViewController& controller) {
    auto navigation = parentNavigation(controller);
    if (!navigation || !navigation->pinned() || isAmongVisibleViewControllers(controller))
        return false;
    auto x = navigation->columnX(controller);
    auto pinnedX = navigation->columnX(*navigation->pinned());
    return x && pinnedX && *x < *pinnedX;
}

bool isFullyShownInNavigation(const ui::ViewController& controller) {
    auto navigation = parentNavigation(controller);
    if (!navigation)
        return false;
    auto x = navigation->columnX(controller);
    if (!x)
        return isAmongVisibleViewControllers(controller);
    // The viewport's right edge in strip coordinates: a width of 1000 at translation -300 gives
    // 1300, so a column at 900 that is 400 wide just fits and one of 401 does not.
    const double right = navigation->view()->frame().width() - navigation->translation();
    if (right < *x || right < *x + const_cast<ui::ViewController&>(controller).view()->frame().width())
        return false;
    if (const auto* record = navigation->layouter()->data->controller(controller))
        if (record->uncoveredWidth() < record->width)
            return false;
    return isAmongVisibleViewControllers(controller);
}

bool isShownInNavigation(const ui::ViewController& controller) {
    auto navigation = parentNavigation(controller);
    if (!navigation)
        return false;
    auto x = navigation->columnX(controller);
    if (!x)
        return isAmongVisibleViewControllers(controller);
    constexpr double kMargin = 30; // a sliver narrower than this does not count as shown
    // At width 1000 and translation 0 a column starting at 970 passes and one at 971 fails. The
    // record is then asked for the same margin of uncovered width.
    if (navigation->view()->frame().width() - navigation->translation() - kMargin < *x)
        return false;
    const auto* record = navigation->layouter()->data->controller(controller);
    if (!record || !record->visible || record->uncoveredWidth() < kMargin)
        return false;
    return isAmongVisibleViewControllers(controller);
}

void applyColumnLayout(ui::ViewController& controller, CoreNavigationViewController::Layout::Data::Controller& data) {
    auto navigation = parentNavigation(controller);
    if (!navigation)
        return;
    if (auto wrapper = std::dynamic_pointer_cast<CoreNavigationViewController::Wrapper>(controller.view()->superview()))
        applyColumnLayout(controller, data, *wrapper, navigation->translation());
}

void applyColumnLayout(ui::ViewController& controller, CoreNavigationViewController::Layout::Data::Controller& data,
                       CoreNavigationViewController::Wrapper& wrapper, double translation) {
    const auto& view = controller.view();
    view->setWantsLayer(true);
    if (view->frame().width() != data.width) {
        wrapper.layer()->setSublayerTransform(ui::Transform3D());
        const ui::Rect frame = view->frame();
        view->setFrame(ui::Rect(frame.minX(), frame.minY(), data.width, frame.height()));
    }
    if (data.visible && wrapper.isHidden())
        wrapper.setHidden(false);
    // Moves the content inside the wrapper, whose own frame stays: x 400, translation -100 and
    // restingX 300 put the subviews at 0.
    const double x = data.x + translation - data.restingX;
    // By index: a frame change that reorders the wrapper's subviews cannot leave a dangling iterator, and no copy
    // is made on every frame.
    const auto& subviews = wrapper.subviews();
    for (std::size_t i = 0; i < subviews.size(); ++i) {
        ui::View* subview = subviews[i].get();
        const ui::Rect frame = subview->frame();
        if (frame.minX() != x)
            subview->setFrame(ui::Rect(x, frame.minY(), frame.width(), frame.height()));
    }
    // The notices follow the frame changes, so a controller that is told already has its new
    // place. The apply pass clears both flags afterwards.
    if (data.becomeHidden)
        controller.didBecomeHidden();
    if (data.becomeVisible)
        controller.didBecomeVisible();
}

void hideColumn(ui::ViewController& controller) {
    // Checked before view() is asked for, so that hiding does not load a view.
    if (!parentNavigation(controller) || !controller.isViewLoaded())
        return;
    auto wrapper = std::dynamic_pointer_cast<CoreNavigationViewController::Wrapper>(controller.view()->superview());
    if (!wrapper)
        return;
    wrapper->setHidden(true);
    // Walks a copy, since a frame change may alter the wrapper's list. The next applyColumnLayout
    // moves the subviews again and unhides the wrapper if the record is visible.
    for (const auto& subview : std::vector(wrapper->subviews())) {
        const ui::Rect frame = subview->frame();
        subview->setFrame(ui::Rect(0, frame.minY(), frame.width(), frame.height()));
    }
}

} // namespace tarvel::corekit::nav
