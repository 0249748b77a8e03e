#pragma once

#include <optional>
#include <vector>

#include "corekit/base/Fonts.h"
#include "corekit/base/Shape.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

// Drawing images aligned, tinted or clipped into the current graphics context, fitting aspect ratios, and small
// layout and drawing helpers of lists and bars. Thread: main.
namespace tarvel::corekit {

// The frame views built in code start with, before layout.
const ui::Rect& defaultViewFrame();

// A content size fitted into a rectangle keeping its ratio, centred on the whole pixel below; a content without
// width or height gives the rectangle.
ui::Rect aspectFitRect(ui::Size content, const ui::Rect& rect);

// With fill, stretched over rect; otherwise at its own size in points, placed by the alignments. A blend mode wins
// over a tint; a tint draws the image's shape in that colour. Nothing without a current context or pixels.
void drawImage(const ui::Image& image, const ui::Rect& rect, ImageAlignment vertical, ImageAlignment horizontal,
               std::optional<ui::Color> tint = {}, std::optional<double> cornerRadius = {},
               std::optional<ui::GraphicsContext::BlendMode> blendMode = {}, bool fill = false);
// The image's shape in a colour, in a transparency layer of its own; the context's state is kept.
void drawTintedImage(ui::GraphicsContext& context, const ui::Image& image, const ui::Rect& rect,
                     const ui::Color& color);

// A block of lines, one per font (or each font its count of times), centred vertically in rect with the first
// line's cap height balanced against the last line's descender. No fonts, an empty list or counts that do not
// match the fonts give rect.
ui::Rect stackedTextRect(const std::vector<fonts::FontRef>& fonts, const std::optional<std::vector<int>>& lineCounts,
                         const ui::Rect& rect);

// The starred rows' badge: a rounded rectangle with a centred star, into the current context.
void drawStarBadge(const ui::Rect& rect, const ui::Color& background, const ui::Color& foreground);
// A rectangle with a smaller one inside, its top part left in the outer colour.
void drawBlockGlyph(const ui::Rect& rect, const ui::Color& outer, const ui::Color& inner);
// The same into a given context, on any thread that owns it (the site-icon renders draw their two-tone tiles so).
void drawBlockGlyph(ui::GraphicsContext& context, const ui::Rect& rect, const ui::Color& outer, const ui::Color& inner);

} // namespace tarvel::corekit
