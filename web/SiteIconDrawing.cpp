/*
 * Draws small site pictures (a favicon, a touch icon or a star as placeholder) to suit the colours
 * of the surface beneath. drawFavicon swaps an icon with too few pixels for a two-tone tile, whose
 * colours extractPalette counts from the icon, and then chooses its blending through backdropOf.
 * IconCanvas is the off-screen surface for such tiles, and tiffRepresentation turns a picture into
 * bytes for storage. drawFavicon, drawTouchIcon and drawPlaceholder wrap their changes in save and
 * restore, so clip, alpha and blend mode do not leak to the caller.
 */
#include "web/SiteIconDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/PixelFilters.h"
#include "corekit/base/Shape.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Handle.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Path.h"

namespace tarvel::web {
namespace {

using ui::Color;
using ui::GraphicsContext;
using ui::Rect;

constexpr int kPaletteSampleSide = 250;

// Rounds down: 16.7 points at scale 2 give 33 pixels. Less than one pixel, 32768 or more, and NaN
// or infinity give 0, which IconCanvas takes as having no bitmap. The range test comes before the
// cast, as casting a double that does not fit an int is undefined.
int pixels(double points, double scale) {
    const double value = points * scale;
    return std::isfinite(value) && value >= 1 && value < 1 << 15 ? static_cast<int>(value) : 0;
}

// A negative radius is raised to 0. It does occur: for a base side of 8, drawFavicon's inner
// radius is 0.8 - 1 = -0.2.
ui::Path roundedRect(const Rect& rect, double radius) {
    ui::Path path;
    path.addRoundedRect(rect, std::max(0.0, radius), std::max(0.0, radius));
    return path;
}

Rect insetBy(const Rect& rect, double inset) {
    return Rect(rect.origin.x + inset, rect.origin.y + inset, rect.size.width - 2 * inset,
                rect.size.height - 2 * inset);
}

struct Unpremultiplied {
    std::uint8_t red, green, blue, alpha;
};

// Premultiplied channels were scaled by alpha, and this divides it out again with rounding: 64 at
// alpha 128 gives (64 * 255 + 64) / 128 = 128. The limit of 255 catches a channel larger than its
// alpha. Alpha 0 has no colour to recover and would divide by zero.
Unpremultiplied unpremultiply(std::uint32_t argb) {
    const std::uint8_t a = argb >> 24;
    if (a == 0)
        return {0, 0, 0, 0};
    const auto channel = [a](std::uint32_t value) {
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (value * 255 + a / 2) / a));
    };
    return {channel((argb >> 16) & 0xff), channel((argb >> 8) & 0xff), channel(argb & 0xff), a};
}

// 4 bits a channel: near shades of one colour count together.
int bucketOf(const Unpremultiplied& p) {
    // Red 0xF3, green 0x1A and blue 0x08 give 0xF10, that is 3856. The result lies between 0 and
    // 4095, which is why the tables have 4096 entries.
    return (p.red >> 4) << 8 | (p.green >> 4) << 4 | (p.blue >> 4);
}

// The mean of the pixels counted in the bucket, not its middle, so a flat colour comes back
// unchanged. The bucket must not be empty, as its count is the divisor.
Color colorOfBucket(int bucket, const std::array<std::array<std::uint64_t, 3>, 4096>& sums,
                    const std::array<std::uint32_t, 4096>& counts) {
    const double n = counts[bucket];
    return Color::sRGB(sums[bucket][0] / n / 255, sums[bucket][1] / n / 255, sums[bucket][2] / n / 255);
}

// The sum of the three channel differences: 0 for equal colours, 3 between black and white. Alpha
// is left out.
double distance(const Color& a, const Color& b) {
    const auto x = a.rgba(), y = b.rgba();
    return std::abs(x.red - y.red) + std::abs(x.green - y.green) + std::abs(x.blue - y.blue);
}

} // namespace

IconFaceColors IconFaceColors::of(const corekit::CoreFace& face) {
    return {face.background.color, face.background.material, face.cell.image.normal};
}

