#include "platform/ui/gtk/LayerTreeSnapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtk/gtk.h>

#include "platform/support/Log.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkHandles.h"

namespace tarvel::ui {
namespace {

GdkRGBA rgba(const Color& color, double alphaFactor = 1) {
    const auto c = color.rgba();
    return GdkRGBA{static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                   static_cast<float>(c.alpha * alphaFactor)};
}

graphene_rect_t grapheneRect(const Rect& r) {
    return GRAPHENE_RECT_INIT(static_cast<float>(r.origin.x), static_cast<float>(r.origin.y),
                              static_cast<float>(r.size.width), static_cast<float>(r.size.height));
}

bool isFinite(const Transform3D& t) {
    for (double v : {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24, t.m31, t.m32, t.m33, t.m34, t.m41, t.m42,
                     t.m43, t.m44})
        if (!std::isfinite(v))
            return false;
    return true;
}

bool isFinite(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

// The plane-to-plane part of a step into a superlayer that flattens: a sublayer that flattens its own sublayers
// hands up points with z = 0, and the superlayer drops z again, so the third row and column do not matter. Keeping
// them out also keeps the matrix invertible, which GSK needs for its clips and bounds.
Transform3D planar(Transform3D t) {
    t.m13 = t.m23 = t.m43 = 0;
    t.m31 = t.m32 = t.m34 = 0;
    t.m33 = 1;
    return t;
}

void translate(GtkSnapshot* snapshot, double x, double y) {
    const graphene_point_t offset = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_snapshot_translate(snapshot, &offset);
}

void applyTransform(GtkSnapshot* snapshot, const Transform3D& t) {
    if (t.m11 == 1 && t.m12 == 0 && t.m21 == 0 && t.m22 == 1 && t.isAffine()) {
        if (t.m41 != 0 || t.m42 != 0)
            translate(snapshot, t.m41, t.m42);
        return;
    }
    const float entries[16] = {
        static_cast<float>(t.m11), static_cast<float>(t.m12), static_cast<float>(t.m13), static_cast<float>(t.m14),
        static_cast<float>(t.m21), static_cast<float>(t.m22), static_cast<float>(t.m23), static_cast<float>(t.m24),
        static_cast<float>(t.m31), static_cast<float>(t.m32), static_cast<float>(t.m33), static_cast<float>(t.m34),
        static_cast<float>(t.m41), static_cast<float>(t.m42), static_cast<float>(t.m43), static_cast<float>(t.m44),
    };
    // Both sides multiply row vectors from the left, so the entries go over in order.
    graphene_matrix_t matrix;
    graphene_matrix_init_from_float(&matrix, entries);
    gtk_snapshot_transform_matrix(snapshot, &matrix);
}

// The layer's corners as GSK orders them (top left, top right, bottom right, bottom left); y grows downwards in
// the tree, so the min-y corners are the top ones.
GskRoundedRect roundedBounds(const Layer& layer, const Rect& rect, double radius) {
    GskRoundedRect rounded;
    const graphene_rect_t r = grapheneRect(rect);
    const float limit = static_cast<float>(std::min({radius, rect.size.width / 2, rect.size.height / 2}));
    const unsigned corners = layer.maskedCorners();
    auto corner = [&](unsigned bit) {
        const float v = (corners & bit) ? std::max(0.0f, limit) : 0.0f;
        return graphene_size_t{v, v};
    };
    const graphene_size_t topLeft = corner(Layer::kMinXMinYCorner), topRight = corner(Layer::kMaxXMinYCorner),
                          bottomRight = corner(Layer::kMaxXMaxYCorner), bottomLeft = corner(Layer::kMinXMaxYCorner);
    gsk_rounded_rect_init(&rounded, &r, &topLeft, &topRight, &bottomRight, &bottomLeft);
    return rounded;
}

} // namespace

struct LayerTreeSnapshot::State {
    struct NativeChild {
        GtkWidget* widget; // the host holds it as its child
        std::weak_ptr<Layer> layer;
    };

