#pragma once

#include <cstdint>
#include <vector>

namespace tarvel::ui {

// An off-screen picture: premultiplied native-endian ARGB pixels, rows packed, top row first.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t pixel(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    bool operator==(const Bitmap&) const = default;
};

} // namespace tarvel::ui
