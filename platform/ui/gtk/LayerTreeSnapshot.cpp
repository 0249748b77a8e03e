#include "platform/ui/gtk/LayerTreeSnapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtk/gtk.h>

#include "platform/support/Log.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TreePainter.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkHandles.h"
#include "platform/ui/gtk/HiddenNodes.h"
#include "platform/ui/gtk/ImageTexture.h"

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

GskTransform* gskTransform(const Transform3D& t);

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
    TransformRef transform(gskTransform(t));
    gtk_snapshot_transform(snapshot, transform.get());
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

// The step from a layer into its superlayer as drawn: flattened into a superlayer that flattens.
Transform3D drawnStep(const Layer& layer) {
    const Transform3D step = layer.transformToSuperlayer();
    const auto parent = layer.superlayer();
    return (!parent || parent->flattensSublayers()) && layer.flattensSublayers() ? planar(step) : step;
}

// From a layer's coordinates into the host widget's: up the layers, then through the views without a layer
// above the root layer's view.
std::optional<Transform3D> hostTransform(const Layer& layer) {
    Transform3D t;
    const Layer* root = &layer;
    for (const Layer* node = &layer; node; node = node->superlayer().get()) {
        t = t.concat(drawnStep(*node));
        root = node;
    }
    const View* view = root->delegate();
    if (!view || !view->window())
        return std::nullopt;
    for (auto parent = view->superview(); parent; parent = parent->superview()) {
        const Rect f = parent->frame(), b = parent->bounds();
        t = t.concat(Transform3D::makeTranslation(f.origin.x - b.origin.x, f.origin.y - b.origin.y, 0));
    }
    if (!isFinite(t))
        return std::nullopt;
    return t;
}

// Ends the drawing in `snapshot` and appends to `target` what of it is shown.
void appendShown(GtkSnapshot* target, GtkSnapshot* snapshot) {
    GskRenderNode* tree = gtk_snapshot_free_to_node(snapshot);
    if (GskRenderNode* shown = withoutHiddenNodes(tree)) {
        gtk_snapshot_append_node(target, shown);
        gsk_render_node_unref(shown);
    }
    if (tree)
        gsk_render_node_unref(tree);
}

// Both sides multiply row vectors from the left with the translation in the fourth row, so the entries go over in
// order.
GskTransform* gskTransform(const Transform3D& t) {
    const float entries[16] = {
        static_cast<float>(t.m11), static_cast<float>(t.m12), static_cast<float>(t.m13), static_cast<float>(t.m14),
        static_cast<float>(t.m21), static_cast<float>(t.m22), static_cast<float>(t.m23), static_cast<float>(t.m24),
        static_cast<float>(t.m31), static_cast<float>(t.m32), static_cast<float>(t.m33), static_cast<float>(t.m34),
        static_cast<float>(t.m41), static_cast<float>(t.m42), static_cast<float>(t.m43), static_cast<float>(t.m44),
    };
    graphene_matrix_t matrix;
    graphene_matrix_init_from_float(&matrix, entries);
    return gsk_transform_matrix(nullptr, &matrix);
}

// Where contents drawn at a size are shown in bounds of another, by the gravity's names; y grows downwards, so
// "top" is the min-y edge.
Rect placed(ContentsGravity gravity, const Rect& bounds, Size drawn) {
    const double bw = bounds.size.width, bh = bounds.size.height;
    double w = drawn.width, h = drawn.height;
    switch (gravity) {
    case ContentsGravity::resize:
        return bounds;
    case ContentsGravity::resizeAspect:
    case ContentsGravity::resizeAspectFill: {
        if (w <= 0 || h <= 0)
            return bounds;
        const double fit =
            gravity == ContentsGravity::resizeAspect ? std::min(bw / w, bh / h) : std::max(bw / w, bh / h);
        w *= fit;
        h *= fit;
        return Rect(bounds.origin.x + (bw - w) / 2, bounds.origin.y + (bh - h) / 2, w, h);
    }
    default:
        break;
    }
    double x = bounds.origin.x + (bw - w) / 2, y = bounds.origin.y + (bh - h) / 2;
    const std::string_view name = gravityName(gravity);
    if (name.find("left") != std::string_view::npos || name.find("Left") != std::string_view::npos)
        x = bounds.origin.x;
    if (name.find("right") != std::string_view::npos || name.find("Right") != std::string_view::npos)
        x = bounds.origin.x + bw - w;
    if (name.starts_with("top"))
        y = bounds.origin.y;
    if (name.starts_with("bottom"))
        y = bounds.origin.y + bh - h;
    return Rect(x, y, w, h);
}

