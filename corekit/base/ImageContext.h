#pragma once

#include <functional>

#include "platform/ui/Geometry.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace tarvel::corekit {

// Off-screen images drawn by code: a bitmap of premultiplied ARGB pixels at a scale, made the current graphics
// context, flipped and in points. Thread: main.

// Pixel sizes are the integer parts of size × scale. A size that gives no pixels (zero, negative, not finite) still
// makes a context current, one without a bitmap, so the caller's restore stays balanced.
void beginImageContext(ui::Size size, double scale);
// The current image context's pixels as an image whose size in points is pixels over the context's device scale;
// an empty image when the current context is none or holds no bitmap.
ui::ImageRef imageFromCurrentImageContext();
// Ends what beginImageContext made current; the previous context is current again.
void restoreGraphicsState();

// The three steps at once, for code that only draws.
ui::ImageRef makeImage(ui::Size size, double scale, const std::function<void(ui::GraphicsContext&)>& draw);

} // namespace tarvel::corekit
