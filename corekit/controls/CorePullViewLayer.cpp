#include "corekit/controls/CorePullViewLayer.h"

#include <algorithm>

#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/FaceLookup.h"
#include "platform/ui/Haptics.h"

namespace tarvel::corekit {

std::shared_ptr<CorePullViewLayer::PullShape> CorePullViewLayer::PullShape::create() {
    return std::make_shared<PullShape>();
}

void CorePullViewLayer::PullShape::setDrag(double drag) {
    m_drag = drag;
    setOpacity(static_cast<float>(drag * 0.5));
    setLineWidth(2 * l + l * drag);
    setPath(pathForDrag(drag));
}

ui::Path CorePullViewLayer::PullShape::pathForDrag(double d) const {
    const ui::Rect area = bounds();
    const double cx = area.midX(), cy = area.midY();
    const double s = direction == Direction::next ? 1 : -1;
    const double t = std::max(d - 1, 0.0);
    const double wingY = cy + s * h * t, tipY = cy + 2 * s * h * t;
    ui::Path path;
    path.moveTo({cx - d * w, wingY});
    path.lineTo({cx, tipY});
    path.lineTo({cx + d * w, wingY});
    return path;
}

std::shared_ptr<CorePullViewLayer> CorePullViewLayer::create() {
    auto layer = std::make_shared<CorePullViewLayer>();
    layer->addSublayer(layer->m_shapeLayer); // a layer adopts sublayers only once it is shared
    return layer;
}

CorePullViewLayer::CorePullViewLayer() : m_shapeLayer(PullShape::create()) {
    m_shapeLayer->setFrame(ui::Rect(0, 0, 60, 60));
    m_shapeLayer->setFillColor(std::nullopt);
    m_shapeLayer->setLineWidth(5);
    m_shapeLayer->setLineCap(ui::ShapeLayer::LineCap::round);
    m_shapeLayer->setLineJoin(ui::ShapeLayer::LineJoin::round);
    // The shape starts pointing where the indicator does, so an owner that keeps the default direction sees it right.
    m_shapeLayer->direction = m_direction;
    updateColors();
}

void CorePullViewLayer::setDirection(Direction direction) {
    m_direction = direction;
    m_shapeLayer->direction = direction;
    layoutShape();
    updateColors();
}

void CorePullViewLayer::setDrag(double drag) {
    const double v = std::min(drag, 1.0);
    if (isTracking && !isHidden() && m_drag < 1 && v == 1)
        ui::Haptics::perform(ui::Haptics::Pattern::generic, ui::Haptics::PerformanceTime::now);
    m_drag = v;
    const bool triggered = v == 1;
    anim::AnimatableViewAnimator animator(m_shapeLayer);
    animator.delay = 0;
    animator.stiffness = 300;
    // At the trigger a damping ratio of 0.6, so the chevron overshoots and settles; otherwise critical.
    animator.dampiness = triggered ? 20.784609690826528 : 34.64101615137755;
    animator.setAlpha(triggered ? 2.0 : v);
}

void CorePullViewLayer::setHidden(bool hidden) {
    if (hidden) {
        anim::AnimatableViewAnimator(m_shapeLayer).setAlpha(anim::cancelAnimationValue<double>());
        m_shapeLayer->setDrag(0);
    }
    CoreLayer::setHidden(hidden);
}

void CorePullViewLayer::setFrame(ui::Rect frame) {
    CoreLayer::setFrame(frame);
    layoutSublayers();
    layoutShape();
}

void CorePullViewLayer::setBounds(ui::Rect bounds) {
    CoreLayer::setBounds(bounds);
    layoutSublayers();
}

void CorePullViewLayer::faceDidChange() {
    updateColors();
}

void CorePullViewLayer::updateColors() {
    m_shapeLayer->setStrokeColor(face(*this)->text);
}

void CorePullViewLayer::layoutShape() {
    const ui::Rect area = bounds();
    const ui::Point at = m_shapeLayer->position();
    m_shapeLayer->setPosition({at.x, m_direction == Direction::next ? area.minY() : area.maxY()});
}

void CorePullViewLayer::layoutSublayers() {
    const ui::Point at = m_shapeLayer->position();
    m_shapeLayer->setPosition({bounds().midX(), at.y});
}

} // namespace tarvel::corekit
