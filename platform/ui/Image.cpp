/*
 * Turns encoded bytes, files, bitmaps and named resources into shared images backed by Cairo
 * surfaces. The loading paths meet in decode(), which runs gdk-pixbuf, copies the pixels into a
 * premultiplied surface and hands that to adopt(), where the image takes ownership. named() adds a
 * process-wide cache keyed by full path; one mutex guards both the cache and the configured
 * folder, and it is not held while a file is read and decoded.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/support/Handle.h"

#ifndef TARVEL_RESOURCE_DIR
#define TARVEL_RESOURCE_DIR "resources"
#endif

namespace tarvel::ui {
namespace {

template <typename T> using GObjectRef = platform::Handle<T, g_object_unref>;

constexpr int kDecodeError = 1;

Error decodeError(std::string detail) {
    return Error{.code = kDecodeError, .message = "The image could not be read.", .detail = std::move(detail)};
}

// gdk-pixbuf rows are RGB(A) bytes, not premultiplied; Cairo wants premultiplied ARGB words.
cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    // Both the row arithmetic and the packing below assume one byte per sample and three or four
    // samples per pixel; other layouts give null, which decode() reports as an error.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4))
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through an error surface rather than null, so the status has to be
    // checked, and even a failed surface is released.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
    const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* target = cairo_image_surface_get_data(surface);
    const int targetStride = cairo_image_surface_get_stride(surface);
    // Rows are located by each side's own stride, since either may pad its rows beyond width times
    // pixel size.
    for (int y = 0; y < height; ++y) {
        const guint8* in = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
        auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            const unsigned a = channels == 4 ? in[3] : 255;
            // Adding 127 rounds to nearest: c = 200 with a = 128 gives (25600 + 127) / 255 = 100.
            // With a = 255 the value comes through unchanged, so opaque pixels lose nothing.
            const auto premultiply = [a](unsigned c) { return (c * a + 127) / 255; };
            out[x] = a << 24 | premultiply(in[0]) << 16 | premultiply(in[1]) << 8 | premultiply(in[2]);
        }
    }
    // Cairo must be told that its pixels were written directly, or it may go on using what it had
    // cached of them.
    cairo_surface_mark_dirty(surface);
    return surface;
}

struct Resources {
    std::mutex lock;
    std::filesystem::path directory;                   // lock; empty: the built-in folder
    std::map<std::filesystem::path, ImageRef> decoded; // lock
};

Resources& resources() {
    static auto* shared = new Resources(); // never destroyed: images may be asked for until the process ends
    return *shared;
}

// Keeps the lookup inside the folder. The test for ".." is a plain substring match, so "a..b" is
// refused too; an embedded NUL is refused because it would cut the path short in C calls.
bool isPlainName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace

// Takes over the caller's reference without adding one; the destructor drops it. With a null
// surface the pixel dimensions stay 0, which is what isEmpty() tests.
Image::Image(cairo_surface_t* surface, Size size) : m_surface(surface), m_size(size) {
    if (m_surface) {
        m_pixelWidth = cairo_image_surface_get_width(m_surface);
        m_pixelHeight = cairo_image_surface_get_height(m_surface);
    }
}

Image::~Image() {
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

Result<ImageRef> Image::decode(std::string_view bytes, double scale) {
    GObjectRef<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    // Holds the first failure only. After a failed write it is already set, and GLib forbids
    // setting a GError over another, so the close is then given null instead.
    GError* error = nullptr;
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
    // Closed even after a failed write, or the loader complains when it is finalised.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
    if (!written || !closed) {
        std::string detail = error ? error->message : "no image data";
        g_clear_error(&error);
        return fail(decodeError(std::move(detail)));
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get()); // the loader's; the first frame of an animation
    if (!pixbuf)
        return fail(decodeError("no image data"));
    // The pixels are copied here, so the image does not depend on the loader, which releases its
    // pixbuf on return.
    cairo_surface_t* surface = surfaceFromPixbuf(pixbuf);
    if (!surface)
        return fail(decodeError("unsupported pixel layout"));
    // A scale of zero or less counts as 1, which also avoids dividing by zero. 100 x 50 pixels at
    // scale 2 make an image of 50 x 25 points.
    const double s = scale > 0 ? scale : 1;
    return adopt(surface,
                 Size(cairo_image_surface_get_width(surface) / s, cairo_image_surface_get_height(surface) / s));
}

Result<ImageRef> Image::fromFile(const std::filesystem::path& path, double scale) {
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
        std::string detail = error->message;
        g_clear_error(&error);
        return fail(Error{.code = kDecodeError, .message = "The image could not be read.", .detail = detail});
    }
    // The view only borrows the buffer, so the buffer is freed after decoding, whether that
    // succeeded or not.
    auto image = decode(std::string_view(contents, length), scale);
    g_free(contents);
    return image;
}

ImageRef Image::named(std::string_view name) {
    if (!isPlainName(name))
        return nullptr;
    // Fetched before the lock below is taken: resourceDirectory() locks the same mutex, which is
    // not recursive.
    const auto directory = resourceDirectory();
    auto& shared = resources();
    for (const char* extension : {".png", ".svg"}) {
        // The folder is part of the key, so changing the folder needs no clearing of the cache.
        const auto path = directory / (std::string(name) + extension);
        {
            std::lock_guard lock(shared.lock);
            if (auto found = shared.decoded.find(path); found != shared.decoded.end())
                return found->second;
        }
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            continue;
        auto image = fromFile(path);
        // A file that fails to decode is passed over like a missing one, so a broken PNG still
        // lets the SVG be tried. Failures are not cached; the next call looks at the disk again.
        if (!image)
            continue;
        std::lock_guard lock(shared.lock);
        return shared.decoded.emplace(path, *image).first->second; // a racing decode of the same file: first wins
    }
    return nullptr;
}

std::filesystem::path Image::resourceDirectory() {
    auto& shared = resources();
    // The path is returned by value, so the caller's copy stays valid when another thread sets a
    // new folder.
    std::lock_guard lock(shared.lock);
    return shared.directory.empty() ? std::filesystem::path(TARVEL_RESOURCE_DIR) / "images" : shared.directory;
}

void Image::setResourceDirectory(std::filesystem::path directory) {
    auto& shared = resources();
    std::lock_guard lock(shared.lock);
    shared.directory = std::move(directory);
}

ImageRef Image::empty() {
    return ImageRef(new Image(nullptr, Size(0, 0)));
}

ImageRef Image::fromBitmap(const Bitmap& bitmap, double scale) {
    cairo_surface_t* surface = surfaceOfBitmap(bitmap);
    if (!surface)
        return empty();
    const double s = scale > 0 ? scale : 1;
    return adopt(surface, Size(bitmap.width / s, bitmap.height / s));
}

ImageRef Image::adopt(cairo_surface_t* surface, Size size) {
    // A surface without pixels is released and replaced by null, so a non-null surface() always
    // has pixels. The size in points is kept as given.
    if (surface && (cairo_image_surface_get_width(surface) == 0 || cairo_image_surface_get_height(surface) == 0)) {
        cairo_surface_destroy(surface);
        surface = nullptr;
    }
    return ImageRef(new Image(surface, size));
}

Bitmap Image::bitmap() const {
    return bitmapOfSurface(m_surface);
}

} // namespace tarvel::ui
