#include "platform/ui/TreePainter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <cairo.h>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

namespace tarvel::ui {
namespace {

bool isFinite(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

bool isFinite(const AffineTransform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

// The layer's bounds with its masked corners rounded; y grows downwards, so the min-y corners are the top ones.
Path roundedBounds(const Layer& layer, const Rect& rect, double radius) {
    Path path;
    const double r = std::max(0.0, std::min({radius, rect.size.width / 2, rect.size.height / 2}));
    const unsigned corners = layer.maskedCorners();
    auto radiusAt = [&](unsigned bit) { return (corners & bit) ? r : 0.0; };
    const double tl = radiusAt(Layer::kMinXMinYCorner), tr = radiusAt(Layer::kMaxXMinYCorner),
                 br = radiusAt(Layer::kMaxXMaxYCorner), bl = radiusAt(Layer::kMinXMaxYCorner);
    const double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    constexpr double k = 0.5522847498; // a quarter circle as one cubic
    path.moveTo({x0 + tl, y0});
    path.lineTo({x1 - tr, y0});
    if (tr > 0)
        path.curveTo({x1 - tr + k * tr, y0}, {x1, y0 + tr - k * tr}, {x1, y0 + tr});
    path.lineTo({x1, y1 - br});
    if (br > 0)
        path.curveTo({x1, y1 - br + k * br}, {x1 - br + k * br, y1}, {x1 - br, y1});
    path.lineTo({x0 + bl, y1});
    if (bl > 0)
        path.curveTo({x0 + bl - k * bl, y1}, {x0, y1 - bl + k * bl}, {x0, y1 - bl});
    path.lineTo({x0, y0 + tl});
    if (tl > 0)
        path.curveTo({x0, y0 + tl - k * tl}, {x0 + tl - k * tl, y0}, {x0 + tl, y0});
    path.close();
    return path;
}

void paintLayerless(GraphicsContext& context, View& view);

void paintLayerlessSubviews(GraphicsContext& context, View& view) {
    const auto& subviews = view.subviews();
    for (std::size_t i = 0; i < subviews.size(); ++i) {
        std::shared_ptr<View> subview = subviews[i]; // a drawing view may change the tree
        const auto& layer = subview->layer();
        if (!layer || !layer->superlayer())
            TreePainter::paintView(context, *subview);
    }
}

void paintLayerless(GraphicsContext& context, View& view) {
    const double alpha = std::min(view.alphaValue(), 1.0);
    if (!(alpha > 0))
        return;
    const Rect frame = view.frame(), bounds = view.bounds();
    if (!isFinite(frame) || !isFinite(bounds))
        return;
    context.save();
    context.translate(frame.origin.x - bounds.origin.x, frame.origin.y - bounds.origin.y);
    if (alpha < 1) {
        context.setAlpha(alpha);
        context.beginTransparencyLayer();
    }
    TreePainter::drawContents(context, view);
    paintLayerlessSubviews(context, view);
    if (alpha < 1)
        context.endTransparencyLayer();
    context.restore();
}

// The shape layer's enumerations list their cases in the context's order.
static_assert(static_cast<int>(ShapeLayer::LineCap::square) == static_cast<int>(GraphicsContext::LineCap::square));
static_assert(static_cast<int>(ShapeLayer::LineJoin::bevel) == static_cast<int>(GraphicsContext::LineJoin::bevel));

} // namespace

void TreePainter::paintView(GraphicsContext& context, View& view) {
    if (view.isHidden())
        return;
    if (const auto& layer = view.layer())
        paintLayer(context, *layer);
    else
        paintLayerless(context, view);
}

void TreePainter::paintLayer(GraphicsContext& context, Layer& layer) {
    if (layer.isHidden())
        return;
    const float opacity = std::min(layer.opacity(), 1.0f);
    if (!(opacity > 0))
        return;
    const AffineTransform step = layer.transformToSuperlayer().affine();
    const Rect bounds = layer.bounds();
    if (!isFinite(step) || !isFinite(bounds))
        return;
    const auto keep = layer.shared_from_this(); // a drawing view may take the layer out of the tree
    const double radius = layer.cornerRadius();
    const Path outline = roundedBounds(layer, bounds, radius);

    context.save();
    context.concat(step);
    if (opacity < 1) {
        context.setAlpha(opacity);
        context.beginTransparencyLayer();
    }
    if (layer.masksToBounds())
        context.clipToPath(outline);
    if (const auto& mask = layer.mask(); mask && isFinite(mask->frame()))
        context.clipToPath(roundedBounds(*mask, mask->frame(), mask->cornerRadius()));
    if (const auto& background = layer.backgroundColor()) {
        context.setFillColor(*background);
        context.fillPath(outline);
    }
    if (const auto* shape = dynamic_cast<const ShapeLayer*>(&layer))
        paintShape(context, *shape);
    else
        drawContents(context, layer);

    const auto& sublayers = layer.sublayers();
    std::vector<std::shared_ptr<Layer>> order(sublayers.begin(), sublayers.end());
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a->zPosition() < b->zPosition(); });
    for (auto& sublayer : order)
        paintLayer(context, *sublayer);
    if (View* view = layer.delegate())
        paintLayerlessSubviews(context, *view);

    if (layer.borderWidth() > 0 && layer.borderColor()) {
        // Inside the bounds, as the host's border node draws it: the stroke runs half a width in.
        const double w = layer.borderWidth();
        const Rect inner = bounds.insetBy(w / 2, w / 2);
        context.setStrokeColor(*layer.borderColor());
        context.setLineWidth(w);
        context.strokePath(roundedBounds(layer, inner, std::max(0.0, radius - w / 2)));
    }
    if (opacity < 1)
        context.endTransparencyLayer();
    context.restore();
}

void TreePainter::paintShape(GraphicsContext& context, const ShapeLayer& shape) {
    if (!shape.path())
        return;
    const auto& path = *shape.path();
    if (const auto& fill = shape.fillColor()) {
        context.setFillColor(*fill);
        context.fillPath(path, shape.fillRule() == ShapeLayer::FillRule::evenOdd ? GraphicsContext::FillRule::evenOdd
                                                                                 : GraphicsContext::FillRule::winding);
    }
    if (const auto& stroke = shape.strokeColor(); stroke && shape.lineWidth() > 0) {
        context.save();
        context.setStrokeColor(*stroke);
        context.setLineWidth(shape.lineWidth());
        context.setLineCap(static_cast<GraphicsContext::LineCap>(shape.lineCap()));
        context.setLineJoin(static_cast<GraphicsContext::LineJoin>(shape.lineJoin()));
        context.setMiterLimit(shape.miterLimit());
        context.strokePath(path);
        context.restore();
    }
}

void TreePainter::drawContents(GraphicsContext& context, Layer& layer) {
    CurrentGraphicsContext current(context);
    context.save();
    layer.display(context);
    context.restore();
    if (View* view = layer.delegate())
        view->setNeedsDisplay(false);
}

void TreePainter::drawContents(GraphicsContext& context, View& view) {
    CurrentGraphicsContext current(context);
    context.save();
    view.draw(context, view.dirtyRect().isNull() ? view.bounds() : view.dirtyRect());
    context.restore();
    view.setNeedsDisplay(false);
}

} // namespace tarvel::ui
