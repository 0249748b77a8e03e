#include "corekit/launcherbadge/LauncherBadge_CustomView.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/ImageDrawing.h"
#include "corekit/base/String.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Path.h"
#include "platform/ui/TextLayout.h"

namespace tarvel::corekit {

namespace {

const ui::Color& textColor() {
    static const ui::Color color = ui::Color::sRGB(90.0 / 255, 85.0 / 255, 79.0 / 255);
    return color;
}

// The bold rounded system font at 16 % of the height (the rounded design falls back to the plain one by itself).
std::shared_ptr<const ui::Font> badgeFont(double height) {
    return ui::Font::system(std::round(0.16 * height), ui::FontWeight::bold, ui::Font::Design::rounded);
}

ui::Rect capsuleRect(ui::Size size, const std::string& text, const ui::Font& font) {
    const double m = std::round(0.03 * size.width);
    const double lineHeight = std::floor(std::ceil(font.ascender() + font.descender()) * 1.2);
    const double textWidth = ui::TextLayout(text, font).widestLineWidth();
    const double width = std::max(lineHeight, std::round(0.7 * font.pointSize()) + std::ceil(textWidth));
    return ui::Rect(size.width - width - m, m, width, lineHeight);
}

} // namespace

std::shared_ptr<LauncherBadge::CustomView> LauncherBadge::CustomView::create(ui::Rect frame) {
    return std::make_shared<CustomView>(frame);
}

LauncherBadge::CustomView::CustomView(ui::Rect frame) : ui::View(frame) {
}

ui::Rect LauncherBadge::CustomView::badgeRect(ui::Size size, std::int64_t count) {
    return capsuleRect(size, platform::localizedDecimal(count), *badgeFont(size.height));
}

void LauncherBadge::CustomView::draw(ui::GraphicsContext& /*context*/, ui::Rect /*dirtyRect*/) {
    const ui::Size size = bounds().size;
    if (auto icon = ui::Image::named("AppIcon"))
        drawImage(*icon, bounds(), ImageAlignment::center, ImageAlignment::center, std::nullopt, std::nullopt,
                  std::nullopt, true);
    auto* context = ui::GraphicsContext::current();
    if (m_count < 1 || !context)
        return;
    const std::string text = platform::localizedDecimal(m_count);
    const auto font = badgeFont(size.height);
    const ui::Rect badge = capsuleRect(size, text, *font).insetBy(-2, -2);

    context->save();
    context->setShadow(
        ui::GraphicsContext::Shadow{ui::Size(0, 0), std::round(0.03 * size.width), ui::Color::grey(0, 0.5)});
    context->beginTransparencyLayer(); // badge and digits cast one shadow
    ui::Path capsule;
    capsule.addRoundedRect(badge, badge.size.height / 2, badge.size.height / 2);
    context->fillPathWithLinearGradient(capsule, {{ui::Color::grey(250.0 / 255), 0}, {ui::Color::grey(240.0 / 255), 1}},
                                        90);
    String::draw(text, stackedTextRect({font}, std::nullopt, badge), *font, textColor(), std::nullopt, std::nullopt,
                 TextAlignment::center, String::Truncation::end);
    context->endTransparencyLayer();
    context->restore();
}

} // namespace tarvel::corekit