struct PixelArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// The smallest area holding every painted pixel of an ARGB32 surface, with a clear pixel around where the surface
// has one; empty when nothing was painted. Premultiplied: a clear pixel is a zero word.
PixelArea paintedArea(cairo_surface_t* surface) {
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int left = width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        int first = 0;
        while (first < width && row[first] == 0)
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while (row[last] == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }
    if (top < 0)
        return {};
    left = std::max(0, left - 1);
    top = std::max(0, top - 1);
    right = std::min(width - 1, right + 1);
    bottom = std::min(height - 1, bottom + 1);
    return {left, top, right - left + 1, bottom - top + 1};
}

// The keyboard focus's ring around the key window's focused view: 2 points wide, just outside the view, rounded.
void appendFocusRing(GtkSnapshot* snapshot, const Window& window) {
    const auto view = window.isKeyWindow() ? window.focusRingView() : nullptr; // as GTK, only where the keys go
    if (!view)
        return;
    constexpr double kWidth = 2;
    const Rect inWindow = view->convertRectToView(view->bounds(), nullptr); // y up
    const Rect ring(inWindow.minX() - kWidth, window.size().height - inWindow.maxY() - kWidth,
                    inWindow.size.width + 2 * kWidth, inWindow.size.height + 2 * kWidth);
    if (!isFinite(ring) || ring.size.width <= 2 * kWidth || ring.size.height <= 2 * kWidth)
        return;
    GskRoundedRect outline;
    const graphene_rect_t bounds = grapheneRect(ring);
    const double radius = std::min({6.0, ring.size.width / 2, ring.size.height / 2});
    gsk_rounded_rect_init_from_rect(&outline, &bounds, static_cast<float>(radius));
    const float widths[4] = {kWidth, kWidth, kWidth, kWidth};
    const GdkRGBA colour = rgba(Window::focusRingColor());
    const GdkRGBA colours[4] = {colour, colour, colour, colour};
    gtk_snapshot_append_border(snapshot, &outline, widths, colours);
}

} // namespace

struct LayerTreeSnapshot::State {
    struct NativeChild {
        GtkWidget* widget; // the host holds it as its child
        std::weak_ptr<Layer> layer;
    };

    // Drawn contents of a layer or of a view without one, by its address; the owner tells a new object at an old
    // address.
    struct Contents {
        std::weak_ptr<const void> owner;
        GObjectRef<GdkTexture> texture; // none when the drawing painted nothing
        Size size;                      // the bounds' size when drawn
        int scale = 1;
        std::uint64_t seen = 0; // the last snapshot that showed it
        // The texture's pixels in the drawing's: what it painted and a clear pixel around, so a texture filtered
        // at its edges blends with the same clear pixels the whole drawing had there.
        int pixelWidth = 0, pixelHeight = 0;
        PixelArea part;
        // Where the texture goes when the whole drawing is shown at `whole`.
        graphene_rect_t placedPart(const Rect& whole) const;
    };

    GtkWidget* host = nullptr;
    std::vector<NativeChild> nativeChildren;
    std::unordered_map<const void*, Contents> contents;
    std::unordered_map<const void*, std::weak_ptr<const void>> loggedNonFinite;
    GtkSnapshot* snapshot = nullptr; // during a snapshot
    // During a snapshot: whether the window being drawn is the front one, whose native children take the pointer.
    bool drawingFrontWindow = true;
    bool settingTargets = true; // false while one layer is drawn apart from its frame
    int scale = 1;
    std::uint64_t generation = 0; // counts snapshots

    Contents* cachedContents(const void* key, const std::weak_ptr<const void>& owner);
    template <typename Draw>
    Contents& drawContents(const void* key, std::weak_ptr<const void> owner, const Rect& bounds, Draw draw);
    void appendContents(Layer& layer);
    void appendContents(View& view);
    void appendShape(const ShapeLayer& shape);
    void appendNativeChildren(const Layer& layer);
    void drawView(View& view);
    void drawLayer(Layer& layer, bool superlayerFlattens);
    void drawLayerlessSubviews(View& view);
    bool checkFinite(const Layer& layer, const Transform3D& step);
};

LayerTreeSnapshot::State::Contents* LayerTreeSnapshot::State::cachedContents(const void* key,
                                                                             const std::weak_ptr<const void>& owner) {
    const auto at = contents.find(key);
    if (at == contents.end())
        return nullptr;
    Contents& entry = at->second;
    if (entry.owner.owner_before(owner) || owner.owner_before(entry.owner) || entry.scale != scale)
        return nullptr;
    return &entry;
}

