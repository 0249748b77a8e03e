#include "web/BoundedImageDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/foundation/Localization.h"
#include "platform/support/Handle.h"
#include "platform/ui/Bitmap.h"

namespace tarvel::web {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

Error decodeError(std::string detail) {
    return Error{
        .code = 1, .message = platform::localizedString("The image could not be read."), .detail = std::move(detail)};
}

struct SizeCheck {
    const BoundedImageDecoder* limits;
    bool refused = false;
};

void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* check = static_cast<SizeCheck*>(data);
    if (width <= 0 || height <= 0 || width > check->limits->refuseAbove || height > check->limits->refuseAbove) {
        check->refused = true;
        gdk_pixbuf_loader_set_size(loader, 1, 1); // what is still decoded before the next chunk stays small
        return;
    }
    const auto& limits = *check->limits;
    int decodedWidth = width;
    int decodedHeight = height;
    if (const int side = std::max(width, height); side > limits.downscaleAbove) {
        const double factor = static_cast<double>(limits.downscaleAbove) / side;
        decodedWidth = std::max(1, static_cast<int>(std::lround(width * factor)));
        decodedHeight = std::max(1, static_cast<int>(std::lround(height * factor)));
    }
    if (limits.fillWidth > 0 && limits.fillHeight > 0 &&
        (decodedWidth > limits.fillWidth || decodedHeight > limits.fillHeight)) {
        // One side on the box's, the other cut down to whole pixels: the size the picture is then shown at.
        const double w = decodedWidth, h = decodedHeight;
        const bool wide = w / h > static_cast<double>(limits.fillWidth) / limits.fillHeight;
        const int coverWidth = wide ? static_cast<int>(std::floor(limits.fillHeight * w / h)) : limits.fillWidth;
        const int coverHeight = wide ? limits.fillHeight : static_cast<int>(std::floor(limits.fillWidth * h / w));
        if (coverWidth <= decodedWidth && coverHeight <= decodedHeight) {
            decodedWidth = std::max(1, coverWidth);
            decodedHeight = std::max(1, coverHeight);
        }
    }
    if (decodedWidth != width || decodedHeight != height)
        gdk_pixbuf_loader_set_size(loader, decodedWidth, decodedHeight);
}

// gdk-pixbuf rows are RGB(A) bytes, not premultiplied; the image wants premultiplied ARGB words.
// gdk-pixbuf's TIFF loader hands over the colours of an image with alpha already multiplied by it (libtiff's RGBA
// reading associates the alpha), so those are taken as they are.
Result<ui::ImageRef> imageOfPixbuf(GdkPixbuf* pixbuf, bool premultipliedColours) {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4))
        return fail(decodeError("unsupported pixel layout"));
    ui::Bitmap bitmap;
    bitmap.width = gdk_pixbuf_get_width(pixbuf);
    bitmap.height = gdk_pixbuf_get_height(pixbuf);
    bitmap.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
    const guint8* rows = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < bitmap.height; ++y) {
        const guint8* in = rows + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint32_t* out = bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.width;
        for (int x = 0; x < bitmap.width; ++x, in += channels) {
            const std::uint32_t a = channels == 4 ? in[3] : 255;
            const auto premultiplied = [a, premultipliedColours](std::uint32_t c) {
                return premultipliedColours ? std::min(c, a) : (c * a + 127) / 255;
            };
            out[x] = a << 24 | premultiplied(in[0]) << 16 | premultiplied(in[1]) << 8 | premultiplied(in[2]);
        }
    }
    auto image = ui::Image::fromBitmap(bitmap);
    if (image->isEmpty())
        return fail(decodeError("no image data"));
    return image;
}

} // namespace

Result<ui::ImageRef> BoundedImageDecoder::decode(std::string_view bytes) const {
    platform::Handle<GdkPixbufLoader, g_object_unref> loader(gdk_pixbuf_loader_new());
    SizeCheck check{this};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(sizePrepared), &check);
    GError* error = nullptr;
    bool written = true;
    // In chunks, so a refused size stops the decode before the rest of the body is read.
    for (std::size_t offset = 0; offset < bytes.size() && written && !check.refused; offset += kChunk) {
        const std::size_t length = std::min(kChunk, bytes.size() - offset);
        written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data() + offset), length,
                                          &error);
    }
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written && !error ? &error : nullptr);
    g_signal_handlers_disconnect_by_data(loader.get(), &check);
    if (check.refused) {
        g_clear_error(&error);
        return fail(decodeError("image dimensions out of range"));
    }
    if (!written || !closed || bytes.empty()) {
        std::string detail = error ? error->message : "no image data";
        g_clear_error(&error);
        return fail(decodeError(std::move(detail)));
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf)
        return fail(decodeError("no image data"));
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader.get());
    gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    const bool isTiff = name && std::string_view(name) == "tiff";
    g_free(name);
    return imageOfPixbuf(pixbuf, isTiff);
}

} // namespace tarvel::web
