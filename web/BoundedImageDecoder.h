#pragma once

#include <string_view>

#include "platform/support/Result.h"
#include "platform/ui/Image.h"

namespace tarvel::web {

// Decodes downloaded image bytes only after their header has given a sane size: a picture claiming more than
// `refuseAbove` pixels on a side is refused before its pixels are allocated, and one above `downscaleAbove` is
// decoded straight to that side, keeping its ratio. Thread: any.
struct BoundedImageDecoder {
    int downscaleAbove = 1024;
    int refuseAbove = 16384;

    Result<ui::ImageRef> decode(std::string_view bytes) const;
};

} // namespace tarvel::web