template <typename Draw>
LayerTreeSnapshot::State::Contents& LayerTreeSnapshot::State::drawContents(const void* key,
                                                                           std::weak_ptr<const void> owner,
                                                                           const Rect& bounds, Draw draw) {
    Contents& entry = contents[key];
    entry.owner = std::move(owner);
    entry.size = bounds.size;
    entry.scale = scale;
    entry.texture.reset();
    const int width = static_cast<int>(std::ceil(bounds.size.width * scale));
    const int height = static_cast<int>(std::ceil(bounds.size.height * scale));
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return entry;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cairo = cairo_create(surface);
    cairo_scale(cairo, scale, scale);
    cairo_translate(cairo, -bounds.origin.x, -bounds.origin.y);
    bool drawn = false;
    {
        GraphicsContext context(cairo);
        draw(context);
        drawn = context.hasDrawn();
    }
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    entry.pixelWidth = width;
    entry.pixelHeight = height;
    entry.part = drawn ? paintedArea(surface) : PixelArea{};
    if (entry.part.width > 0)
        entry.texture = textureOfSurface(surface, entry.part.x, entry.part.y, entry.part.width, entry.part.height);
    cairo_surface_destroy(surface);
    return entry;
}

graphene_rect_t LayerTreeSnapshot::State::Contents::placedPart(const Rect& whole) const {
    const double sx = whole.size.width / pixelWidth, sy = whole.size.height / pixelHeight;
    return grapheneRect(
        Rect(whole.origin.x + part.x * sx, whole.origin.y + part.y * sy, part.width * sx, part.height * sy));
}

void LayerTreeSnapshot::State::appendContents(Layer& layer) {
    const Rect bounds = layer.bounds();
    std::weak_ptr<const void> owner = layer.weak_from_this();
    Contents* entry = layer.contentsAreValid() ? cachedContents(&layer, owner) : nullptr;
    if (!entry)
        entry = &drawContents(&layer, std::move(owner), bounds,
                              [&](GraphicsContext& context) { TreePainter::drawContents(context, layer); });
    entry->seen = generation;
    if (!entry->texture)
        return;
    const graphene_rect_t r = entry->placedPart(placed(layer.contentsGravity(), bounds, entry->size));
    gtk_snapshot_append_texture(snapshot, entry->texture.get(), &r);
}

void LayerTreeSnapshot::State::appendContents(View& view) {
    const Rect bounds = view.bounds();
    std::weak_ptr<const void> owner = view.weak_from_this();
    Contents* entry = view.needsDisplay() ? nullptr : cachedContents(&view, owner);
    if (entry && entry->size != bounds.size)
        entry = nullptr;
    if (!entry)
        entry = &drawContents(&view, std::move(owner), bounds,
                              [&](GraphicsContext& context) { TreePainter::drawContents(context, view); });
    entry->seen = generation;
    if (!entry->texture)
        return;
    const graphene_rect_t r = entry->placedPart(Rect(bounds.origin, entry->size));
    gtk_snapshot_append_texture(snapshot, entry->texture.get(), &r);
}

void LayerTreeSnapshot::State::appendShape(const ShapeLayer& shape) {
    if (!shape.path() || shape.path()->isEmpty())
        return;
    Rect box = shape.path()->boundingBox();
    if (!isFinite(box))
        return;
    // The stroke's reach past the path: half the width, or the miter's length at sharp joins.
    const double reach = shape.strokeColor() ? shape.lineWidth() * std::max(1.0, shape.miterLimit()) / 2 + 1 : 1;
    box = Rect(box.origin.x - reach, box.origin.y - reach, box.size.width + 2 * reach, box.size.height + 2 * reach);
    const graphene_rect_t r = grapheneRect(box);
    cairo_t* cairo = gtk_snapshot_append_cairo(snapshot, &r);
    {
        GraphicsContext context(cairo);
        TreePainter::paintShape(context, shape);
    }
    cairo_destroy(cairo);
}

void LayerTreeSnapshot::State::appendNativeChildren(const Layer& layer) {
    for (const auto& child : nativeChildren) {
        if (child.layer.lock().get() != &layer || !host)
            continue;
        // GTK picks a native child for the pointer wherever it lies, knowing nothing of the overlay drawn over it
        // (a card, the image viewer): under one, a child would take the clicks meant for the overlay.
        if (settingTargets)
            gtk_widget_set_can_target(child.widget, drawingFrontWindow);
        // The child's allocation carries its whole transform from the host (GTK picks input with it), so the
        // layer's transform is taken back out around it.
        const auto toHost = hostTransform(layer);
        const auto back = toHost ? toHost->inverse() : std::nullopt;
        if (!back)
            continue;
        gtk_snapshot_save(snapshot);
        applyTransform(snapshot, *back);
        gtk_widget_snapshot_child(host, child.widget, snapshot);
        gtk_snapshot_restore(snapshot);
    }
}

