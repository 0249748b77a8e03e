/*
 * Draws and morphs the toolbar's chevron: create installs a path handler on the shape layer,
 * updateShape moves the layer's alpha to the pose for the current state, and the handler rebuilds
 * the path from that alpha.
 */
#include "article/ButtonNext.h"

#include "corekit/animation/AnimatableViewAnimator.h"

namespace tarvel {

std::shared_ptr<ButtonNext> ButtonNext::create() {
    auto button = std::make_shared<ButtonNext>();
    std::weak_ptr<ButtonNext> weak = button;
    // A strong capture would let the button keep itself alive through its own layer.
    button->shapeLayer()->handler = [weak](ShapeLayer& layer) {
        // The layer may outlive its button in a running morph; then its own height stands in for the icon's.
        const auto self = weak.lock();
        const double size = self ? self->drawingHeight() : layer.bounds().height();
        layer.setPath(chevron(layer.bounds(), size, layer.alpha()));
    };
    return button;
}

ui::Path ButtonNext::chevron(ui::Rect bounds, double iconSize, double pose) {
    const double side = iconSize * 0.4;
    const ui::Rect square(bounds.midX() - side / 2, bounds.midY() - side / 2, side, side);
    // For an icon of 40 the square is 16 wide, both insets are 4.5 and the depth is 7. Pose 0
    // brings both heights to the middle line, pose 2 moves both down by 7.
    double top = square.minY() + 0.28125 * side;
    double bottom = square.maxY() - 0.28125 * side;
    const double depth = bottom - top;
    if (pose < 1) {
        // Folding flat towards the middle line.
        top += (1 - pose) * depth / 2;
        bottom -= (1 - pose) * depth / 2;
    } else {
        top += (pose - 1) * depth;
        bottom += (pose - 1) * depth;
    }
    ui::Path path;
    path.moveTo({square.minX(), top});
    path.lineTo({square.midX(), bottom});
    path.lineTo({square.maxX(), top});
    return path;
}

double ButtonNext::targetPose() const {
    if (!isEnabled())
        return 0;
    return isHighlighted() ? 2 : 1;
}

void ButtonNext::updateShape(bool animated) {
    const double target = targetPose();
    if (!animated) {
        shapeLayer()->setAlpha(target);
        return;
    }
    if (shapeLayer()->alpha() == target)
        return;
    corekit::anim::AnimatableViewAnimator morph(shapeLayer());
    morph.setAlpha(target);
}

} // namespace tarvel
