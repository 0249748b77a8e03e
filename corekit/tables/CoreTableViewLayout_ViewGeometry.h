#pragma once

// What the layout and update passes share about a placed view's geometry. Internal to the table code.
#include <cmath>
#include <limits>
#include <memory>

#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/Animator_View.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace tarvel::corekit::tables::geometry {

// Where the view shows now: its layer's frame, which a running animation moves.
inline ui::Rect shownFrame(const ui::View& view) {
    const auto& layer = view.layer();
    return layer ? layer->frame() : view.frame();
}

// Overlapping areas; rectangles that only touch do not meet.
inline bool meets(const ui::Rect& a, const ui::Rect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

inline bool isMoving(const ui::View& view) {
    auto run = anim::Animator::View::geometryAnimations().current(view);
    return run && run->isRunning();
}

inline bool isFading(const ui::View& view) {
    auto run = anim::Animator::View::alphaAnimations().current(view);
    return run && run->isRunning();
}

// Sets the model and the shown frame, only where they differ.
inline void setFrameAtOnce(ui::View& view, ui::Rect frame) {
    if (view.frame() != frame || shownFrame(view) != frame)
        view.setFrame(frame);
}

inline void stopMoving(const std::shared_ptr<ui::View>& view) {
    anim::AnimatableViewAnimator animator(view);
    animator.setFrame(anim::cancelAnimationValue<ui::Rect>());
}

inline void stopFading(const std::shared_ptr<ui::View>& view) {
    anim::AnimatableViewAnimator animator(view);
    animator.setAlpha(std::numeric_limits<double>::max());
}

// The pull-down spread: a view near the content's top hardly moves, one far below moves by almost the pull.
inline double stretchedY(double y, double pull, double scale) {
    if (pull <= 0)
        return y;
    const double k = std::abs(y) * 0.15;
    double offset = pull * k / (pull + k);
    if (y < 0)
        offset = -offset;
    return ui::floorToScale(y + offset, scale);
}

inline ui::Rect stretched(ui::Rect frame, double pull, double scale) {
    frame.origin.y = stretchedY(frame.origin.y, pull, scale);
    return frame;
}

} // namespace tarvel::corekit::tables::geometry
