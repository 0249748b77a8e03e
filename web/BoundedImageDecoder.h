#pragma once

#include <string_view>

#include "platform/support/Result.h"
#include "platform/ui/Image.h"

namespace tarvel::web {

// Decodes downloaded image bytes only after their header has given a sane size: a picture claiming more than
// `refuseAbove` pixels on a side is refused before its pixels are allocated, and one above `downscaleAbove` is
// decoded straight to that side, keeping its ratio. With a box to fill, a picture larger than it is decoded straight
// down to the size that covers it with one side on the box's (a JPEG's decoder then skips most of its work).
// Thread: any.
struct BoundedImageDecoder {
    int downscaleAbove = 1024;
    int refuseAbove = 16384;
    int fillWidth = 0; // both above 0 for a box to fill
    int fillHeight = 0;

    Result<ui::ImageRef> decode(std::string_view bytes) const;
};

} // namespace tarvel::web
