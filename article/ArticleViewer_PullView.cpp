/*
 * Draws the pull indicator as a three-point stroke governed by one number, the drag. The view caps
 * the drag at 1, ticks when it gets there and springs the shape's alpha towards it; the shape
 * takes that alpha as its own drag and rebuilds path, width and opacity at each step. Up to 1 the
 * stroke is a flat line that widens, and beyond 1 it bends into a chevron. The view's own drag is
 * the last capped input, while the shape's is the animated value and can differ from it.
 */
#include "article/ArticleViewer_PullView.h"

#include <algorithm>
#include <cmath>

#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/Appearance.h"
#include "corekit/base/FaceLookup.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/Path.h"

namespace tarvel {

namespace {

constexpr double kShapeSize = 60;
constexpr double kDragStiffness = 300;

} // namespace

// The indicator.

AnimationDirection ArticleViewer::PullView::animationDirection(Direction direction) {
    return direction == Direction::next ? AnimationDirection::next : AnimationDirection::previous;
}

ArticleViewer::PullView::Direction ArticleViewer::PullView::direction(AnimationDirection direction) {
    return direction == AnimationDirection::next ? Direction::next : Direction::previous;
}

// The constructor makes the shape without attaching it, so a view built without this function has
// no line to show.
std::shared_ptr<ArticleViewer::PullView> ArticleViewer::PullView::create() {
    auto view = std::make_shared<PullView>();
    // A layer takes sublayers only once it is owned.
    view->addSublayer(view->m_shapeLayer);
    return view;
}

ArticleViewer::PullView::PullView() : m_shapeLayer(PullShape::create()) {
}

void ArticleViewer::PullView::setDirection(Direction direction) {
    // Stored first, because placeShapeVertically picks the edge from it.
    m_direction = direction;
    m_shapeLayer->setDirection(direction);
    placeShapeVertically();
    m_shapeLayer->setStrokeColor(corekit::face(*this)->text);
}

void ArticleViewer::PullView::setDrag(double drag) {
    const double value = std::min(drag, 1.0);
    // Only the step from below 1 to 1 ticks. Holding the pull past the threshold stays silent, and
    // falling back below it arms the tick again.
    if (m_isTracking && !isHidden() && m_drag < 1 && value == 1)
        ui::Haptics::perform(ui::Haptics::Pattern::generic, ui::Haptics::PerformanceTime::now);
    m_drag = value;
    corekit::anim::AnimatableViewAnimator spring(m_shapeLayer);
    spring.stiffness = kDragStiffness;
    // Critically damped while following the finger; the snap into the chevron overshoots a little.
    const double critical = 2 * std::sqrt(kDragStiffness);
    spring.dampiness = value < 1 ? critical : 0.6 * critical;
    // The target is 2 because redraw bends the arms only by the part above 1; a target of 1 would
    // leave the line flat.
    spring.setAlpha(value == 1 ? 2.0 : value);
}

void ArticleViewer::PullView::setHidden(bool hidden) {
    if (hidden) {
        // The spring stops before the reset, or its next step would bring the line back.
        m_shapeLayer->cancelDragSpring();
        m_shapeLayer->setDrag(0);
    }
    CoreLayer::setHidden(hidden);
}

void ArticleViewer::PullView::setFrame(ui::Rect frame) {
    CoreLayer::setFrame(frame);
    placeShapeVertically();
    // Sets only the horizontal place, as the call before sets only the vertical one; a new frame
    // needs both.
    layoutSublayers();
}

void ArticleViewer::PullView::setContentsScale(double scale) {
    CoreLayer::setContentsScale(scale);
    m_shapeLayer->setContentsScale(scale);
}

void ArticleViewer::PullView::faceDidChange() {
    m_shapeLayer->setStrokeColor(corekit::face(*this)->text);
}

void ArticleViewer::PullView::placeShapeVertically() {
    const ui::Rect b = bounds();
    ui::Rect shape = m_shapeLayer->frame();
    // The next indicator lies below the content and touches it with its top edge, the previous one
    // with its bottom edge. For a previous view 100 high, the shape of 60 gets y = 70 and so is
    // centred on 100.
    const double edge = m_direction == Direction::next ? b.minY() : b.maxY();
    shape.origin.y = edge - shape.height() / 2;
    m_shapeLayer->setFrame(shape);
}

void ArticleViewer::PullView::layoutSublayers() {
    ui::Rect shape = m_shapeLayer->frame();
    shape.origin.x = bounds().midX() - shape.width() / 2;
    m_shapeLayer->setFrame(shape);
}

// The stroke.

std::shared_ptr<ArticleViewer::PullView::PullShape> ArticleViewer::PullView::PullShape::create() {
    return std::make_shared<PullShape>();
}

ArticleViewer::PullView::PullShape::PullShape() {
    setFrame(ui::Rect{0, 0, kShapeSize, kShapeSize});
    // A fill would close the open chevron into a triangle.
    setFillColor(std::nullopt);
    setLineWidth(5);
    setLineCap(LineCap::round);
    setLineJoin(LineJoin::round);
    setStrokeColor(corekit::Appearance::current()->article->text);
    redraw();
}

void ArticleViewer::PullView::PullShape::setDirection(Direction direction) {
    // The path is not rebuilt here; it turns at the next setDrag.
    m_direction = direction;
}

void ArticleViewer::PullView::PullShape::setDrag(double drag) {
    m_drag = drag;
    redraw();
}

void ArticleViewer::PullView::PullShape::cancelDragSpring() {
    // shared_from_this needs a shared owner, so this cannot be called from the constructor.
    corekit::anim::AnimatableViewAnimator spring(shared_from_this());
    spring.setAlpha(corekit::anim::cancelAnimationValue<double>());
}

void ArticleViewer::PullView::PullShape::redraw() {
    setOpacity(static_cast<float>(m_drag * 0.5));
    const double s = m_direction == Direction::next ? 1 : -1;
    const double t = std::max(m_drag - 1, 0.0);
    const ui::Rect b = bounds();
    const double mx = b.midX();
    const double my = b.midY();
    ui::Path path;
    path.moveTo(ui::Point{mx - m_drag * kArmWidth, my + s * kArmHeight * t});
    path.lineTo(ui::Point{mx, my + 2 * s * kArmHeight * t});
    path.lineTo(ui::Point{mx + m_drag * kArmWidth, my + s * kArmHeight * t});
    setPath(std::move(path));
    setLineWidth(2 * kLineWidth + kLineWidth * m_drag);
}

} // namespace tarvel
