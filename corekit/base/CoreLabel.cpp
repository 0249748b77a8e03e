#include "corekit/base/CoreLabel.h"

#include <cmath>

#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "platform/text/TextScanner.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextLayout.h"

namespace tarvel::corekit {

std::shared_ptr<CoreLabel> CoreLabel::create(ui::Rect frame) {
    return std::make_shared<CoreLabel>(frame);
}

CoreLabel::CoreLabel(ui::Rect frame) : CoreKitView(frame) {
    setBackgroundColor(ui::Color::clear());
    layer()->setContentsGravity(ui::ContentsGravity::resize);
    layer()->setNeedsDisplayOnBoundsChange(true);
}

template <typename T> void CoreLabel::update(T& field, T value) {
    if (field == value)
        return;
    field = std::move(value);
    setNeedsDisplay();
}

void CoreLabel::setInset(Inset inset) {
    update(m_inset, inset);
}

void CoreLabel::setText(std::optional<std::string> text) {
    update(m_text, std::move(text));
}

void CoreLabel::setTextColor(std::optional<ui::Color> color) {
    update(m_textColor, std::move(color));
}

void CoreLabel::setFont(std::shared_ptr<const ui::Font> font) {
    update(m_font, std::move(font));
}

void CoreLabel::setTextTransform(TextTransform transform) {
    update(m_textTransform, transform);
}

void CoreLabel::setTruncation(String::Truncation truncation) {
    update(m_truncation, truncation);
}

void CoreLabel::setMultiLine(bool multiLine) {
    update(m_multiLine, multiLine);
}

void CoreLabel::setTextAlignment(TextAlignment alignment) {
    update(m_textAlignment, alignment);
}

std::shared_ptr<const ui::Font> CoreLabel::effectiveFont() const {
    return m_font ? m_font : fonts::preferredFont("body");
}

double CoreLabel::textWidth() const {
    if (!m_text || platform::TextScanner::trimmingWhitespace(*m_text).empty())
        return 0;
    const ui::TextLayout layout(transformed(*m_text, m_textTransform), *effectiveFont());
    return std::ceil(layout.widestLineWidth());
}

void CoreLabel::draw(ui::GraphicsContext& /*context*/, ui::Rect /*dirtyRect*/) {
    const auto font = effectiveFont();
    const ui::Color color = m_textColor ? *m_textColor : face()->title;
    if (!m_text) {
        m_currentTextWidth = 0;
        m_cutText = false;
        return;
    }
    const std::string shown = transformed(*m_text, m_textTransform);
    ui::Rect area = bounds();
    area.origin.x += m_inset.left;
    area.size.width -= m_inset.left + m_inset.right;
    const ui::Rect used = m_multiLine ? String::draw(shown, area, *font, color, std::nullopt, std::nullopt,
                                                     m_textAlignment, String::Truncation::end)
                                      : String::draw(shown, stackedTextRect({font}, std::nullopt, area), *font, color,
                                                     std::nullopt, std::nullopt, m_textAlignment, m_truncation);
    m_currentTextWidth = used.size.width;
    const double lineHeight = font->lineHeight();
    const double room = m_multiLine ? (lineHeight > 0 ? std::round(area.height() / lineHeight) : 0) : 1;
    m_cutText = static_cast<double>(ui::TextLayout(shown, *font).lineCount(area.width())) > room;
}

void CoreLabel::faceDidChange() {
    CoreKitView::faceDidChange();
    setNeedsDisplay();
}

std::shared_ptr<CoreLabel::Unhittable> CoreLabel::Unhittable::create(ui::Rect frame) {
    return std::make_shared<Unhittable>(frame);
}

std::shared_ptr<ui::View> CoreLabel::Unhittable::hitTest(ui::Point point) {
    auto hit = CoreLabel::hitTest(point);
    return hit.get() == this ? nullptr : hit;
}

} // namespace tarvel::corekit
