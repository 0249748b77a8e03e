#include "corekit/controls/CoreSwitch.h"

#include <cmath>
#include <functional>

#include "corekit/base/CoreLayer.h"
#include "corekit/controls/CoreButton.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {

namespace {

constexpr double kStretch = 1.3;

} // namespace

std::shared_ptr<CoreSwitch> CoreSwitch::create(ui::Rect frame) {
    return std::make_shared<CoreSwitch>(frame);
}

CoreSwitch::CoreSwitch(ui::Rect frame)
    : CoreControl(frame), m_slot(std::make_shared<CoreLayer>()), m_knob(std::make_shared<CoreLayer>()) {
    const ui::Rect area = bounds();
    m_slot->setFrame(ui::Rect(1, 1, area.width() - 2, area.height() - 2));
    m_knob->setFrame(ui::Rect(2, 2, area.height() - 4, area.height() - 4));
    m_knob->setBackgroundColor(ui::Color::white());
    m_knob->setShadowOffset({0, 0.5});
    m_knob->setShadowColor(ui::Color::black());
    m_knob->setShadowOpacity(0.5);
    m_knob->setShadowRadius(1);
    m_slot->animationsEnabled = true; // flips and presses move and recolour over 0.25 s
    m_knob->animationsEnabled = true;
    m_slot->setCornerCurve(ui::Layer::CornerCurve::circular);
    m_knob->setCornerCurve(ui::Layer::CornerCurve::circular);
    layer()->addSublayer(m_slot);
    layer()->addSublayer(m_knob);
    updateLayers();
}

void CoreSwitch::setFrame(ui::Rect newFrame) {
    CoreControl::setFrame(newFrame);
    const ui::Rect area = bounds();
    m_slot->setFrame(ui::Rect(1, 1, area.width() - 2, area.height() - 2));
    const ui::Rect knob = m_knob->frame();
    m_knob->setFrame(ui::Rect(knob.minX(), 2, knob.width(), area.height() - 4));
    // A new size is laid out at once; only flips and presses move.
    withMotion(false, [this] {
        placeKnob();
        updateLayers();
    });
}

void CoreSwitch::withMotion(bool animated, const std::function<void()>& change) {
    m_slot->animationsEnabled = animated;
    m_knob->animationsEnabled = animated;
    change();
    m_slot->animationsEnabled = true;
    m_knob->animationsEnabled = true;
}

void CoreSwitch::setNeedsDisplay() {
    CoreControl::setNeedsDisplay();
    updateLayers();
}

void CoreSwitch::viewDidMoveToWindow() {
    CoreControl::viewDidMoveToWindow();
    // Shown as it is; only flips and presses move.
    withMotion(false, [this] { updateLayers(); });
}

void CoreSwitch::updateLayers() {
    if (!window())
        return;
    m_slot->setCornerRadius(m_slot->bounds().height() / 2);
    m_knob->setCornerRadius(m_knob->bounds().height() / 2);
    if (m_isOn) {
        if (onTintColor) {
            m_slot->transitionBackgroundColor(onTintColor);
            m_slot->transitionBorderColor(onTintBorderColor);
            m_slot->setBorderWidth(onTintBorderColor ? 1 : 0);
        } else if (!onTintBorderColor) {
            m_slot->transitionBackgroundColor(CoreButton::accentColor());
            m_slot->setBorderWidth(0);
        } else {
            m_slot->transitionBackgroundColor(std::nullopt);
            m_slot->transitionBorderColor(onTintBorderColor);
            m_slot->setBorderWidth(1);
        }
    } else {
        const ui::Color title = face()->title;
        m_slot->transitionBackgroundColor(tintColor.value_or(title.withAlpha(0.025)));
        m_slot->transitionBorderColor(tintBorderColor.value_or(title.withAlpha(0.1)));
        m_slot->setBorderWidth(1);
    }
    layer()->setOpacity(isEnabled() ? 1.0f : 0.5f);
}

void CoreSwitch::placeKnob() {
    const ui::Rect slot = m_slot->frame();
    const ui::Rect knob = m_knob->frame();
    const double side = knob.height();
    const double x = m_isOn ? slot.maxX() - 1 - side : slot.minX() + 1;
    m_knob->transitionFrame(ui::Rect(x, knob.minY(), side, side));
}

unsigned CoreSwitch::accessibilityStates() const {
    return (m_isOn ? ui::AccessibilityState::checked : 0) | (isEnabled() ? 0 : ui::AccessibilityState::disabled);
}

bool CoreSwitch::accessibilityPerformPress() {
    if (!isEnabled())
        return false;
    setOn(!m_isOn, true);
    sendActions(Event::valueChanged);
    return true;
}

void CoreSwitch::setOn(bool on, bool animated) {
    if (on != m_isOn) {
        m_isOn = on;
        if (m_userTracking)
            sendActions(Event::valueChanged);
    }
    withMotion(animated, [this] {
        updateLayers();
        placeKnob();
    });
}

void CoreSwitch::stretchKnob(bool stretched) {
    const ui::Rect slot = m_slot->frame();
    const ui::Rect knob = m_knob->frame();
    const double width = stretched ? std::round(knob.height() * kStretch) : knob.height();
    // When on, the right edge stays put; when off, the left.
    const double x = m_isOn ? slot.maxX() - 1 - width : slot.minX() + 1;
    m_knob->transitionFrame(ui::Rect(x, knob.minY(), width, knob.height()));
}

bool CoreSwitch::isInside(const ui::Event& event) const {
    return bounds().contains(convertPointFromView(event.locationInWindow, nullptr));
}

void CoreSwitch::mouseDown(const ui::Event& /*event*/) {
    if (!isEnabled())
        return;
    m_userTracking = true;
    m_inside = true;
    stretchKnob(true);
}

void CoreSwitch::mouseDragged(const ui::Event& event) {
    if (!m_userTracking)
        return;
    const bool inside = isInside(event);
    if (inside != m_inside)
        stretchKnob(inside);
    m_inside = inside;
}

void CoreSwitch::mouseUp(const ui::Event& event) {
    if (!m_userTracking)
        return;
    const auto self = shared_from_this();
    if (isInside(event)) {
        setOn(!m_isOn, true);
    } else if (m_inside) {
        stretchKnob(false);
    }
    m_userTracking = false;
    m_inside = false;
}

} // namespace tarvel::corekit
