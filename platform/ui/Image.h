#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/support/Result.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace tarvel::ui {

class Image;
using ImageRef = std::shared_ptr<const Image>;

// A decoded picture: premultiplied native-endian ARGB pixels in a Cairo image surface, and its size in points
// (pixels divided by the scale it was made at). Immutable once made and shared. An image may be empty (no pixels):
// what drawing finds no bitmap in. Thread: any.
class Image final {
public:
    // PNG, JPEG, GIF (its first frame), WebP and SVG (at its own size), through gdk-pixbuf and its loaders.
    static Result<ImageRef> decode(std::string_view bytes, double scale = 1);
    static Result<ImageRef> fromFile(const std::filesystem::path& path, double scale = 1);
    // The program's own image of that name ("Browser", "AppIcon") in the resource folder, PNG before SVG;
    // null when there is none. A name that could leave the folder ("/", "..") finds nothing. Decoded once per path.
    static ImageRef named(std::string_view name);
    static std::filesystem::path resourceDirectory();
    static void setResourceDirectory(std::filesystem::path directory); // empty: the built-in folder again

    static ImageRef empty(); // of size (0, 0)
    static ImageRef fromBitmap(const Bitmap& bitmap, double scale = 1);
    // Takes the surface (an ARGB32 image surface) over; its size in points is given.
    static ImageRef adopt(cairo_surface_t* surface, Size size);

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Size size() const { return m_size; }
    int pixelWidth() const { return m_pixelWidth; }
    int pixelHeight() const { return m_pixelHeight; }
    bool isEmpty() const { return m_pixelWidth == 0 || m_pixelHeight == 0; }
    // The pixels; null for an empty image. Never draw into it: images are shared.
    cairo_surface_t* surface() const { return m_surface; }
    Bitmap bitmap() const;

private:
    Image(cairo_surface_t* surface, Size size);

    cairo_surface_t* m_surface;
    Size m_size;
    int m_pixelWidth = 0;
    int m_pixelHeight = 0;
};

} // namespace tarvel::ui