bool IconFaceColors::isDark() const {
    return corekit::brightness(background) < 0.5;
}

IconBackdrop backdropOf(const IconFaceColors& colors) {
    const bool translucent = colors.material && (*colors.material == corekit::CoreFace::Material::selection ||
                                                 *colors.material == corekit::CoreFace::Material::sidebar);
    if (colors.isDark())
        return translucent ? IconBackdrop::darkTranslucent : IconBackdrop::darkOpaque;
    return translucent ? IconBackdrop::lightTranslucent : IconBackdrop::lightOpaque;
}

// Callers draw in points, as the context is scaled once here. With an unusable size the context
// still exists, so drawing code needs no test of its own; image() then returns the empty image.
IconCanvas::IconCanvas(ui::Size size, double scale) : m_size(size), m_scale(scale > 0 ? scale : 1) {
    const int width = pixels(size.width, m_scale), height = pixels(size.height, m_scale);
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    m_hasBitmap = width > 0 && height > 0 && cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS;
    cairo_t* cairo = cairo_create(m_surface);
    m_context = std::make_unique<GraphicsContext>(cairo); // takes its own reference
    cairo_destroy(cairo);
    if (m_hasBitmap)
        m_context->scale(m_scale, m_scale);
}

IconCanvas::~IconCanvas() {
    m_context.reset();
    cairo_surface_destroy(m_surface);
}

ui::ImageRef IconCanvas::image() const {
    if (!m_hasBitmap)
        return ui::Image::empty();
    // Cairo may hold back drawing, so the surface is flushed before its pixels are read directly.
    cairo_surface_flush(m_surface);
    return ui::Image::fromBitmap(ui::bitmapOfSurface(m_surface), m_scale);
}

std::optional<IconPalette> extractPalette(const ui::Image& image) {
    if (image.isEmpty())
        return std::nullopt;
    const ui::Bitmap bitmap = image.bitmap();
    // Nearest-neighbour onto the sample, so small icons weigh each pixel as large ones do.
    const double factor = static_cast<double>(kPaletteSampleSide) / std::max(bitmap.width, bitmap.height);
    const int width = std::max(1, static_cast<int>(std::lround(bitmap.width * factor)));
    const int height = std::max(1, static_cast<int>(std::lround(bitmap.height * factor)));
    // Together these tables take about 130 KB, so they are kept per thread and not on the stack.
    // They hold the last call's counts and must be cleared first.
    static thread_local std::array<std::uint32_t, 4096> counts, edgeCounts;
    static thread_local std::array<std::array<std::uint64_t, 3>, 4096> sums;
    counts.fill(0);
    edgeCounts.fill(0);
    for (auto& sum : sums)
        sum.fill(0);
    for (int y = 0; y < height; ++y) {
        const int sy = std::min(bitmap.height - 1, static_cast<int>(y / factor));
        for (int x = 0; x < width; ++x) {
            const int sx = std::min(bitmap.width - 1, static_cast<int>(x / factor));
            const auto p = unpremultiply(bitmap.pixels[static_cast<std::size_t>(sy) * bitmap.width + sx]);
            // Pixels less than half opaque do not count, so a transparent surround does not pass
            // for a colour. If no pixel is left, there is no palette.
            if (p.alpha < 128)
                continue;
            const int bucket = bucketOf(p);
            ++counts[bucket];
            sums[bucket][0] += p.red;
            sums[bucket][1] += p.green;
            sums[bucket][2] += p.blue;
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                ++edgeCounts[bucket];
        }
    }
    int mostFrequent = -1, mostOnEdge = -1;
    for (int bucket = 0; bucket < 4096; ++bucket) {
        if (counts[bucket] && (mostFrequent < 0 || counts[bucket] > counts[mostFrequent]))
            mostFrequent = bucket;
        if (edgeCounts[bucket] && (mostOnEdge < 0 || edgeCounts[bucket] > edgeCounts[mostOnEdge]))
            mostOnEdge = bucket;
    }
    if (mostFrequent < 0)
        return std::nullopt;
    // The colour most common along the border is taken as the background, even if another covers
    // more of the whole. When the border is transparent, the most frequent colour stands in.
    const int backgroundBucket = mostOnEdge >= 0 ? mostOnEdge : mostFrequent;
    const Color background = colorOfBucket(backgroundBucket, sums, counts);
    // The primary colour must stand out from the background; a one-colour icon gives the background twice.
    Color primary = background;
    std::uint32_t best = 0;
    for (int bucket = 0; bucket < 4096; ++bucket) {
        // `best` starts at 0, so this also skips empty buckets before colorOfBucket divides by
        // their count.
        if (counts[bucket] <= best || bucket == backgroundBucket)
            continue;
        const Color candidate = colorOfBucket(bucket, sums, counts);
        // A shade 0.05 away in each channel has distance 0.15 and is passed over. It leaves `best`
        // alone, so a rarer colour that does stand out can still be chosen.
        if (distance(candidate, background) < 0.3)
            continue;
        best = counts[bucket];
        primary = candidate;
    }
    return IconPalette{background, primary};
}

