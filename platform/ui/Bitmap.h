#pragma once

#include <cstdint>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace tarvel::ui {

// An off-screen picture: premultiplied native-endian ARGB pixels, rows packed, top row first. On a little-endian
// host that is the byte order blue, green, red, alpha: the platform's premultiplied-first 32-bit little format.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t pixel(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    bool operator==(const Bitmap&) const = default;
};

// The pixels of an ARGB32 image surface; empty for none.
Bitmap bitmapOfSurface(cairo_surface_t* surface);
// A new ARGB32 image surface with the bitmap's pixels; null when Cairo cannot make one (or the bitmap is empty).
cairo_surface_t* surfaceOfBitmap(const Bitmap& bitmap);

} // namespace tarvel::ui
