/*
 * Builds test images in memory: each maker paints a new pixbuf and passes it to one shared
 * encoder, which returns the file bytes and releases the pixbuf.
 */
#include "web/testsupport/TestImages.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace tarvel::web::test {

namespace {

// Takes over the caller's reference, so the pixbuf must not be used or unreferenced after this
// call.
std::string encoded(GdkPixbuf* pixbuf, const char* type = "png") {
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

} // namespace

std::string pngBytes(int width, int height, std::uint32_t rgba) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, true, 8, width, height);
    gdk_pixbuf_fill(pixbuf, rgba);
    return encoded(pixbuf);
}

std::string jpegBytes(int width, int height, std::uint32_t rgb) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, width, height);
    // The fill wants 0xRRGGBBAA, so 0x336699 becomes 0x336699ff.
    gdk_pixbuf_fill(pixbuf, rgb << 8 | 0xff);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Row 0 lightens x 0 to 7, then 64 to 71; each row below shifts one pixel left.
            if ((x + y) % 64 < 8) {
                // Rows can be padded, hence stride rather than width * 3.
                guchar* p = pixels + y * stride + x * 3;
                p[0] = p[1] = p[2] = 0xf0;
            }
        }
    }
    return encoded(pixbuf, "jpeg");
}

std::string framedPngBytes(int width, int height, std::uint32_t outer, std::uint32_t inner) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, true, 8, width, height);
    gdk_pixbuf_fill(pixbuf, outer);
    // Shares the parent's pixels, so filling it paints the parent: 100 by 80 gets 50 by 40 at (25,
    // 20).
    GdkPixbuf* middle = gdk_pixbuf_new_subpixbuf(pixbuf, width / 4, height / 4, width / 2, height / 2);
    gdk_pixbuf_fill(middle, inner);
    g_object_unref(middle);
    return encoded(pixbuf);
}

} // namespace tarvel::web::test
