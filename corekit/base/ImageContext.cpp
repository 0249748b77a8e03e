#include "corekit/base/ImageContext.h"

#include <cmath>
#include <memory>
#include <vector>

#include <cairo.h>

#include "platform/support/Check.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/MainThread.h"

namespace tarvel::corekit {
namespace {

struct ImageContext {
    cairo_surface_t* surface = nullptr;
    cairo_t* cairo = nullptr;
    std::unique_ptr<ui::GraphicsContext> context;
    bool hasBitmap = false;

    ImageContext() = default;
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;
    ~ImageContext() {
        context.reset();
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
    }
};

std::vector<std::unique_ptr<ImageContext>>& open() {
    static auto* contexts = new std::vector<std::unique_ptr<ImageContext>>(); // main; never destroyed
    return *contexts;
}

int pixels(double points, double scale) {
    const double value = points * scale;
    return std::isfinite(value) && value >= 1 && value < 1 << 20 ? static_cast<int>(value) : 0;
}

} // namespace

void beginImageContext(ui::Size size, double scale) {
    TARVEL_UI_ASSERT_MAIN();
    const int width = pixels(size.width, scale), height = pixels(size.height, scale);
    auto entry = std::make_unique<ImageContext>();
    entry->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    entry->hasBitmap = width > 0 && height > 0 && cairo_surface_status(entry->surface) == CAIRO_STATUS_SUCCESS;
    entry->cairo = cairo_create(entry->surface);
    entry->context = std::make_unique<ui::GraphicsContext>(entry->cairo);
    // Cairo's pixels already run downwards from the top left: points need only the scale.
    if (entry->hasBitmap)
        entry->context->scale(scale, scale);
    ui::GraphicsContext::push(*entry->context);
    open().push_back(std::move(entry));
}

ui::ImageRef imageFromCurrentImageContext() {
    auto* current = ui::GraphicsContext::current();
    if (!current)
        return ui::Image::empty();
    for (const auto& entry : open()) {
        if (entry->context.get() != current)
            continue;
        if (!entry->hasBitmap)
            return ui::Image::empty();
        const double scale = current->convertToDeviceSpace(ui::Rect(0, 0, 100, 100)).size.height / 100;
        return ui::Image::fromBitmap(ui::bitmapOfSurface(entry->surface), scale > 0 ? scale : 1);
    }
    return ui::Image::empty();
}

void restoreGraphicsState() {
    TARVEL_UI_ASSERT_MAIN();
    auto& contexts = open();
    TARVEL_CHECK(!contexts.empty() && ui::GraphicsContext::current() == contexts.back()->context.get());
    ui::GraphicsContext::pop();
    contexts.pop_back();
}

ui::ImageRef makeImage(ui::Size size, double scale, const std::function<void(ui::GraphicsContext&)>& draw) {
    beginImageContext(size, scale);
    draw(*ui::GraphicsContext::current());
    auto image = imageFromCurrentImageContext();
    restoreGraphicsState();
    return image;
}

} // namespace tarvel::corekit
