/*
 * Moves a presented controller's content and bars on springs, and answers questions about a
 * controller's surroundings: its root ancestor, its bar items and its traits. What a controller or
 * view can do is found by dynamic cast, and a failed cast means the step is skipped or the answer
 * is null. Bar items come through a lookup function shared by the whole process, which has to be
 * installed before barItem can find anything.
 */
#include "corekit/base/ViewControllerExtensions.h"

#include <algorithm>
#include <cmath>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "platform/ui/Transform3D.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {

namespace {

constexpr double kBarHeight = 52;

// A function-local static is built on first use, so installing a lookup does not depend on the
// order in which other statics are initialised.
BarItemLookup& installedBarItemLookup() {
    static BarItemLookup lookup;
    return lookup;
}

} // namespace

std::shared_ptr<TranslateBackgroundView> TranslateBackgroundView::create(ui::Rect frame) {
    return std::make_shared<TranslateBackgroundView>(frame);
}

void TranslateBackgroundView::faceDidChange() {
    CoreBackgroundView::faceDidChange();
    setBackground(face()->background);
}

void translateContent(ui::ViewController& controller, double y, double stiffness, double dampingRatio) {
    if (y < 0)
        return;
    // Below the bar's height there is no gap to fill: y − 52 would give a strip of negative height and lift the
    // content up under the bar.
    const double offset = std::max(0.0, y - kBarHeight);
    // This is the damping coefficient of a unit mass: a ratio of 1 is critical damping, about 44.7
    // at a stiffness of 500.
    const double dampiness = 2 * std::sqrt(stiffness) * dampingRatio;
    auto animator = [&](const std::shared_ptr<ui::AnimatableView>& view) {
        anim::AnimatableViewAnimator made(view);
        made.stiffness = stiffness;
        made.dampiness = dampiness;
        made.delay = 0;
        return made;
    };

    const auto content = controller.view();
    if (offset != 0) {
        // The strip is a subview of the content, so the translation below moves it as well. For y
        // = 112 the offset is 60: the strip starts at -8, 60 high, and comes to rest from 52 to
        // 112, just filling the gap.
        auto strip = TranslateBackgroundView::create(ui::Rect(0, y - 2 * offset, content->frame().width(), offset));
        strip->setAlpha(0);
        content->addSubview(strip);
        animator(strip).setAlpha(1);
    } else {
        for (const auto& subview : content->subviews()) {
            auto strip = std::dynamic_pointer_cast<TranslateBackgroundView>(subview);
            if (!strip)
                continue;
            auto fade = animator(strip);
            // The weak pointer keeps the handler from holding the strip alive; if the strip is
            // gone by then, nothing is left to remove.
            fade.completionHandler = [weak = std::weak_ptr<TranslateBackgroundView>(strip)](bool) {
                if (auto gone = weak.lock())
                    gone->removeFromSuperview();
            };
            fade.setAlpha(0);
            break;
        }
    }

    const auto translation = ui::Transform3D::makeTranslation(0, offset, 0);
    // The sublayer transform shifts what is inside the content view and leaves that view's own
    // frame alone. An offset of 0 makes this the identity, which springs everything back.
    animator(content).setSublayerTransform3D(translation);
    const auto* sizeable = dynamic_cast<const ui::SizeableViewController*>(&controller);
    if (!sizeable)
        return;
    for (const auto& bar : {sizeable->navigationBarController(), sizeable->toolbarController()}) {
        if (!bar)
            continue;
        const auto segment = bar->view();
        animator(segment).setTransform3D(translation);
        // The separator gets the same translation in an animation of its own, so that it keeps
        // step with its bar.
        if (const auto* barView = dynamic_cast<const roles::BarView*>(segment.get()))
            if (auto line = barView->line())
                animator(line).setTransform3D(translation);
    }
}

std::shared_ptr<ui::ViewController> ancestorRootViewController(const ui::ViewController& controller) {
    for (auto parent = controller.parent(); parent; parent = parent->parent())
        if (dynamic_cast<const roles::RootViewController*>(parent.get()))
            return parent;
    return nullptr;
}

void setBarItemLookup(BarItemLookup lookup) {
    installedBarItemLookup() = std::move(lookup);
}

std::shared_ptr<roles::BarItem> barItem(const ui::ViewController& controller, std::string_view identifier) {
    const auto& lookup = installedBarItemLookup();
    const auto* sizeable = dynamic_cast<const ui::SizeableViewController*>(&controller);
    if (!lookup || !sizeable)
        return nullptr;
    for (const auto& bar : {sizeable->navigationBarController(), sizeable->toolbarController()}) {
        if (!bar)
            continue;
        if (auto item = lookup(identifier, bar))
            return item;
    }
    return nullptr;
}

std::shared_ptr<ui::CoreTraitCollection> currentTraitCollection(ui::ViewController& controller) {
    // An unloaded view is in no window; asking must not load it.
    if (controller.isViewLoaded())
        if (auto window = controller.view()->window())
            if (auto traits = window->traitCollection())
                return traits;
    // Callers get a collection in each case, even without a view, a window or traits.
    return std::make_shared<ui::CoreTraitCollection>();
}

void propagateTraitCollectionChange(ui::ViewController& controller,
                                    const std::shared_ptr<ui::CoreTraitCollection>& previous) {
    controller.traitCollectionDidChange(previous);
    const auto children = controller.children(); // a controller may rearrange its children when told
    for (const auto& child : children)
        propagateTraitCollectionChange(*child, previous);
}

} // namespace tarvel::corekit
