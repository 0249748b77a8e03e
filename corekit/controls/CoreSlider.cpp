#include "corekit/controls/CoreSlider.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/String.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {

namespace {

constexpr double kKnobGrowth = 4;
constexpr double kBarHeight = 2;
constexpr double kPillPadding = 2 + 2;

fonts::FontRef valueLabelFont() {
    return fonts::cachedSystemFont(fonts::caption1Regular()->pointSize(), ui::FontWeight::bold, false);
}

void fillRounded(ui::GraphicsContext& context, ui::Rect rect, double radius) {
    ui::Path path;
    path.addRoundedRect(rect, radius, radius);
    context.fillPath(path);
}

} // namespace

std::shared_ptr<CoreSlider> CoreSlider::create(ui::Rect frame) {
    return std::make_shared<CoreSlider>(frame);
}

CoreSlider::CoreSlider(ui::Rect frame) : CoreControl(frame) {
}

void CoreSlider::setMinValue(double value) {
    m_minValue = value;
    m_value = std::clamp(m_value, m_minValue, std::max(m_minValue, m_maxValue));
    setNeedsDisplay();
}

void CoreSlider::setMaxValue(double value) {
    m_maxValue = value;
    m_value = std::clamp(m_value, std::min(m_minValue, m_maxValue), m_maxValue);
    setNeedsDisplay();
}

void CoreSlider::setDoubleValue(double value) {
    m_value = std::clamp(value, m_minValue, std::max(m_minValue, m_maxValue));
    setNeedsDisplay();
}

void CoreSlider::changed(ui::Responder* sender) {
    setDoubleValue(std::round(m_value)); // halves away from zero
    if (!isContinuous) {
        const auto event = ui::Window::currentEvent();
        if (!event || event->type != ui::EventType::leftMouseUp)
            return;
    }
    send(sender);
}

void CoreSlider::send(ui::Responder* sender) {
    const auto receiver = target.lock();
    if (!receiver || action.isEmpty())
        return;
    if (m_lastValue && *m_lastValue == m_value)
        return;
    m_lastValue = m_value;
    receiver->performAction(action, sender);
}

bool CoreSlider::accessibilitySetValue(double value) {
    if (!isEnabled() || !std::isfinite(value))
        return false;
    setDoubleValue(value);
    setDoubleValue(std::round(m_value));
    send(this);
    return true;
}

double CoreSlider::valueLabelWidth() const {
    if (!valueLabels)
        return 0;
    const ui::TextLayout layout("XXXX", *valueLabelFont());
    return std::ceil(layout.widestLineWidth()) + kPillPadding;
}

ui::Rect CoreSlider::trackRect() const {
    const ui::Rect area = bounds();
    return ui::Rect(area.minX(), area.minY(), std::max(0.0, area.width() - valueLabelWidth()), area.height());
}

ui::Rect CoreSlider::knobRect() const {
    // The knob grows by 4 when drawn, so its travel keeps that much from the track's ends.
    const ui::Rect track = trackRect();
    const double start = track.minX() + kKnobGrowth;
    const double travel = std::max(0.0, track.width() - knobSide - 2 * kKnobGrowth);
    const double span = m_maxValue - m_minValue;
    const double fraction = span > 0 ? (m_value - m_minValue) / span : 0;
    return ui::Rect(std::round(start + fraction * travel), std::floor(track.midY() - knobSide / 2), knobSide, knobSide);
}

ui::Rect CoreSlider::barRect() const {
    const ui::Rect track = trackRect();
    // From the knob's centre at the minimum to its centre at the maximum.
    const double half = std::floor(knobSide * 0.5);
    const double startCentre = track.minX() + kKnobGrowth + half;
    const double width = std::max(0.0, track.width() - 2 * (kKnobGrowth + half));
    return ui::Rect(startCentre, std::floor(track.minY() + (track.height() - kBarHeight) * 0.5), width, kBarHeight);
}

