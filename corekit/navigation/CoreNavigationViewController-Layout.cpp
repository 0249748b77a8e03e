/*
 * Turns the navigation controller's child list into column frames on a horizontal strip and
 * answers where that strip may rest. A layout pass adds missing column views, runs update to
 * refresh the pins and widths, and then repairs the pinned column and stored translation when it
 * was forced. Each animation frame afterwards goes through apply, which calculates positions into
 * the shared pass record and hands each column its own entry. finishLayout hides what ended up out
 * of sight once the strip is at rest. The navigation controller is held weakly, so the passes do
 * nothing once it is gone.
 */
#include "corekit/navigation/CoreNavigationViewController-Layout.h"

#include <algorithm>

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"

namespace tarvel::corekit::nav {

using Layout = CoreNavigationViewController::Layout;

// The constructor is private, which rules out make_shared here. The record's link back is weak, so
// layout and record do not keep each other alive.
std::shared_ptr<Layout> Layout::create(const std::shared_ptr<CoreNavigationViewController>& navigation) {
    std::shared_ptr<Layout> layout(new Layout());
    layout->navigationViewController = navigation;
    layout->data = std::make_shared<Data>(std::nullopt);
    layout->data->layout = layout;
    return layout;
}

bool Layout::isInsertingOrRemoving() const {
    return data->insertingViewController || insertingViewControllerOnNextLayout || data->removingViewController ||
           removingViewControllerOnNextLayout;
}

// force rebuilds everything and may move the pinned column; without it the pass only prepares an
// animation towards target. Implicit layer animations are off for the whole pass.
void Layout::layout(bool force, std::optional<double> target) {
    auto nav = navigationViewController.lock();
    if (!nav)
        return;
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    const auto& root = nav->view();
    const double height = root->frame().height();
    Child previous;
    // Iterates over a copy because adding a column calls out to the child, which may change the
    // list.
    for (const auto& child : Children(nav->viewControllers())) {
        if (!child->view()->superview())
            nav->addColumn(child, previous);
        const auto& view = child->view();
        if (auto wrapper = std::dynamic_pointer_cast<CoreNavigationViewController::Wrapper>(view->superview())) {
            // The wrapper keeps its origin and takes the column's size; the column keeps its own
            // x, y and width and is stretched to the root's height.
            ui::Rect frame = wrapper->frame();
            wrapper->setFrame(ui::Rect(frame.minX(), frame.minY(), view->frame().width(), view->frame().height()));
            frame = view->frame();
            view->setFrame(ui::Rect(frame.minX(), frame.minY(), frame.width(), height));
        }
        // TODO(columns): the overlay and separator decorations arrive with the column layout pass.
        previous = child;
    }

    // Must be read before update, which makes the pins anew. The last column of the pinned group
    // is remembered, since the head can change when the group grows or shrinks.
    Child lastOfPinned;
    if (force && nav->pinned())
        for (const auto& pin : pins)
            if (!pin.viewControllers.empty() && pin.viewControllers.front() == nav->pinned())
                lastOfPinned = pin.viewControllers.back();

    update(force, target);
    nav->setWidth(data->width);

    // The group of columns that ended at the same column stays on screen when the pins regroup.
    if (force && !isInsertingOrRemoving()) {
        // With A pinned in the group A, B, a narrower view may leave B in a group of its own: the
        // pin then moves to B at B's offset. The first group that contains the remembered column
        // and has an offset wins.
        if (lastOfPinned) {
            for (const auto& pin : pins) {
                const auto& group = pin.viewControllers;
                if (std::find(group.begin(), group.end(), lastOfPinned) == group.end())
                    continue;
                auto offset = pinOffset(group.front());
                if (!offset)
                    continue;
                nav->setStoredTranslation(-*offset);
                nav->setPinned(group.front());
                nav->updateUserInteractionEnabled();
                break;
            }
        } else {
            // Nothing was pinned in a known group, so the strip starts over at its left end with
            // the first child pinned, or none for an empty list.
            nav->setStoredTranslation(0);
            nav->setPinned(nav->viewControllers().empty() ? nullptr : nav->viewControllers().front());
            nav->updateUserInteractionEnabled();
        }
    }
    if (isInsertingOrRemoving())
        apply(0);
    nav->validateLater();
    ui::Transaction::commit();
}

void Layout::apply(double progress) {
    auto nav = navigationViewController.lock();
    if (!nav)
        return;
    calculate(progress);
    // TODO(columns): the decorations and the bars arrive with the column apply pass.
    for (const auto& record : data->controllersArray) {
        applyColumnLayout(*record->ctrl, *record);
        // The visibility changes are one-shot: cleared after use so the next frame does not report
        // them again.
        record->becomeVisible = record->becomeHidden = false;
    }
}

void Layout::finishLayout() {
    auto nav = navigationViewController.lock();
    if (!nav)
        return;
    for (const auto& child : Children(nav->viewControllers())) {
        auto* record = data->controller(*child);
        if (!record || !record->visible)
            hideColumn(*child);
    }
    nav->validateLater();
    nav->stateDidChange();
}

void Layout::removeDecorations(const Child& child) {
    const std::string id = child->id();
    if (auto found = overlay.find(id); found != overlay.end()) {
        found->second->removeFromSuperlayer();
        overlay.erase(found);
    }
    if (auto found = separator.find(id); found != separator.end()) {
        found->second->removeFromSuperview();
        separator.erase(found);
    }
    ctrlForId.erase(id);
}

// None means the column heads no pin, which differs from an offset of 0.
std::optional<double> Layout::pinOffset(const Child& child) const {
    if (auto found = pinForCtrl.find(child->id()); found != pinForCtrl.end())
        return found->second;
    return std::nullopt;
}

CoreNavigationViewController::Child
Layout::panTargetViewController(const anim::Animator::Action<double>& action) const {
    auto nav = navigationViewController.lock();
    if (!nav)
        return nullptr;
    const double offset = -nav->translation();
    const double direction = action.position.direction;
    if (direction == 0 || pinnableViewControllers.empty())
        return nav->pinned();
    // A pinnable controller without an offset cannot be placed: the pan settles where the strip is pinned now.
    for (const auto& c : pinnableViewControllers)
        if (!pinOffset(c))
            return nav->pinned();
    // Offsets are the positive counterpart of translations and rise in child order. With pins at
    // 0, 300 and 700 and a translation of -400, the offset is 400: a positive direction settles on
    // 300, the last pin not beyond it, and a negative one on 700, the first pin not before it.
    if (direction > 0) {
        Child result = pinnableViewControllers.front();
        for (const auto& c : pinnableViewControllers) {
            if (*pinOffset(c) > offset)
                break;
            result = c;
        }
        return result;
    }
    Child result = pinnableViewControllers.back();
    for (auto c = pinnableViewControllers.rbegin(); c != pinnableViewControllers.rend(); ++c) {
        if (*pinOffset(*c) < offset)
            break;
        result = *c;
    }
    return result;
}

Layout::Pin::Pin(Children group, const Layout& layout) {
    auto nav = layout.navigationViewController.lock();
    if (!nav)
        return;
    viewControllers = std::move(group);
    if (viewControllers.size() <= 1) {
        allViewControllers = viewControllers;
        return;
    }
    // For children A, B, C, D and the group A, C the range is A, B, C and the hidden list is B. A
    // column on its way out is in neither.
    const auto& first = viewControllers.front();
    const auto& last = viewControllers.back();
    const auto& removing = layout.data ? layout.data->removingViewController : nullptr;
    bool inside = false;
    for (const auto& child : nav->viewControllers()) {
        if (child == removing)
            continue;
        if (child == first) {
            allViewControllers.push_back(child);
            inside = true;
        } else if (child == last) {
            allViewControllers.push_back(child);
            break;
        } else if (inside) {
            allViewControllers.push_back(child);
            if (std::find(viewControllers.begin(), viewControllers.end(), child) == viewControllers.end())
                hiddenViewControllers.push_back(child);
        }
    }
}

void Layout::Data::addController(const Child& child) {
    auto record = std::make_shared<Controller>();
    record->ctrl = child;
    controllersArray.push_back(record);
    controllers[child->id()] = std::move(record);
}

Layout::Data::Controller* Layout::Data::controller(const ui::ViewController& child) const {
    const auto* sizeable = dynamic_cast<const CoreSizeableViewController*>(&child);
    if (!sizeable)
        return nullptr;
    auto found = controllers.find(sizeable->id());
    // The object is compared as well as the id, so another controller that carries the same id
    // gets no record.
    return found != controllers.end() && found->second->ctrl.get() == &child ? found->second.get() : nullptr;
}

} // namespace tarvel::corekit::nav
