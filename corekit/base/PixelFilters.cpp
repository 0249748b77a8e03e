#include "corekit/base/PixelFilters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include <cairo.h>

#include "corekit/base/ColorUtilities.h"

namespace tarvel::corekit::filterImagePixels {
namespace {

std::uint8_t byteOf(double fraction) {
    return static_cast<std::uint8_t>(std::clamp(fraction * 255, 0.0, 255.0));
}

// The frame every filter shares. Colour buffers hold red, green, blue, alpha; grey buffers grey, alpha. The step
// gets un-premultiplied fractions (three components, or one) and the alpha, and changes them in place.
template <int Components, typename Step>
ui::ImageRef run(const ui::Color& color, const ui::ImageRef& image, Step step, Coverage* coverage) {
    if (!image || image->isEmpty())
        return image;
    cairo_surface_t* source = image->surface();
    cairo_surface_flush(source);
    const int width = image->pixelWidth(), height = image->pixelHeight();
    cairo_surface_t* output = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(output) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(output);
        return image;
    }
    constexpr int kBytes = Components + 1;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kBytes);
    const double ca = color.alpha() > 0 ? color.alpha() : 1;

    // First pass: the image's premultiplied bytes as drawn into the buffer, then the step.
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    const unsigned char* in = cairo_image_surface_get_data(source);
    const int inStride = cairo_image_surface_get_stride(source);
    std::uint8_t* cursor = buffer.data();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(in + static_cast<std::ptrdiff_t>(y) * inStride);
        for (int x = 0; x < width; ++x, cursor += kBytes) {
            const std::uint32_t p = row[x];
            const unsigned r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
            double c[3];
            if constexpr (Components == 3) {
                c[0] = r / 255.0, c[1] = g / 255.0, c[2] = b / 255.0;
            } else {
                c[0] = ((299 * r + 587 * g + 114 * b + 500) / 1000) / 255.0;
            }
            double a = (p >> 24) / 255.0;
            if (a > 0)
                for (int i = 0; i < Components; ++i)
                    c[i] /= a;
            step(c, a);
            for (int i = 0; i < Components; ++i)
                cursor[i] = byteOf(c[i]);
            cursor[Components] = byteOf(a);
            lowest = std::min(lowest, a);
            highest = std::max(highest, a);
            if (coverage) {
                coverage->sum += a;
                coverage->count += 1;
            }
        }
    }

    // Second pass: the alpha range stretched, the colour's alpha, premultiplied again, into the new image.
    const int lo = byteOf(lowest), hi = byteOf(highest);
    const double k = hi != lo ? 255.0 / (hi - lo) : 1;
    unsigned char* out = cairo_image_surface_get_data(output);
    const int outStride = cairo_image_surface_get_stride(output);
    cursor = buffer.data();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * outStride);
        for (int x = 0; x < width; ++x, cursor += kBytes) {
            const int stored = cursor[Components];
            const double alpha = std::clamp(ca * (k > 1 ? k * (stored - lo) : stored), 0.0, 255.0);
            const auto premultiplied = [alpha](std::uint8_t c) { return static_cast<std::uint32_t>(c * alpha / 255); };
            const std::uint32_t r = premultiplied(cursor[0]);
            const std::uint32_t g = Components == 3 ? premultiplied(cursor[1]) : r;
            const std::uint32_t b = Components == 3 ? premultiplied(cursor[2]) : r;
            row[x] = static_cast<std::uint32_t>(alpha) << 24 | r << 16 | g << 8 | b;
        }
    }
    cairo_surface_mark_dirty(output);
    return ui::Image::adopt(output, image->size());
}

template <typename Pick>
ui::ImageRef clamped(const ui::Color& color, const ui::ImageRef& image, std::array<double, 3> limits, Pick pick) {
    return run<3>(
        color, image,
        [=](double* c, double&) {
            for (int i = 0; i < 3; ++i)
                c[i] = pick(c[i], limits[static_cast<std::size_t>(i)]);
        },
        nullptr);
}

ui::ImageRef greyAsAlpha(const ui::Color& color, const ui::ImageRef& image, bool useColourGrey, double grey,
                         Coverage& coverage, bool inverted) {
    return run<1>(
        color, image,
        [=](double* c, double& a) {
            if (useColourGrey)
                c[0] = grey;
            a *= inverted ? 1 - c[0] : c[0];
        },
        &coverage);
}

} // namespace

ui::ImageRef luminanceToAlpha(const ui::Color& color, const ui::ImageRef& image) {
    return run<3>(
        color, image, [](double* c, double& a) { a *= 1 - (c[0] + c[1] + c[2]) / 3; }, nullptr);
}

ui::ImageRef lighten(const ui::Color& color, const ui::ImageRef& image) {
    return run<3>(
        color, image,
        [](double* c, double&) {
            for (int i = 0; i < 3; ++i)
                c[i] = c[i] * 0.7 + 0.3;
        },
        nullptr);
}

ui::ImageRef clampMax(const ui::Color& color, const ui::ImageRef& image, double red, double green, double blue) {
    return clamped(color, image, {red, green, blue}, [](double c, double limit) { return std::min(c, limit); });
}

ui::ImageRef clampMin(const ui::Color& color, const ui::ImageRef& image, double red, double green, double blue) {
    return clamped(color, image, {red, green, blue}, [](double c, double limit) { return std::max(c, limit); });
}

ui::ImageRef grayInverted(const ui::Color& color, const ui::ImageRef& image, bool useColourGrey, double grey,
                          Coverage& coverage) {
    return greyAsAlpha(color, image, useColourGrey, grey, coverage, true);
}

ui::ImageRef gray(const ui::Color& color, const ui::ImageRef& image, bool useColourGrey, double grey,
                  Coverage& coverage) {
    return greyAsAlpha(color, image, useColourGrey, grey, coverage, false);
}

} // namespace tarvel::corekit::filterImagePixels

namespace tarvel::corekit {

ui::ImageRef monochromeIcon(const ui::ImageRef& icon, const ui::Color& color, bool tryBoth) {
    namespace filters = filterImagePixels;
    const auto rgba = color.rgba();
    const double m = (rgba.red + rgba.green + rgba.blue) / 3;
    const bool useColourGrey = rgba.alpha > 0;
    const bool dark = brightness(color) < 0.5;
    const auto filter = [&](bool inverted, filters::Coverage& coverage) {
        return inverted ? filters::grayInverted(color, icon, useColourGrey, m, coverage)
                        : filters::gray(color, icon, useColourGrey, m, coverage);
    };
    filters::Coverage first;
    auto firstImage = filter(dark, first);
    if (!tryBoth)
        return firstImage;
    const double c1 = first.count ? first.sum / static_cast<double>(first.count) : 0;
    if (c1 > 0.15)
        return firstImage;
    filters::Coverage second;
    auto secondImage = filter(!dark, second);
    const double c2 = second.count ? second.sum / static_cast<double>(second.count) : 0;
    if (dark)
        return c2 < c1 ? firstImage : secondImage;
    return c1 < c2 ? secondImage : firstImage;
}

} // namespace tarvel::corekit