void CoreSlider::follow(const ui::Event& event) {
    const ui::Point at = convertPointFromView(event.locationInWindow, nullptr);
    const ui::Rect bar = barRect();
    const double fraction = bar.width() > 0 ? std::clamp((at.x - bar.minX()) / bar.width(), 0.0, 1.0) : 0;
    setDoubleValue(m_minValue + fraction * (m_maxValue - m_minValue));
    changed(this);
}

void CoreSlider::mouseDown(const ui::Event& event) {
    if (!isEnabled() || !window())
        return;
    const auto self = shared_from_this();
    m_tracking = true;
    setHighlighted(true);
    follow(event);
}

void CoreSlider::mouseDragged(const ui::Event& event) {
    if (m_tracking)
        follow(event);
}

void CoreSlider::mouseUp(const ui::Event& event) {
    if (!m_tracking)
        return;
    const auto self = shared_from_this();
    m_tracking = false;
    setHighlighted(false);
    follow(event);
}

void CoreSlider::setNeedsDisplayInRect(ui::Rect /*rect*/) {
    CoreControl::setNeedsDisplay();
}

void CoreSlider::draw(ui::GraphicsContext& context, ui::Rect /*dirtyRect*/) {
    const auto currentFace = face();
    const ui::Color text = currentFace->cell.text.normal;
    const ui::Color colour = isEnabled() ? text : text.withAlpha(text.rgba().alpha / 2);
    const ui::Rect bar = barRect();

    context.save();
    context.setFillColor(colour);
    fillRounded(context, bar, 1);
    const int steps = static_cast<int>(m_maxValue);
    if (drawsTickMarks && steps > 0) {
        const double step = (bar.width() - 2) / steps;
        for (int k = 0; k <= steps; ++k)
            fillRounded(context, ui::Rect(std::round(bar.minX() + k * step), bar.minY() - 3, 2, 8), 1);
    }

    // The knob: a white disc with a faint edge, grown by 4 on every side.
    const ui::Rect knob = knobRect();
    const ui::Rect drawn(knob.minX() - kKnobGrowth, knob.minY() - kKnobGrowth, knob.width() + 2 * kKnobGrowth,
                         knob.height() + 2 * kKnobGrowth);
    ui::Path disc;
    disc.addEllipse(drawn);
    context.setFillColor(ui::Color::black().withAlpha(0.15));
    context.fillPath(disc);
    ui::Path inner;
    inner.addEllipse(ui::Rect(drawn.minX() + 0.5, drawn.minY() + 0.5, drawn.width() - 1, drawn.height() - 1));
    context.setFillColor(isHighlighted() ? ui::Color::grey(0.92) : ui::Color::white());
    context.fillPath(inner);

    const int index = static_cast<int>(m_value);
    if (valueLabels && index >= 0 && index < static_cast<int>(valueLabels->size())) {
        const double width = valueLabelWidth();
        const ui::Rect area = bounds();
        const ui::Rect pill(area.maxX() - width, area.minY(), width, area.height());
        const ui::Color image = currentFace->cell.image.normal;
        context.setFillColor(isEnabled() ? image : image.withAlpha(image.rgba().alpha / 2));
        fillRounded(context, pill, pill.height() / 5);
        const auto font = valueLabelFont();
        const ui::Rect line = stackedTextRect({font}, std::nullopt, pill);
        String::draw((*valueLabels)[static_cast<std::size_t>(index)], line, *font, currentFace->background.color, 1,
                     std::nullopt, TextAlignment::center);
    }
    context.restore();
}

std::optional<ui::AccessibilityValue> CoreSlider::accessibilityValue() const {
    ui::AccessibilityValue value{m_minValue, m_maxValue, m_value, {}};
    const double step = std::round(m_value);
    if (valueLabels && step >= 0 && step < static_cast<double>(valueLabels->size()))
        value.text = (*valueLabels)[static_cast<std::size_t>(step)];
    return value;
}

} // namespace tarvel::corekit
