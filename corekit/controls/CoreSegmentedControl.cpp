#include "corekit/controls/CoreSegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/ImageDrawing.h"
#include "corekit/base/Shape.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"

namespace tarvel::corekit {

namespace {

const ui::Action kEnded{"ended:"};
constexpr double kCornerRadius = 4;
constexpr double kFaintAlpha = 0.2;

ui::Rect segmentRect(std::size_t index) {
    return ui::Rect(static_cast<double>(index) * (CoreSegmentedControl::segmentWidth + CoreSegmentedControl::spacing),
                    0, CoreSegmentedControl::segmentWidth, CoreSegmentedControl::segmentHeight);
}

double widthFor(std::size_t count) {
    if (count == 0)
        return 0;
    return CoreSegmentedControl::segmentWidth * static_cast<double>(count) +
           CoreSegmentedControl::spacing * static_cast<double>(count - 1);
}

} // namespace

std::shared_ptr<CoreSegmentedControl> CoreSegmentedControl::create(std::vector<Item> items, bool allowsEmptySelection,
                                                                   std::optional<Value> value) {
    auto control = std::make_shared<CoreSegmentedControl>(std::move(items), allowsEmptySelection, value);
    // Its own commit runs on touch-up-inside; the weak target is the control itself.
    control->addTarget(control, kEnded, Event::touchUpInside);
    return control;
}

CoreSegmentedControl::CoreSegmentedControl(std::vector<Item> items, bool allowsEmptySelection,
                                           std::optional<Value> value)
    : CoreControl(ui::Rect(0, 0, widthFor(items.size()), segmentHeight)), m_items(std::move(items)),
      m_allowsEmptySelection(allowsEmptySelection) {
    setValue(value);
    setOpaque(false);
}

std::optional<CoreSegmentedControl::Value> CoreSegmentedControl::value() const {
    return m_selected;
}

void CoreSegmentedControl::setValue(std::optional<Value> value) {
    std::optional<Value> found;
    if (value && std::any_of(m_items.begin(), m_items.end(), [&](const Item& item) { return item.value == *value; }))
        found = value;
    if (found == m_selected)
        return;
    m_selected = found;
    setNeedsDisplay();
}

void CoreSegmentedControl::setHighlightedValue(std::optional<Value> value) {
    if (value == m_highlightedValue)
        return;
    m_highlightedValue = value;
    setNeedsDisplay();
}

bool CoreSegmentedControl::beginTracking(const CoreTouchMouse& touch, const ui::Event& /*event*/) {
    setHighlightedValue(std::nullopt);
    // A press in a gap finds nothing, and no earlier press's candidate survives it.
    m_candidate.reset();
    m_candidateRect = ui::Rect();
    const ui::Point at = touch.locationInView(this);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (segmentRect(i).contains(at)) {
            m_candidate = m_items[i].value;
            m_candidateRect = segmentRect(i);
            setHighlightedValue(m_candidate);
            break;
        }
    }
    return isEnabled();
}

bool CoreSegmentedControl::continueTracking(const CoreTouchMouse& touch, const ui::Event& /*event*/) {
    setHighlightedValue(m_candidate && m_candidateRect.contains(touch.locationInView(this)) ? m_candidate
                                                                                            : std::nullopt);
    return isEnabled();
}

void CoreSegmentedControl::cancelTracking(const ui::Event& /*event*/) {
    setHighlightedValue(std::nullopt);
}

bool CoreSegmentedControl::performAction(ui::Action action, ui::Responder* sender) {
    if (action != kEnded)
        return CoreControl::performAction(action, sender);
    commitHighlight();
    return true;
}

void CoreSegmentedControl::commitHighlight() {
    if (!m_highlightedValue)
        return;
    const Value pressed = *m_highlightedValue;
    if (m_selected != pressed) {
        setValue(pressed);
        sendActions(Event::valueChanged);
    } else if (m_allowsEmptySelection) {
        setValue(std::nullopt);
        sendActions(Event::valueChanged);
    }
    setHighlightedValue(std::nullopt);
}

void CoreSegmentedControl::draw(ui::GraphicsContext& context, ui::Rect /*dirtyRect*/) {
    context.save();
    ui::Path outline;
    outline.addRoundedRect(bounds(), kCornerRadius, kCornerRadius);
    context.clipToPath(outline);
    // The cut-out of the selected image must take only this control's paint, whatever lies behind it.
    context.beginTransparencyLayer();
    for (std::size_t i = 0; i < m_items.size(); ++i)
        drawItem(context, m_items[i], segmentRect(i));
    context.endTransparencyLayer();
    context.restore();
}

void CoreSegmentedControl::drawItem(ui::GraphicsContext& context, const Item& item, ui::Rect rect) {
    const bool chosen = m_selected == item.value;
    const CoreFace::Button colours = buttonFace.value_or(face()->cell.button.normal);
    ui::Color colour = colours.normal;
    if (!isEnabled())
        colour = colours.disabled;
    else if (m_highlightedValue == item.value && isHighlighted())
        colour = colours.highlighted;
    context.setFillColor(colour);
    if (!chosen)
        context.setAlpha(kFaintAlpha);
    context.fillRect(rect);
    context.setAlpha(1.0);
    if (!item.image)
        return;
    if (chosen)
        drawImage(*item.image, rect, ImageAlignment::center, ImageAlignment::center, std::nullopt, std::nullopt,
                  ui::GraphicsContext::BlendMode::destinationOut);
    else
        drawImage(*item.image, rect, ImageAlignment::center, ImageAlignment::center, colour);
}

} // namespace tarvel::corekit
