#include "corekit/controls/TarvelIconView.h"

#include "corekit/base/Shape.h"
#include "platform/ui/GraphicsContext.h"

namespace tarvel::corekit {

void TarvelStarCubeSideLayer::setColor(std::optional<ui::Color> color) {
    m_color = std::move(color);
    setNeedsDisplay();
}

void TarvelStarCubeSideLayer::setContentsScale(double scale) {
    CoreCubeSideLayer::setContentsScale(scale);
    setNeedsDisplay();
}

void TarvelStarCubeSideLayer::drawInContext(ui::GraphicsContext& context) {
    if (!m_color)
        return;
    const ui::Rect area = bounds();
    context.setFillColor(*m_color);
    context.fillRect(area);
    context.save();
    context.setBlendMode(ui::GraphicsContext::BlendMode::clear);
    // Points on a circle of a quarter of the width; the stroke widens the hole a little.
    const ui::Path star = Shape::starPath(area, area.width(), 0.5);
    context.fillPath(star);
    context.strokePath(star);
    context.restore();
}

} // namespace tarvel::corekit
