/*
 * Draws a service's row with a small centred icon, and dims title and icon while showDeprecated is
 * set.
 */
#include "preferences/accounts/ServiceCell.h"

#include <algorithm>

#include "corekit/base/ImageDrawing.h"

namespace tarvel::accounts {

ui::Size ServiceCell::imageSize() const {
    return {44, 44};
}

void ServiceCell::drawImage(const ui::Image& image, std::optional<ui::Color>, ui::Rect rect) {
    // The service marks fill their square; drawn at 30 points in the 44-point column they keep clear of the title.
    const double side = std::min({30.0, rect.width(), rect.height()});
    // In a 44 by 44 rect the side is 30, so the square runs from 7 to 37 both ways.
    const ui::Rect box =
        corekit::aspectFitRect(image.size(), ui::Rect(rect.midX() - side / 2, rect.midY() - side / 2, side, side));
    corekit::drawImage(image, box, corekit::ImageAlignment::center, corekit::ImageAlignment::center, imageColor(),
                       std::nullopt, std::nullopt, true);
}

ui::Color ServiceCell::titleColor() const {
    return showDeprecated ? CoreTableViewCell::textColor() : CoreTableViewCell::titleColor();
}

ui::Color ServiceCell::imageColor() const {
    const auto color = CoreTableViewCell::imageColor();
    // Scales the alpha the colour already has: 0.5 becomes 0.165.
    return showDeprecated ? color.withAlpha(color.alpha() * 0.33) : color;
}

void ServiceCell::prepareRowForReuse() {
    CoreTableViewCell::prepareRowForReuse();
    // The flag belongs to the service shown before; left set, it would dim the next one.
    showDeprecated = false;
}

} // namespace tarvel::accounts
