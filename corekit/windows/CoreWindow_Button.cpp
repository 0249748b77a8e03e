#include "corekit/windows/CoreWindow_Button.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"

namespace tarvel::corekit {

std::shared_ptr<CoreWindow::Button> CoreWindow::Button::create(Kind kind, ui::Rect frame) {
    return std::make_shared<Button>(kind, frame);
}

CoreWindow::Button::Button(Kind kind, ui::Rect frame) : CoreKitView(frame), m_kind(kind) {
}

void CoreWindow::Button::draw(ui::GraphicsContext& context, ui::Rect /*dirtyRect*/) {
    const ui::Rect b = bounds();
    const ui::Color symbol = face()->title;
    ui::Path circle;
    circle.addEllipse(b);
    context.setFillColor(symbol.withAlpha(m_pressed ? 0.3 : 0.15));
    context.fillPath(circle);
    // The symbol in the middle third: ×, – or □.
    const double inset = b.size.width / 3, minX = b.minX() + inset, maxX = b.maxX() - inset;
    const double minY = b.minY() + inset, maxY = b.maxY() - inset;
    ui::Path mark;
    switch (m_kind) {
    case Kind::close:
        mark.moveTo({minX, minY});
        mark.lineTo({maxX, maxY});
        mark.moveTo({maxX, minY});
        mark.lineTo({minX, maxY});
        break;
    case Kind::miniaturize:
        mark.moveTo({minX, b.midY()});
        mark.lineTo({maxX, b.midY()});
        break;
    case Kind::zoom:
        mark.addRect(ui::Rect(minX, minY, maxX - minX, maxY - minY));
        break;
    }
    context.setStrokeColor(symbol.withAlpha(0.8));
    context.setLineWidth(1.2);
    context.strokePath(mark);
}

void CoreWindow::Button::mouseDown(const ui::Event& /*event*/) {
    if (!m_enabled)
        return;
    m_pressed = true;
    setNeedsDisplay();
}

void CoreWindow::Button::mouseUp(const ui::Event& event) {
    if (!m_pressed)
        return;
    m_pressed = false;
    setNeedsDisplay();
    if (!m_enabled || !bounds().contains(convertPointFromView(event.locationInWindow, nullptr)))
        return;
    auto window = std::dynamic_pointer_cast<CoreWindow>(this->window());
    if (!window)
        return;
    switch (m_kind) {
    case Kind::close:
        window->performClose();
        break;
    case Kind::miniaturize:
        window->performMiniaturize();
        break;
    case Kind::zoom:
        window->performZoom();
        break;
    }
}

} // namespace tarvel::corekit
