#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <cairo.h>

#include "platform/ui/Geometry.h"
#include "platform/ui/GraphicsContext.h"

namespace tarvel::test {

// A transparent image surface made the current context, for text drawn into it and read back by pixel: ink is any
// pixel with some alpha. Shared by the drawing tests of this folder.
class Picture final {
public:
    Picture(int width, int height)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), m_cairo(cairo_create(m_surface)),
          m_context(m_cairo), m_current(m_context) {}
    ~Picture() {
        cairo_destroy(m_cairo);
        cairo_surface_destroy(m_surface);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    ui::GraphicsContext& context() { return m_context; }
    int width() const { return cairo_image_surface_get_width(m_surface); }
    int height() const { return cairo_image_surface_get_height(m_surface); }

    // Premultiplied native-endian ARGB.
    std::uint32_t pixel(int x, int y) const {
        cairo_surface_flush(m_surface);
        const auto* row = cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
    int alphaAt(int x, int y) const { return static_cast<int>(pixel(x, y) >> 24); }

    // The smallest rectangle of whole pixels holding every inked pixel inside the region; absent when none is.
    std::optional<ui::Rect> inkBounds(ui::Rect region) const {
        int minX = width(), minY = height(), maxX = -1, maxY = -1;
        for (int y = clampY(region.minY()); y < clampY(region.maxY()); ++y)
            for (int x = clampX(region.minX()); x < clampX(region.maxX()); ++x)
                if (alphaAt(x, y) > 0) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        if (maxX < 0)
            return std::nullopt;
        return ui::Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
    }

    void writePng(const std::string& path) const { cairo_surface_write_to_png(m_surface, path.c_str()); }

private:
    int clampX(double x) const { return std::clamp(static_cast<int>(std::lround(x)), 0, width()); }
    int clampY(double y) const { return std::clamp(static_cast<int>(std::lround(y)), 0, height()); }

    cairo_surface_t* m_surface;
    cairo_t* m_cairo;
    ui::GraphicsContext m_context;
    ui::CurrentGraphicsContext m_current;
};

} // namespace tarvel::test
