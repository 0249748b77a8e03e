#include "corekit/base/CoreImageView.h"

#include "corekit/base/ImageDrawing.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit {

std::shared_ptr<CoreImageView> CoreImageView::create(ui::Rect frame) {
    return std::make_shared<CoreImageView>(frame);
}

CoreImageView::CoreImageView(ui::Rect frame) : CoreKitView(frame) {
    setBackgroundColor(ui::Color::clear());
    layer()->setContentsGravity(ui::ContentsGravity::resize);
    layer()->setNeedsDisplayOnBoundsChange(true);
}

void CoreImageView::setImage(ui::ImageRef image) {
    m_image = std::move(image);
    setNeedsDisplay();
}

std::optional<ui::Color> CoreImageView::tintColor() const {
    if (!m_tint)
        return m_color;
    const auto f = face();
    switch (*m_tint) {
    case Tint::navigationBar:
        return f->navigationBar.image;
    case Tint::toolbar:
        return f->toolbar.image;
    case Tint::cell:
        return f->cell.image.normal;
    }
    return m_color;
}

void CoreImageView::draw(ui::GraphicsContext& /*context*/, ui::Rect /*dirtyRect*/) {
    ui::ImageRef shown = m_dynamicImage ? m_dynamicImage() : nullptr;
    if (!shown)
        shown = m_image;
    if (!shown)
        return;
    drawImage(*shown, bounds(), m_verticalAlignment, m_horizontalAlignment, tintColor());
}

void CoreImageView::faceDidChange() {
    CoreKitView::faceDidChange();
    setNeedsDisplay();
}

} // namespace tarvel::corekit
