#include "corekit/controls/CoreSyncButton.h"

#include <cmath>
#include <numbers>

#include "corekit/animation/SpinnerPose.h"
#include "corekit/base/Shape.h"
#include "platform/dispatch/Clock.h"

namespace tarvel::corekit {

namespace {

constexpr double kLineWidth = 2;
constexpr double kUprightTolerance = 0.15; // radians

} // namespace

std::shared_ptr<CoreSyncButton> CoreSyncButton::create() {
    return std::make_shared<CoreSyncButton>();
}

CoreSyncButton::~CoreSyncButton() {
    if (m_link)
        m_link->setTickHandler(nullptr);
}

ui::Path CoreSyncButton::stillPath() const {
    return Shape::syncArrowPath(shapeLayer()->bounds(), drawingHeight(), kLineWidth);
}

void CoreSyncButton::updateShapeColor() {
    const ui::Color color = face()->buttonColor(*this);
    if (shapeLayer()->fillColor() != color)
        shapeLayer()->setFillColor(color);
}

void CoreSyncButton::updateShape(bool /*animated*/) {
    const bool spinning = isSelected() && !isEnabled();
    if (spinning && !m_link)
        startSpinning();
    else if (!spinning && !m_link)
        shapeLayer()->setPath(stillPath());
    else if (spinning)
        m_cancel = false; // a sync began again during the last turn: it goes on turning
    else if (!m_cancel) {
        m_cancel = true;
        m_cancelTurn = std::floor(turnsSinceStart());
    }
}

double CoreSyncButton::turnsSinceStart() const {
    return static_cast<double>(m_pose - m_startPose) / anim::SpinnerPose::kPerTurn;
}

void CoreSyncButton::startSpinning() {
    m_startPose = m_pose = anim::SpinnerPose::at(platform::Clock::current().now());
    m_link = anim::DisplayLink::create();
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    m_link->setTickHandler([weak](anim::DisplayLink& link) {
        const auto button = std::static_pointer_cast<CoreSyncButton>(weak.lock());
        if (!button) {
            link.setTickHandler(nullptr);
            return;
        }
        button->tick(link);
    });
}

void CoreSyncButton::tick(anim::DisplayLink& /*link*/) {
    const auto self = shared_from_this(); // stopping may start a new spinner and drop this link
    const std::int64_t pose = anim::SpinnerPose::at(platform::Clock::current().now());
    if (pose == m_pose)
        return; // a frame between two poses: nothing moves
    m_pose = pose;
    const double turns = turnsSinceStart();
    const double angle = 2 * std::numbers::pi * (turns - std::floor(turns));
    // Upright passed since the sync ended: a frame need not land near it, as slow frames would turn on for
    // another whole turn each time they miss.
    if (m_cancel && (angle < kUprightTolerance || std::floor(turns) > m_cancelTurn)) {
        stopSpinning();
        return;
    }
    const auto parent = superview();
    if (!parent || parent->isHidden())
        return;
    // From the layer's current size each turn: a sync that starts before the bar's layout gave the button its
    // size would otherwise turn the shape of a smaller square about the wrong centre.
    const ui::Rect area = shapeLayer()->bounds();
    const ui::Path still = stillPath();
    shapeLayer()->setPath(rotatedPath(still, angle, {area.midX(), area.midY()}));
}

// Exactly upright: the last turned pose would leave the icon tilted by up to the tolerance.
void CoreSyncButton::stopSpinning() {
    if (m_link) {
        m_link->setTickHandler(nullptr);
        m_link.reset();
        m_cancel = false;
    }
    shapeLayer()->setPath(stillPath());
    setNeedsDisplay();
}

} // namespace tarvel::corekit