void LayerTreeSnapshot::State::drawView(View& view) {
    if (view.isHidden())
        return;
    if (const auto& layer = view.layer()) {
        drawLayer(*layer, true);
        return;
    }
    const double alpha = std::min(view.alphaValue(), 1.0);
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
    appendContents(view);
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
    const auto keep = layer.shared_from_this(); // a drawing view may take the layer out of the tree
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

    if (const auto* shape = dynamic_cast<const ShapeLayer*>(&layer))
        appendShape(*shape);
    else
        appendContents(layer);
    if (!nativeChildren.empty())
        appendNativeChildren(layer);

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

void LayerTreeSnapshot::snapshotWindow(GtkSnapshot* target, Window& window, int scale) {
    // Built apart and appended without what opaque colours over it hide.
    GtkSnapshot* snapshot = gtk_snapshot_new();
    State& s = *m_state;
    s.snapshot = snapshot;
    s.scale = std::max(1, scale);
    const Size size = window.size();
    const GdkRGBA background = rgba(window.backgroundColor());
    const graphene_rect_t all = grapheneRect(Rect(0, 0, size.width, size.height));
    gtk_snapshot_append_color(snapshot, &background, &all);
    ++s.generation;
    // The pointer's window: the front overlay that is seen, as the host's input has it, else the window itself.
    const Window* front = &window;
    for (const auto& child : window.childWindows())
        if (child->isShownInParentHost())
            front = child.get();
    const auto frameView = window.frameView(); // a drawing view may replace it
    s.drawingFrontWindow = front == &window;
    s.drawView(*frameView);
    appendFocusRing(snapshot, window);
    // Overlays lie over the content at their own alpha, with their tint behind their views.
    for (const auto& child : window.childWindows()) {
        const double alpha = std::clamp(child->alphaValue(), 0.0, 1.0);
        if (!child->drawsInParentHost() || alpha <= 0)
            continue;
        gtk_snapshot_push_opacity(snapshot, alpha);
        const GdkRGBA tint = rgba(child->backgroundColor());
        gtk_snapshot_append_color(snapshot, &tint, &all);
        const auto childFrameView = child->frameView();
        s.drawingFrontWindow = front == child.get();
        s.drawView(*childFrameView);
        appendFocusRing(snapshot, *child);
        gtk_snapshot_pop(snapshot);
    }
    s.drawingFrontWindow = true;
    s.snapshot = nullptr;
    std::erase_if(s.contents, [&](auto& entry) { return entry.second.seen != s.generation; });
    std::erase_if(s.loggedNonFinite, [](auto& entry) { return entry.second.expired(); });
    appendShown(target, snapshot);
}

bool LayerTreeSnapshot::snapshotLayer(GtkSnapshot* target, Layer& layer, int scale) {
    const auto parent = layer.superlayer();
    const auto toHost = parent ? hostTransform(*parent) : std::nullopt;
    if (!toHost)
        return false;
    State& s = *m_state;
    GtkSnapshot* snapshot = gtk_snapshot_new();
    s.snapshot = snapshot;
    s.scale = std::max(1, scale);
    s.settingTargets = false;
    applyTransform(snapshot, *toHost);
    s.drawLayer(layer, parent->flattensSublayers());
    s.settingTargets = true;
    s.snapshot = nullptr;
    appendShown(target, snapshot);
    return true;
}

void LayerTreeSnapshot::addNativeChild(GtkWidget* child, const std::shared_ptr<Layer>& layer) {
    removeNativeChild(child);
    m_state->nativeChildren.push_back({child, layer});
}

void LayerTreeSnapshot::removeNativeChild(GtkWidget* child) {
    std::erase_if(m_state->nativeChildren, [child](auto& c) { return c.widget == child; });
}

void LayerTreeSnapshot::allocateNativeChildren() {
    for (const auto& child : m_state->nativeChildren) {
        const auto layer = child.layer.lock();
        const auto toHost = layer ? hostTransform(*layer) : std::nullopt;
        if (!toHost) {
            gtk_widget_set_child_visible(child.widget, false);
            continue;
        }
        gtk_widget_set_child_visible(child.widget, true);
        const Rect bounds = layer->bounds();
        const Transform3D t = Transform3D::makeTranslation(bounds.origin.x, bounds.origin.y, 0).concat(*toHost);
        gtk_widget_allocate(child.widget, static_cast<int>(std::lround(bounds.size.width)),
                            static_cast<int>(std::lround(bounds.size.height)), -1, gskTransform(t));
    }
}

std::size_t LayerTreeSnapshot::cachedContentsCount() const {
    return m_state->contents.size();
}

} // namespace tarvel::ui
