#pragma once

#include "platform/ui/gtk/GtkHandles.h"

namespace tarvel::ui {

class Image;

// A texture over an ARGB32 image surface's memory, which it keeps alive; the surface must not be drawn into again.
// Null for a surface that failed or is empty. Thread: main.
GObjectRef<GdkTexture> textureOfSurface(cairo_surface_t* surface);
// The same over the pixels x, y, width × height of it, which must lie inside it; a part of less than half the
// surface is copied instead, and the surface is not kept.
GObjectRef<GdkTexture> textureOfSurface(cairo_surface_t* surface, int x, int y, int width, int height);
GObjectRef<GdkTexture> textureOfImage(const Image& image);

} // namespace tarvel::ui
