#pragma once

#include <cstdint>
#include <string>

namespace tarvel::web::test {

// A PNG of one colour (RGBA, 0xRRGGBBAA), encoded by gdk-pixbuf: bytes the image loader's decode check accepts.
std::string pngBytes(int width, int height, std::uint32_t rgba);

} // namespace tarvel::web::test
