/*
 * Poses a three-faced cube from one number, the rotation. Setting it goes through the root layer's
 * alpha to the view, which the root holds weakly, and the view's update() then turns the root and
 * its faces; until didCreate() has made that link, a new rotation is only stored. The root's
 * constructor gives the faces their frames and anchors once, so update() works with transforms,
 * visibility and the front's corners alone. Colour and contents scale are passed to the three
 * faces together.
 */
#include "corekit/controls/CoreCubeView.h"

#include <cmath>
#include <numbers>

namespace tarvel::corekit {

std::shared_ptr<CoreCubeViewBase::RootLayer>
CoreCubeViewBase::RootLayer::create(double size, double spacing, std::shared_ptr<CoreCubeSideLayer> front,
                                    std::shared_ptr<CoreCubeSideLayer> top, std::shared_ptr<CoreCubeSideLayer> side) {
    auto root = std::make_shared<RootLayer>(size, spacing, std::move(front), std::move(top), std::move(side));
    root->addFaces();
    return root;
}

CoreCubeViewBase::RootLayer::RootLayer(double size, double spacing, std::shared_ptr<CoreCubeSideLayer> front,
                                       std::shared_ptr<CoreCubeSideLayer> top, std::shared_ptr<CoreCubeSideLayer> side)
    : m_size(size), m_spacing(spacing), m_front(std::move(front)), m_top(std::move(top)), m_side(std::move(side)) {
    const double s = size;
    setMasksToBounds(false);
    // The faces are placed around the root's origin: for size 44 the front spans −22 to 22 both
    // ways.
    m_front->setFrame(ui::Rect(-s / 2, -s / 2, s, s));
    m_front->setZPosition(s / 2);
    // The side turns about its left edge (x = s/2), the top about its upper edge (y = −s/2).
    m_side->setFrame(ui::Rect(0, -s / 2, s, s));
    m_side->setZPosition(s / 2);
    // The anchor moves after the frame is set: the frame leaves the position at its centre, x = 22
    // for size 44, and the left edge then lands there.
    m_side->setAnchorPoint({0, m_side->anchorPoint().y});
    m_top->setFrame(ui::Rect(-s / 2, -s, s, s));
    m_top->setZPosition(s / 2);
    m_top->setAnchorPoint({m_top->anchorPoint().x, 0});
    for (const auto& face : {m_front, m_side, m_top})
        face->setMasksToBounds(true);
}

void CoreCubeViewBase::RootLayer::addFaces() {
    // Back to front as the renderer paints them: all share one z position, so this order stands.
    addSublayer(m_side);
    addSublayer(m_top);
    addSublayer(m_front);
    setAlpha(0); // no view yet: nothing is laid out
}

void CoreCubeViewBase::RootLayer::setAlpha(double rotation) {
    m_rotation = rotation;
    if (auto owner = view())
        owner->applyRotation(rotation);
}

void CoreCubeViewBase::RootLayer::setBackgroundColor(std::optional<ui::Color> color) {
    m_front->setColor(color);
    m_top->setColor(color);
    m_side->setColor(color);
}

CoreCubeViewBase::CoreCubeViewBase(ui::Rect frame, std::shared_ptr<RootLayer> root)
    : CoreKitView(frame), m_root(std::move(root)) {
    setOpaque(false);
    const ui::Rect area = bounds();
    // The root needs a position but no size, as the faces lie around its origin.
    m_root->setFrame(ui::Rect(area.midX(), area.midY(), 0, 0));
    layer()->addSublayer(m_root);
    setBackgroundColor(ui::Color::black());
    layer()->setMasksToBounds(false);
    applyContentsScale();
}

void CoreCubeViewBase::didCreate() {
    // This cannot move into the constructor: shared_from_this() needs a shared pointer that
    // already owns the view.
    m_root->setView(std::static_pointer_cast<CoreCubeViewBase>(shared_from_this()));
}

double CoreCubeViewBase::rotation() const {
    return m_root->alpha();
}

void CoreCubeViewBase::setRotation(double rotation) {
    m_root->setAlpha(rotation);
}

void CoreCubeViewBase::applyRotation(double rotation) {
    update(rotation);
    // Set last, so an update() that asks isReady() during the first layout still gets false.
    m_isReady = true;
}

void CoreCubeViewBase::update(double r) {
    RootLayer& root = *m_root;
    const double s = root.size(), d = root.spacing();
    root.front()->setRotation(r);
    root.top()->setRotation(r);
    root.side()->setRotation(r);

    ui::Transform3D perspective;
    perspective.m34 = -1 / ((s + d) * 6);
    // With size 44 and gap 1 the front lies 22.5 before the root's origin. Moving the origin back
    // by as much puts an unturned front at z = 0, where the perspective does not scale it.
    ui::Transform3D t = perspective.translated(0, 0, -s / 2 - d / 2);
    // An odd gap would put the front's edges between pixels.
    if (std::fmod(d, 2) == 1)
        t = t.translated(-0.5, 0, 0);
    t = t.rotated(-r * std::numbers::pi / 7, 1, 0, 0).rotated(-r * std::numbers::pi / 4, 0, 1, 0);
    root.setTransform(t);

    // For size 44 the radius falls from 4.4 at rotation 0 through 2.2 at 0.05 to 0 at 0.1, where
    // the side appears; the top follows at 0.2.
    root.front()->setCornerRadius(r < 0.1 ? (0.1 - r) / 0.1 * s * 0.1 : 0);
    root.top()->setHidden(r < 0.2);
    root.side()->setHidden(r < 0.1);

    root.front()->setTransform(ui::Transform3D::identity().translated(0, 0, d / 2));
    // Half the gap outwards, then a quarter turn about the anchored edge, so the side runs back
    // from the front; the top does the same upwards.
    root.side()->setTransform(
        ui::Transform3D::identity().translated(d / 2, 0, 0).rotated(std::numbers::pi / 2, 0, 1, 0));
    root.top()->setTransform(
        ui::Transform3D::identity().translated(0, -d / 2, 0).rotated(-std::numbers::pi / 2, 1, 0, 0));
}

std::optional<ui::Color> CoreCubeViewBase::backgroundColor() const {
    return m_root->backgroundColor();
}

void CoreCubeViewBase::setBackgroundColor(std::optional<ui::Color> color) {
    m_root->setBackgroundColor(std::move(color));
}

void CoreCubeViewBase::setFrame(ui::Rect frame) {
    // Read before the base class takes the new frame, or the comparison below could not see a
    // change.
    const ui::Size old = this->frame().size;
    CoreKitView::setFrame(frame);
    if (frame.size == old)
        return;
    const ui::Rect area = bounds();
    m_root->setPosition({area.midX(), area.midY()});
}

void CoreCubeViewBase::viewDidChangeBackingProperties() {
    CoreKitView::viewDidChangeBackingProperties();
    applyContentsScale();
}

void CoreCubeViewBase::applyContentsScale() {
    const double scale = screenScale();
    for (const auto& face : {m_root->front(), m_root->top(), m_root->side()})
        face->setContentsScale(scale);
}

} // namespace tarvel::corekit
