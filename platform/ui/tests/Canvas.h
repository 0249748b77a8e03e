#pragma once

#include <cstdint>

#include <cairo.h>

#include "platform/ui/GraphicsContext.h"

namespace tarvel::ui {

// A 100 × 100 transparent picture and a context on it, for the drawing tests.
class Canvas final {
public:
    Canvas()
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100)), m_cairo(cairo_create(m_surface)),
          context(m_cairo) {}
    ~Canvas() {
        cairo_destroy(m_cairo);
        cairo_surface_destroy(m_surface);
    }

    // Premultiplied alpha at a pixel, 0...255.
    int alphaAt(int x, int y) { return static_cast<int>(pixel(x, y) >> 24); }
    // Premultiplied native ARGB.
    std::uint32_t pixel(int x, int y) {
        cairo_surface_flush(m_surface);
        const auto* row = cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cairo;

public:
    GraphicsContext context;
};

} // namespace tarvel::ui
