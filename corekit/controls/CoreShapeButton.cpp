#include "corekit/controls/CoreShapeButton.h"

#include <cmath>
#include <limits>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "platform/ui/AffineTransform.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {

ui::Path rotatedPath(const ui::Path& path, double angle, ui::Point centre) {
    const auto turn =
        ui::AffineTransform::makeTranslation(centre.x, centre.y).rotated(angle).translated(-centre.x, -centre.y);
    ui::Path turned;
    for (const auto& element : path.elements()) {
        switch (element.type) {
        case ui::Path::ElementType::moveTo:
            turned.moveTo(turn.apply(element.points[0]));
            break;
        case ui::Path::ElementType::lineTo:
            turned.lineTo(turn.apply(element.points[0]));
            break;
        case ui::Path::ElementType::curveTo:
            turned.curveTo(turn.apply(element.points[0]), turn.apply(element.points[1]), turn.apply(element.points[2]));
            break;
        case ui::Path::ElementType::close:
            turned.close();
            break;
        }
    }
    return turned;
}

void CoreShapeButton::ShapeLayer::setAlpha(double value) {
    m_state = value;
    if (value == -1)
        return;
    if (handler) {
        handler(*this);
        return;
    }
    if (basePath && rotate) {
        const ui::Rect area = bounds();
        setPath(rotatedPath(*basePath, (value - 1) * *rotate, {area.midX(), area.midY()}));
    }
}

std::shared_ptr<CoreShapeButton> CoreShapeButton::create() {
    return std::make_shared<CoreShapeButton>();
}

CoreShapeButton::CoreShapeButton() : m_shapeLayer(std::make_shared<ShapeLayer>()) {
    m_shapeLayer->setLineWidth(2);
    m_shapeLayer->setLineCap(ui::ShapeLayer::LineCap::round);
    m_shapeLayer->setLineJoin(ui::ShapeLayer::LineJoin::round);
    m_shapeLayer->setFillColor(std::nullopt);
    m_shapeLayer->setOpaque(false);
    layer()->addSublayer(m_shapeLayer);
}

bool CoreShapeButton::hasBeenShown() const {
    return m_shapeLayer->alpha() >= -0.5;
}

void CoreShapeButton::setSelected(bool on) {
    if (isSelected() != on)
        CoreButton::setSelected(on); // redraws
    else if (!hasBeenShown())
        setNeedsDisplay();
}

void CoreShapeButton::setHighlighted(bool on) {
    if (isHighlighted() != on) {
        CoreButton::setHighlighted(on);
        setNeedsDisplay();
    } else if (!hasBeenShown()) {
        setNeedsDisplay();
    }
}

void CoreShapeButton::setEnabled(bool enabled) {
    if (isEnabled() != enabled)
        CoreButton::setEnabled(enabled);
    else if (!hasBeenShown())
        setNeedsDisplay();
}

void CoreShapeButton::setNeedsDisplay() {
    const ui::Rect area = bounds();
    if (area.width() <= 0 || area.height() <= 0)
        return;
    layoutShapeLayer();
    updateShapeColor();
    updateShape();
}

void CoreShapeButton::setFrame(ui::Rect newFrame) {
    const ui::Size old = frame().size;
    CoreButton::setFrame(newFrame);
    if (frame().size.width == old.width && frame().size.height == old.height)
        return;
    // A new size never animates the pose.
    animationsDisabled = true;
    setNeedsDisplay();
    animationsDisabled = false;
}

void CoreShapeButton::layout() {
    CoreButton::layout();
    layoutShapeLayer();
}

void CoreShapeButton::viewDidChangeBackingProperties() {
    CoreButton::viewDidChangeBackingProperties();
    if (const auto host = window())
        m_shapeLayer->setContentsScale(host->backingScaleFactor());
}

void CoreShapeButton::layoutShapeLayer() {
    const ui::Rect area = bounds();
    const ui::Size size = shapeSize.value_or(ui::Size{area.width(), drawingHeight()});
    const ui::Rect placed(std::floor(area.minX() + (area.width() - size.width) / 2),
                          std::floor(area.minY() + (area.height() - size.height) / 2), size.width, size.height);
    if (m_shapeLayer->frame() != placed)
        m_shapeLayer->setFrame(placed);
}

void CoreShapeButton::updateShape() {
    const bool animated = !animationsDisabled && hasBeenShown();
    if (!animated) {
        anim::AnimatableViewAnimator cancel(m_shapeLayer);
        cancel.setAlpha(std::numeric_limits<double>::max()); // stops a running morph where it stands
    }
    updateShape(animated);
}

void CoreShapeButton::updateShape(bool animated) {
    const double target = isSelected() ? 2 : 1;
    if (!animated) {
        m_shapeLayer->setAlpha(target);
        return;
    }
    if (m_shapeLayer->alpha() == target)
        return;
    anim::AnimatableViewAnimator animator(m_shapeLayer);
    animator.stiffness = stiffness;
    animator.dampiness = dampingAdjustment * 2 * std::sqrt(stiffness);
    animator.setAlpha(target);
}

void CoreShapeButton::updateShapeColor() {
    const ui::Color color = face()->buttonColor(*this);
    if (m_shapeLayer->strokeColor() != color)
        m_shapeLayer->setStrokeColor(color);
}

} // namespace tarvel::corekit
