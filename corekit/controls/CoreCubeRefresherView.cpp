#include "corekit/controls/CoreCubeRefresherView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/base/ImageDrawing.h"
#include "platform/ui/Path.h"

namespace tarvel::corekit {
namespace {

constexpr unsigned kAllEdges = 15;
constexpr double kArrowSide = 44;
constexpr double kArrowInset = 12;

ui::Path arrowPath(ui::Rect bounds) {
    const ui::Rect r(bounds.minX() + kArrowInset, bounds.minY() + kArrowInset, bounds.width() - 2 * kArrowInset,
                     bounds.height() - 2 * kArrowInset);
    ui::Path path;
    path.moveTo({r.minX(), r.midY()});
    path.lineTo({r.maxX(), r.midY()});
    path.moveTo({r.midX() + 2, r.minY() + 2});
    path.lineTo({r.maxX(), r.midY()});
    path.lineTo({r.midX() + 2, r.maxY() - 2});
    return path;
}

} // namespace

CoreCubeRefresherIconSideLayer::CoreCubeRefresherIconSideLayer()
    : m_overlay(std::make_shared<CoreLayer>()), m_imageOverlay(std::make_shared<ImageLayer>()) {
    m_overlay->setEdgeAntialiasingMask(kAllEdges);
    m_imageOverlay->setEdgeAntialiasingMask(kAllEdges);
}

void CoreCubeRefresherIconSideLayer::adoptSublayers() {
    if (m_overlay->superlayer())
        return;
    addSublayer(m_overlay);
    addSublayer(m_imageOverlay);
}

void CoreCubeRefresherIconSideLayer::setRotation(double rotation) {
    adoptSublayers();
    CoreCubeSideLayer::setRotation(rotation);
    const double a = std::min(0.2 * rotation, 0.1);
    m_overlay->setAlpha(a);
    m_imageOverlay->setAlpha(1 - a);
}

void CoreCubeRefresherIconSideLayer::setColor(std::optional<ui::Color> color) {
    adoptSublayers();
    m_color = color;
    m_overlay->setBackgroundColor(color);
    m_imageOverlay->color = std::move(color);
    m_imageOverlay->setNeedsDisplay();
}

void CoreCubeRefresherIconSideLayer::setFrame(ui::Rect frame) {
    CoreCubeSideLayer::setFrame(frame);
    adoptSublayers();
    m_overlay->setFrame(bounds());
    m_imageOverlay->setFrame(bounds());
}

void CoreCubeRefresherIconSideLayer::setContentsScale(double scale) {
    CoreCubeSideLayer::setContentsScale(scale);
    m_imageOverlay->setContentsScale(scale);
}

void CoreCubeRefresherIconSideLayer::ImageLayer::drawInContext(ui::GraphicsContext& context) {
    if (image && color)
        drawTintedImage(context, *image, aspectFitRect(image->size(), bounds()), *color);
}

void CoreCubeRefresherIconSideLayer::ImageLayer::setContentsScale(double scale) {
    CoreLayer::setContentsScale(scale);
    setNeedsDisplay();
}

CoreCubeRefresherArrowSideLayer::CoreCubeRefresherArrowSideLayer()
    : m_overlay(std::make_shared<CoreLayer>()), m_arrowLayer(std::make_shared<ArrowLayer>()) {
}

void CoreCubeRefresherArrowSideLayer::adoptSublayers() {
    if (m_overlay->superlayer())
        return;
    addSublayer(m_overlay);
    addSublayer(m_arrowLayer);
}

void CoreCubeRefresherArrowSideLayer::setReadyToTrigger(bool ready) {
    if (ready == m_readyToTrigger)
        return;
    m_readyToTrigger = ready;
    if (ready)
        anim::springAlpha(m_arrowLayer, 1.0, 100, 14);
    else
        anim::springAlpha(m_arrowLayer, 0.5, 400, 40);
}

void CoreCubeRefresherArrowSideLayer::setRotation(double rotation) {
    adoptSublayers();
    CoreCubeSideLayer::setRotation(rotation);
    if (m_readyToTrigger)
        return;
    m_overlay->setAlpha(std::min(0.2 * rotation, 0.1));
    m_arrowLayer->setOpacity(static_cast<float>(std::min(rotation, 0.5)));
}

void CoreCubeRefresherArrowSideLayer::setColor(std::optional<ui::Color> color) {
    adoptSublayers();
    m_color = color;
    m_overlay->setBackgroundColor(std::move(color));
    m_arrowLayer->setStrokeColor(face(*m_arrowLayer)->navigationBar.image);
    setBackgroundColor(std::nullopt);
}

void CoreCubeRefresherArrowSideLayer::setFrame(ui::Rect frame) {
    CoreCubeSideLayer::setFrame(frame);
    adoptSublayers();
    const ui::Rect area = bounds();
    m_overlay->setFrame(area);
    ui::Rect arrow = m_arrowLayer->frame();
    arrow.origin = {std::floor(area.midX() - arrow.width() / 2), std::floor(area.midY() - arrow.height() / 2)};
    m_arrowLayer->setFrame(arrow);
}

void CoreCubeRefresherArrowSideLayer::setContentsScale(double scale) {
    CoreCubeSideLayer::setContentsScale(scale);
    m_overlay->setContentsScale(scale);
    m_arrowLayer->setContentsScale(scale);
}

CoreCubeRefresherArrowSideLayer::ArrowLayer::ArrowLayer() {
    setFrame(ui::Rect(0, 0, kArrowSide, kArrowSide));
    setLineWidth(4);
    setLineCap(LineCap::round);
    setLineJoin(LineJoin::round);
    setFillColor(std::nullopt);
    setEdgeAntialiasingMask(kAllEdges);
    setPath(arrowPath(bounds()));
}

void CoreCubeRefresherArrowSideLayer::ArrowLayer::setAlpha(double alpha) {
    setOpacity(static_cast<float>(alpha));
    if (alpha > 0.5) {
        setTransform(ui::Transform3D::makeRotation((1 - 2 * alpha) * std::numbers::pi, 0, 0, 1));
        return;
    }
    setTransform(ui::Transform3D::identity());
    if (const auto face = superlayer())
        if (const auto root = face->superlayer())
            root->setSublayerTransform(ui::Transform3D::identity());
}

std::shared_ptr<CoreCubeRefresherView> CoreCubeRefresherView::create(ui::Rect frame, double size, double spacing) {
    auto view = std::make_shared<CoreCubeRefresherView>(frame, size, spacing);
    view->didCreate();
    view->root()->setAlpha(0); // the flat cube, laid out
    return view;
}

CoreCubeRefresherView::CoreCubeRefresherView(ui::Rect frame, double size, double spacing)
    : CoreCubeView(frame, size, spacing) {
}

void CoreCubeRefresherView::updateEnabledStates() {
    const auto asked = delegate.lock();
    if (!asked) {
        m_rotationEnabled = true;
        m_triggerEnabled = false;
        return;
    }
    m_rotationEnabled = asked->cubeRefresherViewShouldRotate(*this);
    m_triggerEnabled = m_rotationEnabled && asked->cubeRefresherViewShouldTrigger(*this);
}

void CoreCubeRefresherView::setRotation(double p) {
    const auto list = associatedScrollView();
    if (m_prevRotation == 0 && p > 0)
        updateEnabledStates();
    else if (list && list->isTracking() && !m_rotationEnabled && p > 0)
        updateEnabledStates();

    if (m_rotationEnabled) {
        // Falling back below the trigger clears readiness only from the second update: the first one after the
        // gesture ends still lets the cube's next layout trigger.
        if (p >= 1)
            top().setReadyToTrigger(true);
        else if (!m_locked && m_prevRotation < 1)
            top().setReadyToTrigger(false);
        if (!m_locked) {
            const double a = std::clamp(p, 0.0, 1.0);
            if (isReady())
                anim::springAlpha(root(), a, 1000);
            else
                root()->setAlpha(a);
        }
    } else {
        root()->setAlpha(0);
    }
    m_prevRotation = p;
}

ui::Transform3D CoreCubeRefresherView::rootTransform(double tiltX) const {
    const double s = root()->size(), d = root()->spacing();
    ui::Transform3D perspective;
    perspective.m34 = -1 / ((s + d) * 6);
    ui::Transform3D t = perspective.translated(0, ty, -s / 2 - d / 2);
    // An odd gap would put the front's edges between pixels.
    if (std::remainder(d, 2) == 1)
        t = t.translated(-0.5, 0, 0);
    return t.rotated(-tiltX * std::numbers::pi / 2, 1, 0, 0);
}

void CoreCubeRefresherView::update(double r) {
    if (m_locked) {
        collapse(r);
        return;
    }
    if (!m_rotationEnabled && r != 0)
        return;
    if (trigger())
        return;
    auto& cube = *root();
    const double s = cube.size(), d = cube.spacing();
    front().setRotation(r);
    top().setRotation(r);
    side().setRotation(r);
    cube.setTransform(rootTransform(r).rotated(-r * std::numbers::pi / 2, 0, 1, 0));
    side().setAlpha(std::min(0.3 * r, 0.15));
    top().setCornerRadius(r > 0.9 ? (r - 0.9) / 0.1 * s * 0.1 : 0);
    top().setHidden(r == 0);
    front().setHidden(r > 0.81);
    side().setHidden(r > 0.94);
    front().setTransform(ui::Transform3D::identity().translated(0, 0, d / 2));
    side().setTransform(ui::Transform3D::identity().translated(d / 2, 0, 0).rotated(std::numbers::pi / 2, 0, 1, 0));
    top().setTransform(ui::Transform3D::identity().translated(0, -d / 2, 0).rotated(-std::numbers::pi / 2, 1, 0, 0));
}

bool CoreCubeRefresherView::trigger() {
    const auto list = associatedScrollView();
    if (!top().readyToTrigger() || !list || list->isTracking())
        return false;
    m_locked = true;
    root()->setTransform(rootTransform(1));
    const auto& arrow = top().arrowLayer();
    anim::AnimatableViewAnimator(arrow).setAlpha(anim::cancelAnimationValue<double>());
    arrow->setAlpha(1.25);
    front().setHidden(false);
    side().setHidden(true);
    anim::springAlpha(root(), 0, 100);
    return true;
}

void CoreCubeRefresherView::collapse(double r) {
    root()->setTransform(rootTransform(r));
    front().setRotation(r);
    top().setRotation(r);
    top().overlay()->setAlpha(std::min(0.2 * r, 0.1));
    top().arrowLayer()->setOpacity(static_cast<float>(std::min(r, 0.5)));
    if (r != 0)
        return;
    m_locked = false;
    top().setReadyToTrigger(false);
    update(0);
    m_rotationEnabled = false;
}

} // namespace tarvel::corekit