    GtkWidget* host = nullptr;
    std::vector<NativeChild> nativeChildren;
    std::unordered_map<const void*, std::weak_ptr<const void>> loggedNonFinite;
    GtkSnapshot* snapshot = nullptr; // during a snapshot
    int scale = 1;

    void drawView(View& view);
    void drawLayer(Layer& layer, bool superlayerFlattens);
    void drawLayerlessSubviews(View& view);
    bool checkFinite(const Layer& layer, const Transform3D& step);
};

void LayerTreeSnapshot::State::drawView(View& view) {
    if (view.isHidden())
        return;
    if (const auto& layer = view.layer()) {
        drawLayer(*layer, true);
        return;
    }
    const double alpha = view.alphaValue();
    if (!(alpha > 0))
        return;
    const Rect frame = view.frame(), bounds = view.bounds();
    if (!isFinite(frame) || !isFinite(bounds))
        return;
    gtk_snapshot_save(snapshot);
    translate(snapshot, frame.origin.x - bounds.origin.x, frame.origin.y - bounds.origin.y);
    const bool translucent = alpha < 1;
    if (translucent)
        gtk_snapshot_push_opacity(snapshot, alpha);
    drawLayerlessSubviews(view);
    if (translucent)
        gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
}

void LayerTreeSnapshot::State::drawLayerlessSubviews(View& view) {
    const auto& subviews = view.subviews();
    for (std::size_t i = 0; i < subviews.size(); ++i) {
        std::shared_ptr<View> subview = subviews[i]; // a drawing view may change the tree
        const auto& layer = subview->layer();
        if (!layer || !layer->superlayer())
            drawView(*subview);
    }
}

bool LayerTreeSnapshot::State::checkFinite(const Layer& layer, const Transform3D& step) {
    if (isFinite(step) && isFinite(layer.bounds()))
        return true;
    auto& logged = loggedNonFinite[&layer];
    if (logged.expired()) {
        logged = layer.weak_from_this();
        logLine("Host: a layer with a frame or transform that is not finite is left out");
    }
    return false;
}

void LayerTreeSnapshot::State::drawLayer(Layer& layer, bool superlayerFlattens) {
    if (layer.isHidden())
        return;
    const float opacity = std::min(layer.opacity(), 1.0f);
    if (!(opacity > 0))
        return;
    Transform3D step = layer.transformToSuperlayer();
    if (!checkFinite(layer, step))
        return;
    if (superlayerFlattens && layer.flattensSublayers())
        step = planar(step);
    const auto keep = layer.shared_from_this(); // a drawing view may take the layer out of the tree
    const Rect bounds = layer.bounds();
    const double radius = layer.cornerRadius();
    const bool rounded = radius > 0;

    gtk_snapshot_save(snapshot);
    applyTransform(snapshot, step);
    const bool translucent = opacity < 1;
    if (translucent)
        gtk_snapshot_push_opacity(snapshot, opacity);

    if (layer.shadowOpacity() > 0 && layer.shadowColor()) {
        const GskRoundedRect outline = roundedBounds(layer, bounds, radius);
        const GdkRGBA colour = rgba(*layer.shadowColor(), std::min(layer.shadowOpacity(), 1.0f));
        const Size offset = layer.shadowOffset();
        gtk_snapshot_append_outset_shadow(snapshot, &outline, &colour, static_cast<float>(offset.width),
                                          static_cast<float>(offset.height), 0,
                                          static_cast<float>(layer.shadowRadius()));
    }

    int clips = 0;
    if (layer.masksToBounds()) {
        if (rounded) {
            const GskRoundedRect outline = roundedBounds(layer, bounds, radius);
            gtk_snapshot_push_rounded_clip(snapshot, &outline);
        } else {
            const graphene_rect_t r = grapheneRect(bounds);
            gtk_snapshot_push_clip(snapshot, &r);
        }
        ++clips;
    }
    if (const auto& mask = layer.mask(); mask && isFinite(mask->frame())) {
        const Rect maskFrame = mask->frame();
        if (mask->cornerRadius() > 0) {
            const GskRoundedRect outline = roundedBounds(*mask, maskFrame, mask->cornerRadius());
            gtk_snapshot_push_rounded_clip(snapshot, &outline);
        } else {
            const graphene_rect_t r = grapheneRect(maskFrame);
            gtk_snapshot_push_clip(snapshot, &r);
        }
        ++clips;
    }

    if (const auto& background = layer.backgroundColor()) {
        const GdkRGBA colour = rgba(*background);
        const graphene_rect_t r = grapheneRect(bounds);
        if (rounded && !layer.masksToBounds()) {
            const GskRoundedRect outline = roundedBounds(layer, bounds, radius);
            gtk_snapshot_push_rounded_clip(snapshot, &outline);
            gtk_snapshot_append_color(snapshot, &colour, &r);
            gtk_snapshot_pop(snapshot);
        } else {
            gtk_snapshot_append_color(snapshot, &colour, &r);
        }
    }

    const auto& sublayers = layer.sublayers();
    const bool flattens = layer.flattensSublayers();
    const bool layered = std::any_of(sublayers.begin(), sublayers.end(), [](auto& l) { return l->zPosition() != 0; });
    if (!layered) {
        for (std::size_t i = 0; i < sublayers.size(); ++i)
            drawLayer(*sublayers[i], flattens);
    } else {
        std::vector<std::shared_ptr<Layer>> order(sublayers.begin(), sublayers.end());
        std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a->zPosition() < b->zPosition(); });
        for (auto& sublayer : order)
            drawLayer(*sublayer, flattens);
    }
    if (View* view = layer.delegate())
        drawLayerlessSubviews(*view);