namespace siteicons {

double cornerRadius(double baseSide) {
    return 0.1 * baseSide;
}

void drawTwoToneTile(GraphicsContext& context, const Rect& rect, const Color& light, const Color& dark) {
    corekit::drawBlockGlyph(context, rect, dark, light);
}

// Null when the icon has no pixel opaque enough to count or the size gives no bitmap; drawFavicon
// then keeps the original icon.
ui::ImageRef twoToneTile(const ui::Image& icon, ui::Size size, double scale) {
    const auto palette = extractPalette(icon);
    if (!palette)
        return nullptr;
    // Equally bright: the primary colour counts as the brighter.
    const bool primaryBrighter = corekit::brightness(palette->primary) >= corekit::brightness(palette->background);
    const Color& brighter = primaryBrighter ? palette->primary : palette->background;
    const Color& darker = primaryBrighter ? palette->background : palette->primary;
    IconCanvas canvas(size, scale);
    drawTwoToneTile(canvas.context(), canvas.bounds(), brighter, darker);
    auto tile = canvas.image();
    return tile->isEmpty() ? nullptr : tile;
}

void drawFavicon(GraphicsContext& context, const Rect& box, const IconFaceColors& colors, const ui::ImageRef& icon,
                 const FaviconInputs& inputs) {
    if (!icon || icon->isEmpty())
        return;
    const double radius = cornerRadius(inputs.baseSide);
    context.save();
    context.clipToPath(roundedRect(box, radius));
    const bool dark = colors.isDark();
    // On dark surfaces a coloured icon is drawn 2 points further in, leaving a frame of the cell
    // colour around it. The grey and light cases fill the whole box.
    const double inset = dark && !inputs.grayscale ? 2 : 0;
    const Rect drawRect = insetBy(box, inset);

    ui::ImageRef image = icon;
    // The icon needs one pixel per device pixel, but no more than two per point. A width of 16
    // points needs 32 pixels at scale 2 and also at scale 3; on a dark surface the inset leaves 12
    // points, so 24 are enough.
    if (image->pixelWidth() < std::min(inputs.scale, 2.0) * drawRect.size.width) {
        if (auto tile = twoToneTile(*image, drawRect.size, inputs.scale))
            image = std::move(tile);
    }

    if (inputs.grayscale) {
        context.drawImage(*corekit::monochromeIcon(image, colors.cellImage, true), box);
        context.restore();
        return;
    }
    switch (backdropOf(colors)) {
    case IconBackdrop::lightTranslucent:
        context.setAlpha(0.75);
        context.drawImage(*corekit::filterImagePixels::luminanceToAlpha(Color::black(), image), box);
        break;
    case IconBackdrop::lightOpaque: {
        const auto limit = colors.background.rgba();
        context.setAlpha(0.75);
        context.drawImage(
            *corekit::filterImagePixels::clampMax(colors.background, image, limit.red, limit.green, limit.blue), box);
        break;
    }
    case IconBackdrop::darkTranslucent:
    case IconBackdrop::darkOpaque:
        context.setAlpha(colors.cellImage.alpha());
        context.beginTransparencyLayer();
        // The cell colour fills the box first and the icon is darkened onto it. Darken keeps the
        // smaller value of each channel, so white parts of the icon show the cell colour and dark
        // parts remain visible.
        context.setFillColor(colors.cellImage.withAlpha(1));
        context.fillRect(box);
        context.clipToPath(roundedRect(drawRect, radius - inset / 2));
        context.setBlendMode(GraphicsContext::BlendMode::darken);
        context.setAlpha(0.75);
        context.drawImage(*image, drawRect);
        context.endTransparencyLayer();
        break;
    }
    context.restore();
}

void drawTouchIcon(GraphicsContext& context, const Rect& box, const IconFaceColors& colors, const ui::Image& mono,
                   double baseSide, double scale) {
    // Above scale 1, `f` is 1 / scale, so a small picture is drawn with one pixel to a point. At
    // scale 2 a 48-pixel picture has w = 24, if kTileSide does not cap it; in a box of 100 points
    // 100 * 0.5 = 50 exceeds 24, and it is drawn 24 / 0.5 = 48 points wide. In a box of 40 points
    // 20 does not exceed 24, and it fills the box.
    const double f = std::min(scale, 1.0) / scale;
    const double w = std::min(mono.pixelWidth() / scale, kTileSide);
    const double h = std::min(mono.pixelHeight() / scale, kTileSide);
    context.save();
    context.clipToPath(roundedRect(box, cornerRadius(baseSide)));
    if (box.size.width * f > w) {
        context.setFillColor(colors.cellImage.withAlpha(0.05));
        context.fillRect(box);
        const double width = w / f, height = h / f;
        // Rounding the margins down keeps the picture at a whole-point offset from the box's
        // origin, so centring does not blur it by half a point.
        context.drawImage(mono, Rect(box.origin.x + std::floor((box.size.width - width) / 2),
                                     box.origin.y + std::floor((box.size.height - height) / 2), width, height));
    } else {
        context.drawImage(mono, box);
    }
    context.restore();
}

void drawPlaceholder(GraphicsContext& context, const Rect& box, const IconFaceColors& colors) {
    context.save();
    context.setFillColor(colors.cellImage.withAlpha(0.05));
    context.fillRect(box);
    context.setFillColor(colors.cellImage);
    context.setStrokeColor(colors.cellImage);
    context.fillPath(corekit::Shape::starPath(box, box.size.width));
    context.restore();
}

} // namespace siteicons

