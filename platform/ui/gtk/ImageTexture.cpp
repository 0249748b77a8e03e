/*
 * Turns cairo image surfaces into GDK textures, for a rectangle of a surface, a whole surface or
 * an Image's surface. The wider calls funnel into the rectangle one, which checks its input and
 * then either copies the pixels or shares the surface's memory through reference-counted GBytes. A
 * null result stands for a failed, empty or out-of-range request.
 */
#include "platform/ui/gtk/ImageTexture.h"

#include <cstring>

#include "platform/ui/Image.h"

namespace tarvel::ui {

GObjectRef<GdkTexture> textureOfSurface(cairo_surface_t* surface, int x, int y, int width, int height) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || width <= 0 || height <= 0)
        return nullptr;
    // Cairo may still hold drawing back; it has to reach the pixel memory before the raw pointer
    // is read.
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    if (x < 0 || y < 0 || x + width > cairo_image_surface_get_width(surface) ||
        y + height > cairo_image_surface_get_height(surface))
        return nullptr;
    unsigned char* data = cairo_image_surface_get_data(surface);
    // A part much smaller than its surface takes a copy of its own pixels: the renderer's cache of small textures
    // keeps each one it packed for many frames, and would keep the whole drawing under it alive with it.
    if (static_cast<long>(width) * height * 2 <
        static_cast<long>(cairo_image_surface_get_width(surface)) * cairo_image_surface_get_height(surface)) {
        const gsize rowBytes = static_cast<gsize>(width) * 4;
        auto* pixels = static_cast<unsigned char*>(g_malloc(rowBytes * static_cast<gsize>(height)));
        for (int row = 0; row < height; ++row)
            std::memcpy(pixels + static_cast<gsize>(row) * rowBytes,
                        data + static_cast<gsize>(y + row) * static_cast<gsize>(stride) + static_cast<gsize>(x) * 4,
                        rowBytes);
        // The bytes take over the g_malloc block and free it with their last reference.
        GBytes* own = g_bytes_new_take(pixels, rowBytes * static_cast<gsize>(height));
        GObjectRef<GdkTexture> texture(gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, own, rowBytes));
        g_bytes_unref(own);
        return texture;
    }
    // These bytes hold their own reference to the surface and drop it when the last user is gone,
    // so the caller may release its own at once.
    GBytes* whole = g_bytes_new_with_free_func(
        data, static_cast<gsize>(stride) * static_cast<gsize>(cairo_image_surface_get_height(surface)),
        reinterpret_cast<GDestroyNotify>(cairo_surface_destroy), cairo_surface_reference(surface));
    const gsize start = static_cast<gsize>(y) * static_cast<gsize>(stride) + static_cast<gsize>(x) * 4;
    // The last row counts only its own pixels. With a stride of 400 and 100 rows, the right half
    // (x 50, width 50) starts at 200 and is 99 * 400 + 200 = 39800 long, ending exactly at 40000;
    // a full last stride would run past the buffer.
    const gsize length = static_cast<gsize>(height - 1) * static_cast<gsize>(stride) + static_cast<gsize>(width) * 4;
    GBytes* part = g_bytes_new_from_bytes(whole, start, length);
    g_bytes_unref(whole);
    // Cairo's ARGB32 is GDK's default layout: premultiplied, native-endian 32-bit words.
    GObjectRef<GdkTexture> texture(gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, part, stride));
    g_bytes_unref(part);
    return texture;
}

GObjectRef<GdkTexture> textureOfSurface(cairo_surface_t* surface) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // The whole area is never less than half of itself, so this call shares the memory and does
    // not copy.
    return textureOfSurface(surface, 0, 0, cairo_image_surface_get_width(surface),
                            cairo_image_surface_get_height(surface));
}

GObjectRef<GdkTexture> textureOfImage(const Image& image) {
    return textureOfSurface(image.surface());
}

} // namespace tarvel::ui