    for (; clips > 0; --clips)
        gtk_snapshot_pop(snapshot);

    if (layer.borderWidth() > 0 && layer.borderColor()) {
        const GskRoundedRect outline = roundedBounds(layer, bounds, radius);
        const float w = static_cast<float>(layer.borderWidth());
        const float widths[4] = {w, w, w, w};
        const GdkRGBA c = rgba(*layer.borderColor());
        const GdkRGBA colours[4] = {c, c, c, c};
        gtk_snapshot_append_border(snapshot, &outline, widths, colours);
    }

    if (translucent)
        gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
}

LayerTreeSnapshot::LayerTreeSnapshot(GtkWidget* host) : m_state(std::make_unique<State>()) {
    m_state->host = host;
}

LayerTreeSnapshot::~LayerTreeSnapshot() = default;

void LayerTreeSnapshot::snapshotWindow(GtkSnapshot* snapshot, Window& window, int scale) {
    State& s = *m_state;
    s.snapshot = snapshot;
    s.scale = std::max(1, scale);
    const Size size = window.size();
    const GdkRGBA background = rgba(window.backgroundColor());
    const graphene_rect_t all = grapheneRect(Rect(0, 0, size.width, size.height));
    gtk_snapshot_append_color(snapshot, &background, &all);
    const auto frameView = window.frameView(); // a drawing view may replace it
    s.drawView(*frameView);
    s.snapshot = nullptr;
    std::erase_if(s.loggedNonFinite, [](auto& entry) { return entry.second.expired(); });
}

void LayerTreeSnapshot::addNativeChild(GtkWidget* child, const std::shared_ptr<Layer>& layer) {
    removeNativeChild(child);
    m_state->nativeChildren.push_back({child, layer});
}

void LayerTreeSnapshot::removeNativeChild(GtkWidget* child) {
    std::erase_if(m_state->nativeChildren, [child](auto& c) { return c.widget == child; });
}

void LayerTreeSnapshot::allocateNativeChildren() {
    // TODO(host-draw): allocation at the layer's rectangle.
}

std::size_t LayerTreeSnapshot::cachedContentsCount() const {
    return 0;
}

} // namespace tarvel::ui
