#pragma once

#include <cstdint>
#include <string>

namespace tarvel::web::test {

// A PNG of one colour (RGBA, 0xRRGGBBAA), encoded by gdk-pixbuf: bytes the image loader's decode check accepts.
std::string pngBytes(int width, int height, std::uint32_t rgba);
// A JPEG of one colour (0xRRGGBB) with a lighter diagonal band, so that scaling has something to keep.
std::string jpegBytes(int width, int height, std::uint32_t rgb);
// A PNG of `outer` with a centred square of `inner` covering the middle half of each side.
std::string framedPngBytes(int width, int height, std::uint32_t outer, std::uint32_t inner);

} // namespace tarvel::web::test
