#include "platform/ui/gtk/HiddenNodes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <gtk/gtk.h>

namespace tarvel::ui {
namespace {

constexpr double kFar = 1e9; // beyond any window; keeps the region's integers in range

bool isFinite(const graphene_rect_t& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

int clamped(double v) {
    return static_cast<int>(std::clamp(v, -kFar, kFar));
}

// Walks the tree from the front: the region holds, in the host's coordinates, the pixels painted opaque by the
// nodes after the one being looked at, so a node inside it draws nothing that shows.
class Culler {
public:
    Culler() : m_covered(cairo_region_create()) {}
    ~Culler() { cairo_region_destroy(m_covered); }
    Culler(const Culler&) = delete;
    Culler& operator=(const Culler&) = delete;

    // A new reference to the node or what is left of it; null when nothing of it shows. The offset takes the node's
    // coordinates into the host's; the clip is in the host's.
    GskRenderNode* visit(GskRenderNode* node, double dx, double dy, const std::optional<graphene_rect_t>& clip,
                         bool covers) {
        graphene_rect_t bounds;
        gsk_render_node_get_bounds(node, &bounds);
        bounds.origin.x += static_cast<float>(dx);
        bounds.origin.y += static_cast<float>(dy);
        const GskRenderNodeType type = gsk_render_node_get_node_type(node);
        // A projection's bounds are not trusted to hold all it draws: it is drawn as it is, and covers nothing.
        if (!isFinite(bounds) ||
            (type == GSK_TRANSFORM_NODE &&
             gsk_transform_get_category(gsk_transform_node_get_transform(node)) < GSK_TRANSFORM_CATEGORY_2D))
            return gsk_render_node_ref(node);
        graphene_rect_t shown = bounds;
        if (clip && !graphene_rect_intersection(&bounds, &*clip, &shown))
            return nullptr;
        if (isHidden(shown))
            return nullptr;
        switch (type) {
        case GSK_CONTAINER_NODE:
            return visitContainer(node, dx, dy, clip, covers);
        case GSK_CLIP_NODE: {
            const auto narrowed = narrowedClip(*gsk_clip_node_get_clip(node), dx, dy, clip);
            if (!narrowed)
                return nullptr;
            return rebuilt(
                node, visit(gsk_clip_node_get_child(node), dx, dy, narrowed, covers), gsk_clip_node_get_child(node),
                [&](GskRenderNode* child) { return gsk_clip_node_new(child, gsk_clip_node_get_clip(node)); });
        }
        case GSK_ROUNDED_CLIP_NODE: {
            // Cut corners: what is inside covers less than its rectangle.
            const GskRoundedRect* rounded = gsk_rounded_clip_node_get_clip(node);
            const auto narrowed = narrowedClip(rounded->bounds, dx, dy, clip);
            if (!narrowed)
                return nullptr;
            return rebuilt(node, visit(gsk_rounded_clip_node_get_child(node), dx, dy, narrowed, false),
                           gsk_rounded_clip_node_get_child(node),
                           [&](GskRenderNode* child) { return gsk_rounded_clip_node_new(child, rounded); });
        }
        case GSK_OPACITY_NODE: {
            const float opacity = gsk_opacity_node_get_opacity(node);
            return rebuilt(node, visit(gsk_opacity_node_get_child(node), dx, dy, clip, covers && opacity >= 1),
                           gsk_opacity_node_get_child(node),
                           [&](GskRenderNode* child) { return gsk_opacity_node_new(child, opacity); });
        }
        case GSK_TRANSFORM_NODE: {
            GskTransform* transform = gsk_transform_node_get_transform(node);
            if (gsk_transform_get_category(transform) < GSK_TRANSFORM_CATEGORY_2D_TRANSLATE)
                return gsk_render_node_ref(node); // turned or scaled: drawn as it is, and covers nothing
            float tx = 0, ty = 0;
            gsk_transform_to_translate(transform, &tx, &ty);
            return rebuilt(node, visit(gsk_transform_node_get_child(node), dx + tx, dy + ty, clip, covers),
                           gsk_transform_node_get_child(node),
                           [&](GskRenderNode* child) { return gsk_transform_node_new(child, transform); });
        }
        case GSK_COLOR_NODE:
            if (covers && gsk_color_node_get_color(node)->alpha >= 1)
                cover(shown);
            return gsk_render_node_ref(node);
        default:
            return gsk_render_node_ref(node);
        }
    }

private:
    // A clip node's rectangle in the host's coordinates, inside the clip already in force; none where they miss.
    static std::optional<graphene_rect_t> narrowedClip(graphene_rect_t inner, double dx, double dy,
                                                       const std::optional<graphene_rect_t>& clip) {
        inner.origin.x += static_cast<float>(dx);
        inner.origin.y += static_cast<float>(dy);
        graphene_rect_t narrowed = inner;
        if (clip && !graphene_rect_intersection(&inner, &*clip, &narrowed))
            return std::nullopt;
        return narrowed;
    }

    // Every pixel the area could touch (its rectangle rounded outwards) is painted opaque after it.
    bool isHidden(const graphene_rect_t& area) const {
        if (area.size.width <= 0 || area.size.height <= 0)
            return true;
        const int x0 = clamped(std::floor(area.origin.x)), y0 = clamped(std::floor(area.origin.y));
        const int x1 = clamped(std::ceil(area.origin.x + area.size.width));
        const int y1 = clamped(std::ceil(area.origin.y + area.size.height));
        const cairo_rectangle_int_t r{x0, y0, x1 - x0, y1 - y0};
        return cairo_region_contains_rectangle(m_covered, &r) == CAIRO_REGION_OVERLAP_IN;
    }

    // The pixels an opaque area paints whole: its rectangle rounded inwards (a part-covered edge pixel shows what
    // lies beneath).
    void cover(const graphene_rect_t& area) {
        const int x0 = clamped(std::ceil(area.origin.x)), y0 = clamped(std::ceil(area.origin.y));
        const int x1 = clamped(std::floor(area.origin.x + area.size.width));
        const int y1 = clamped(std::floor(area.origin.y + area.size.height));
        if (x1 <= x0 || y1 <= y0)
            return;
        const cairo_rectangle_int_t r{x0, y0, x1 - x0, y1 - y0};
        cairo_region_union_rectangle(m_covered, &r);
    }

    GskRenderNode* visitContainer(GskRenderNode* node, double dx, double dy, const std::optional<graphene_rect_t>& clip,
                                  bool covers) {
        const guint count = gsk_container_node_get_n_children(node);
        std::vector<GskRenderNode*> kept(count, nullptr);
        bool changed = false;
        for (guint i = count; i-- > 0;) {
            GskRenderNode* child = gsk_container_node_get_child(node, i);
            kept[i] = visit(child, dx, dy, clip, covers);
            changed = changed || kept[i] != child;
        }
        GskRenderNode* result = nullptr;
        if (!changed) {
            result = gsk_render_node_ref(node);
        } else {
            std::vector<GskRenderNode*> children;
            children.reserve(count);
            for (GskRenderNode* child : kept)
                if (child)
                    children.push_back(child);
            if (!children.empty())
                result = gsk_container_node_new(children.data(), static_cast<guint>(children.size()));
        }
        for (GskRenderNode* child : kept)
            if (child)
                gsk_render_node_unref(child);
        return result;
    }

    // The node again over what is left of its child: itself when the child is unchanged, nothing when it is gone.
    template <typename Make>
    static GskRenderNode* rebuilt(GskRenderNode* node, GskRenderNode* left, GskRenderNode* child, Make make) {
        if (!left)
            return nullptr;
        GskRenderNode* result = left == child ? gsk_render_node_ref(node) : make(left);
        gsk_render_node_unref(left);
        return result;
    }

    cairo_region_t* m_covered;
};

} // namespace

GskRenderNode* withoutHiddenNodes(GskRenderNode* root) {
    if (!root)
        return nullptr;
    Culler culler;
    return culler.visit(root, 0, 0, std::nullopt, true);
}

} // namespace tarvel::ui
