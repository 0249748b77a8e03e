/*
 * Runs the base layout first, then overwrites the image's frame with a centred one of the set
 * image size.
 */
#include "corekit/forms/FormView_ImageCell.h"

#include <cmath>

namespace tarvel::forms {

FormView::ImageCell::ImageCell(Size size, std::string key, double height)
    : Cell(size, std::move(key)), m_height(height) {
}

void FormView::ImageCell::layoutRow() {
    Cell::layoutContent();
    const auto& view = imageView();
    if (!view)
        return;
    const double scale = screenScale();
    const ui::Rect b = bounds();
    const ui::Size size = imageSize();
    // Flooring in device pixels: 25 spare points start the image at 12.5 on scale 2, at 12 on
    // scale 1.
    view->setFrame(ui::Rect(std::floor((b.width() - size.width) * 0.5 * scale) / scale,
                            std::floor((b.height() - size.height) * 0.5 * scale) / scale, size.width, size.height));
}

} // namespace tarvel::forms
