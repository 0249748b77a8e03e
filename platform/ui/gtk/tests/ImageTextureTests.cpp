#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/ui/gtk/ImageTexture.h"

namespace tarvel::ui {
namespace {

constexpr int kSide = 64;

// Opaque, so the texture's premultiplied pixels are the drawn ones; each names where it lies.
std::uint32_t pixelAt(int x, int y) {
    return 0xff000000u | static_cast<std::uint32_t>(x) << 8 | static_cast<std::uint32_t>(y);
}

// A part of a drawing: its own pixels, and the drawing kept alive only by a texture that shares its memory (a small
// part kept by the renderer's cache of small textures must not hold the whole drawing).
TEST(ImageTexture, APartHasItsPixelsAndKeepsTheDrawingOnlyWhenItSharesIt) {
    struct Case {
        const char* name;
        int x, y, width, height;
        bool sharesDrawing;
    };
    const Case cases[] = {
        {"the whole drawing", 0, 0, kSide, kSide, true},       {"most of it", 4, 2, 60, 40, true},
        {"a small part inside", 10, 20, 12, 7, false},         {"a strip along the right edge", 60, 0, 4, kSide, false},
        {"the last pixel", kSide - 1, kSide - 1, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
        const int stride = cairo_image_surface_get_stride(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = pixelAt(x, y);
        cairo_surface_mark_dirty(surface);

        GObjectRef<GdkTexture> texture = textureOfSurface(surface, c.x, c.y, c.width, c.height);
        ASSERT_TRUE(texture);
        EXPECT_EQ(cairo_surface_get_reference_count(surface), c.sharesDrawing ? 2u : 1u);
        cairo_surface_destroy(surface);

        ASSERT_EQ(gdk_texture_get_width(texture.get()), c.width);
        ASSERT_EQ(gdk_texture_get_height(texture.get()), c.height);
        std::vector<std::uint32_t> got(static_cast<std::size_t>(c.width) * c.height);
        gdk_texture_download(texture.get(), reinterpret_cast<guchar*>(got.data()), static_cast<gsize>(c.width) * 4);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                wrong += got[static_cast<std::size_t>(y) * c.width + x] != pixelAt(c.x + x, c.y + y);
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
} // namespace tarvel::ui
