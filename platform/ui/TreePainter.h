#pragma once

namespace tarvel::ui {

class GraphicsContext;
class Layer;
class ShapeLayer;
class View;

// Paints a tree with Cairo alone, for off-screen pictures of views and for tests without a display: what the host
// draws with GSK, with contents drawn afresh instead of cached. Only the affine part of 3-D transforms is applied
// (a perspective is dropped). Opacity is clamped to 0...1, and a layer whose geometry is not finite is left out.
// Thread: main.
class TreePainter final {
public:
    TreePainter() = delete;

    // The view and its subtree in the context's current coordinates, taken as the view's superview's.
    static void paintView(GraphicsContext& context, View& view);
    // The layer and its sublayers in the context's current coordinates, taken as the superlayer's.
    static void paintLayer(GraphicsContext& context, Layer& layer);

    // A shape layer's path, filled then stroked, in the layer's coordinates (shared with the host).
    static void paintShape(GraphicsContext& context, const ShapeLayer& shape);
    // Draws the layer's contents (its view's draw, or its own drawInContext) with the context made current, and
    // marks them valid, on the view too.
    static void drawContents(GraphicsContext& context, Layer& layer);
    // The same for a view without a layer.
    static void drawContents(GraphicsContext& context, View& view);
};

} // namespace tarvel::ui
