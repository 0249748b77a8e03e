#include "web/testsupport/TestImages.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace tarvel::web::test {

namespace {

std::string encoded(GdkPixbuf* pixbuf) {
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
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

std::string framedPngBytes(int width, int height, std::uint32_t outer, std::uint32_t inner) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, true, 8, width, height);
    gdk_pixbuf_fill(pixbuf, outer);
    GdkPixbuf* middle = gdk_pixbuf_new_subpixbuf(pixbuf, width / 4, height / 4, width / 2, height / 2);
    gdk_pixbuf_fill(middle, inner);
    g_object_unref(middle);
    return encoded(pixbuf);
}

} // namespace tarvel::web::test
