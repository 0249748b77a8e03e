#include "corekit/base/ImageDrawing.h"

#include <cmath>

namespace tarvel::corekit {

const ui::Rect& defaultViewFrame() {
    static const ui::Rect frame(0, 0, 320, 480);
    return frame;
}

ui::Rect aspectFitRect(ui::Size content, const ui::Rect& rect) {
    if (!(content.width > 0) || !(content.height > 0) || !(rect.size.height > 0))
        return rect;
    const double r = content.width / content.height;
    const double q = rect.size.width / rect.size.height;
    ui::Rect fitted = rect;
    if (q < r) {
        fitted.size.height = std::ceil(rect.size.width / r);
        fitted.origin.y = rect.origin.y + std::floor((rect.size.height - fitted.size.height) / 2);
    } else if (r < q) {
        fitted.size.width = std::ceil(r * rect.size.height);
        fitted.origin.x = rect.origin.x + std::floor((rect.size.width - fitted.size.width) / 2);
    }
    return fitted;
}

namespace {

double aligned(double start, double length, double extent, ImageAlignment alignment) {
    switch (alignment) {
    case ImageAlignment::leading:
        return start;
    case ImageAlignment::center:
        return start + std::floor((length - extent) / 2);
    case ImageAlignment::trailing:
        return start + length - extent;
    }
    return start;
}

} // namespace

void drawTintedImage(ui::GraphicsContext& context, const ui::Image& image, const ui::Rect& rect,
                     const ui::Color& color) {
    context.beginTransparencyLayer();
    context.drawImage(image, rect);
    context.setBlendMode(ui::GraphicsContext::BlendMode::sourceIn);
    context.setFillColor(color);
    context.fillRect(rect);
    context.endTransparencyLayer();
}

// Cairo draws an image's top row at the top of its rectangle in a flipped space, so no flip is needed here.
void drawImage(const ui::Image& image, const ui::Rect& rect, ImageAlignment vertical, ImageAlignment horizontal,
               std::optional<ui::Color> tint, std::optional<double> cornerRadius,
               std::optional<ui::GraphicsContext::BlendMode> blendMode, bool fill) {
    auto* context = ui::GraphicsContext::current();
    if (!context || image.isEmpty())
        return;
    const ui::Rect r = rect.standardized();
    ui::Rect target = r;
    if (!fill) {
        target.size = image.size();
        target.origin.x = aligned(r.origin.x, r.size.width, target.size.width, horizontal);
        target.origin.y = aligned(r.origin.y, r.size.height, target.size.height, vertical);
    }
    context->save();
    if (cornerRadius) {
        ui::Path clip;
        clip.addRoundedRect(target, *cornerRadius, *cornerRadius);
        context->clipToPath(clip);
    }
    if (blendMode) {
        context->setBlendMode(*blendMode);
        context->drawImage(image, target);
    } else if (tint) {
        drawTintedImage(*context, image, target, *tint);
    } else {
        context->drawImage(image, target);
    }
    context->restore();
}

ui::Rect stackedTextRect(const std::vector<fonts::FontRef>& fonts, const std::optional<std::vector<int>>& lineCounts,
                         const ui::Rect& rect) {
    if (fonts.empty() || (lineCounts && lineCounts->size() != fonts.size()))
        return rect;
    const ui::Font* first = nullptr;
    const ui::Font* last = nullptr;
    double total = 0;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const int count = lineCounts ? (*lineCounts)[i] : 1;
        for (int line = 0; line < count; ++line) {
            if (!first)
                first = fonts[i].get();
            last = fonts[i].get();
            total += last->lineHeight();
        }
    }
    if (!last)
        return rect;
    // The last line is not rounded up.
    const double h = last->ascender() + last->descender();
    total -= std::ceil(h) - h;
    const double y = rect.origin.y + (rect.size.height - total) / 2 +
                     (last->descender() - (first->ascender() - first->capHeight())) / 2;
    return ui::Rect(rect.origin.x, y, rect.size.width, std::ceil(total));
}

void drawStarBadge(const ui::Rect& rect, const ui::Color& background, const ui::Color& foreground) {
    auto* context = ui::GraphicsContext::current();
    if (!context)
        return;
    const double p = fonts::preferredFont("body")->pointSize();
    const double radius = 0.2 * std::ceil((p + 6) / 2);
    ui::Path badge;
    badge.addRoundedRect(rect, radius, radius);
    context->setFillColor(background);
    context->fillPath(badge);
    context->setFillColor(foreground);
    context->setStrokeColor(foreground);
    Shape::star(1.5 * rect.size.height).draw(rect, ImageAlignment::center, true);
}

void drawBlockGlyph(const ui::Rect& rect, const ui::Color& outer, const ui::Color& inner) {
    if (auto* context = ui::GraphicsContext::current())
        drawBlockGlyph(*context, rect, outer, inner);
}

void drawBlockGlyph(ui::GraphicsContext& context, const ui::Rect& rect, const ui::Color& outer,
                    const ui::Color& inner) {
    context.setFillColor(outer);
    context.fillRect(rect);
    const double t = std::round(0.4 * rect.size.height);
    const double u = std::round(rect.size.width / 5);
    context.setFillColor(inner);
    context.fillRect(
        ui::Rect(rect.origin.x + u, rect.origin.y + t + u, rect.size.width - 2 * u, rect.size.height - t - 2 * u));
}

} // namespace tarvel::corekit
