#pragma once

#include <cstddef>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

// Per-pixel filters that turn site icons and thumbnails into monochrome, lightened or clamped versions. Each copies
// the image's pixels into one buffer (red, green, blue, alpha, or grey and alpha, premultiplied), makes two linear
// passes and returns a new image: the first pass un-premultiplies, applies the filter's step and records the range
// of the new alphas, the second stretches that range over 0...255, multiplies in the colour's alpha and
// premultiplies again. Every stored value is the integer part of its fraction × 255. An image without pixels comes
// back as it was given. Thread: any.
namespace tarvel::corekit::filterImagePixels {

// What the grey filters covered: each pixel adds its new alpha (0...1) and 1. The caller starts both at 0.
struct Coverage {
    double sum = 0;
    std::size_t count = 0;
};

// Alpha times (1 − the mean of the colour components), colour kept.
ui::ImageRef luminanceToAlpha(const ui::Color& color, const ui::ImageRef& image);
// Each component c × 0.7 + 0.3.
ui::ImageRef lighten(const ui::Color& color, const ui::ImageRef& image);
ui::ImageRef clampMax(const ui::Color& color, const ui::ImageRef& image, double red, double green, double blue);
ui::ImageRef clampMin(const ui::Color& color, const ui::ImageRef& image, double red, double green, double blue);
// A pixel's grey is the Rec. 601 luma of its premultiplied bytes, (299 R + 587 G + 114 B) / 1000 rounded: what
// drawing a colour image into a grey bitmap gives. The grey written is `grey` when useColourGrey, else the pixel's;
// the new alpha is alpha × (1 − that grey) for grayInverted and alpha × grey for gray.
ui::ImageRef grayInverted(const ui::Color& color, const ui::ImageRef& image, bool useColourGrey, double grey,
                          Coverage& coverage);
ui::ImageRef gray(const ui::Color& color, const ui::ImageRef& image, bool useColourGrey, double grey,
                  Coverage& coverage);

} // namespace tarvel::corekit::filterImagePixels

namespace tarvel::corekit {

// An icon as a shape for drawing in a colour: dark colours take the icon's light parts, light colours its dark
// ones. With tryBoth, a first result that covers 15 % of the pixels or less is compared with the other filter's.
ui::ImageRef monochromeIcon(const ui::ImageRef& icon, const ui::Color& color, bool tryBoth);

} // namespace tarvel::corekit