// GdkPixbuf expects separate RGBA bytes that are not premultiplied, while the bitmap holds
// premultiplied ARGB words, so each pixel is converted on the way.
Result<std::string> tiffRepresentation(const ui::Image& image) {
    if (image.isEmpty())
        return fail(Error{
            .code = 1, .message = platform::localizedString("The icon could not be stored."), .detail = "no pixels"});
    const ui::Bitmap bitmap = image.bitmap();
    platform::Handle<GdkPixbuf, g_object_unref> pixbuf(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, true, 8, bitmap.width, bitmap.height));
    if (!pixbuf)
        return fail(Error{
            .code = 1, .message = platform::localizedString("The icon could not be stored."), .detail = "no pixbuf"});
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf.get());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const auto p = unpremultiply(bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + x]);
            // Rows may be padded, so the step from one to the next is the stride and not width *
            // 4.
            guchar* out = rows + static_cast<std::ptrdiff_t>(y) * stride + x * 4;
            out[0] = p.red;
            out[1] = p.green;
            out[2] = p.blue;
            out[3] = p.alpha;
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "tiff", &error, nullptr)) {
        // The message is copied before g_clear_error frees it.
        std::string detail = error ? error->message : "tiff saver failed";
        g_clear_error(&error);
        return fail(Error{.code = 1,
                          .message = platform::localizedString("The icon could not be stored."),
                          .detail = std::move(detail)});
    }
    // TIFF data contains zero bytes, so the string is built with its explicit size.
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

} // namespace tarvel::web
