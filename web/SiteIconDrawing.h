#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/support/Result.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

typedef struct _cairo_surface cairo_surface_t;

namespace tarvel::corekit {
class CoreFace;
}

namespace tarvel::web {

// What the site-icon drawings read of a face, taken on main when a render is asked for, so that the render queue
// never touches the face itself.
struct IconFaceColors {
    ui::Color background;                 // the face's background colour
    std::optional<std::int64_t> material; // of that background
    ui::Color cellImage;                  // the normal colour of the rows' images

    static IconFaceColors of(const corekit::CoreFace& face);
    bool isDark() const;
};

// Exactly one of four, from the face's background: dark below brightness 0.5; translucent with the selection or
// sidebar material, the vibrant ones.
enum class IconBackdrop { lightTranslucent, lightOpaque, darkTranslucent, darkOpaque };
IconBackdrop backdropOf(const IconFaceColors& colors);

// An off-screen ARGB32 premultiplied bitmap in points (y down, scaled by `scale`), owned by the thread that made it;
// unlike the toolkit's image contexts it is never made current, so the render queue can draw in it. Thread: any.
class IconCanvas final {
public:
    IconCanvas(ui::Size size, double scale);
    ~IconCanvas();
    IconCanvas(const IconCanvas&) = delete;
    IconCanvas& operator=(const IconCanvas&) = delete;

    ui::GraphicsContext& context() { return *m_context; }
    ui::Rect bounds() const { return ui::Rect(0, 0, m_size.width, m_size.height); }
    // The pixels so far, as an image of the canvas's size in points; empty when the size gave no pixels.
    ui::ImageRef image() const;

private:
    ui::Size m_size;
    double m_scale;
    cairo_surface_t* m_surface = nullptr;
    std::unique_ptr<ui::GraphicsContext> m_context;
    bool m_hasBitmap = false;
};

// The first two of the four colours a palette extraction gives: the background colour (what the icon's edge shows
// most) and the primary colour (the most frequent colour that differs from it).
struct IconPalette {
    ui::Color background;
    ui::Color primary;
};
// Sampled on a copy whose longer side is 250 pixels; none for an image without opaque pixels.
std::optional<IconPalette> extractPalette(const ui::Image& image);

// The drawings of site icons, each into a canvas's context whose bounds are the box. Thread: any.
namespace siteicons {

inline constexpr double kTileSide = 32;
// 0.1 × the base favicon side, for favicons and touch-icon tiles alike.
double cornerRadius(double baseSide);

struct FaviconInputs {
    double baseSide = 22; // from the body font; fixes the corner radius
    double scale = 1;     // the backing scale
    bool grayscale = false;
};
// The favicon for the backdrop: an icon narrower in pixels than min(scale, 2) × the drawn square is replaced by the
// two-tone tile of its palette, never scaled up.
void drawFavicon(ui::GraphicsContext& context, const ui::Rect& box, const IconFaceColors& colors,
                 const ui::ImageRef& icon, const FaviconInputs& inputs);
// A monochrome icon on the 32-point tile: one image pixel per point, centred on a faint square, when it has fewer
// pixels across than the tile has points at min(scale, 1) / scale; else stretched over the tile.
void drawTouchIcon(ui::GraphicsContext& context, const ui::Rect& box, const IconFaceColors& colors,
                   const ui::Image& mono, double baseSide, double scale);
// The faint square with the star of the box's side, in the cell image colour.
void drawPlaceholder(ui::GraphicsContext& context, const ui::Rect& box, const IconFaceColors& colors);
// The dark colour over the rectangle, the light one in the block below its top 40 %.
void drawTwoToneTile(ui::GraphicsContext& context, const ui::Rect& rect, const ui::Color& light, const ui::Color& dark);
ui::ImageRef twoToneTile(const ui::Image& icon, ui::Size size, double scale);

} // namespace siteicons

// The image as TIFF through gdk-pixbuf's "tiff" saver, alpha kept.
Result<std::string> tiffRepresentation(const ui::Image& image);

} // namespace tarvel::web
