#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/ui/gtk/HiddenNodes.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::ui {
namespace {

constexpr int kPictureWidth = 200, kPictureHeight = 100;

struct HeldNode {
    explicit HeldNode(GskRenderNode* made = nullptr) : node(made) {}
    ~HeldNode() {
        if (node)
            gsk_render_node_unref(node);
    }
    HeldNode(const HeldNode&) = delete;
    HeldNode& operator=(const HeldNode&) = delete;
    GskRenderNode* get() const { return node; }
    GskRenderNode* node;
};

GskRenderNode* colourNode(float x, float y, float w, float h, GdkRGBA rgba) {
    const graphene_rect_t r = GRAPHENE_RECT_INIT(x, y, w, h);
    return gsk_color_node_new(&rgba, &r);
}

constexpr GdkRGBA kWhite{1, 1, 1, 1}, kBlack{0, 0, 0, 1}, kGreen{0, 0.6f, 0, 1}, kBlue{0, 0, 0.8f, 1};

// A texture of four colours, so a picture shows whether it was drawn.
GskRenderNode* textureNode(float x, float y, float w, float h) {
    static const guint32 pixels[4] = {0xffff0000, 0xff00ff00, 0x800000ff, 0xffffff00};
    GBytes* bytes = g_bytes_new(pixels, sizeof pixels);
    GdkTexture* made = gdk_memory_texture_new(2, 2, GDK_MEMORY_DEFAULT, bytes, 8);
    g_bytes_unref(bytes);
    const graphene_rect_t r = GRAPHENE_RECT_INIT(x, y, w, h);
    GskRenderNode* node = gsk_texture_node_new(made, &r);
    g_object_unref(made);
    return node;
}

GskRenderNode* containerNode(std::vector<GskRenderNode*> children) {
    GskRenderNode* node = gsk_container_node_new(children.data(), static_cast<guint>(children.size()));
    for (GskRenderNode* child : children)
        gsk_render_node_unref(child);
    return node;
}

template <typename Make> GskRenderNode* wrapped(GskRenderNode* child, Make make) {
    GskRenderNode* node = make(child);
    gsk_render_node_unref(child);
    return node;
}

bool holds(GskRenderNode* tree, GskRenderNode* wanted) {
    if (!tree)
        return false;
    if (tree == wanted)
        return true;
    switch (gsk_render_node_get_node_type(tree)) {
    case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(tree); ++i)
            if (holds(gsk_container_node_get_child(tree, i), wanted))
                return true;
        return false;
    case GSK_CLIP_NODE:
        return holds(gsk_clip_node_get_child(tree), wanted);
    case GSK_ROUNDED_CLIP_NODE:
        return holds(gsk_rounded_clip_node_get_child(tree), wanted);
    case GSK_OPACITY_NODE:
        return holds(gsk_opacity_node_get_child(tree), wanted);
    case GSK_TRANSFORM_NODE:
        return holds(gsk_transform_node_get_child(tree), wanted);
    default:
        return false;
    }
}

std::vector<unsigned char> pictureOf(GskRenderNode* tree) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPictureWidth, kPictureHeight);
    cairo_t* cairo = cairo_create(surface);
    if (tree)
        gsk_render_node_draw(tree, cairo);
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> bytes(data, data + cairo_image_surface_get_stride(surface) * kPictureHeight);
    cairo_surface_destroy(surface);
    return bytes;
}

TEST(HiddenNodes, WhatOpaqueColoursDrawnLaterHideWhollyIsLeftOutAndThePictureStaysTheSame) {
    test::initGtk();
    GskRenderNode* background = colourNode(0, 0, kPictureWidth, kPictureHeight, kWhite); // under the frame's black
    GskRenderNode* frame = colourNode(0, 0, kPictureWidth, kPictureHeight, kBlack); // under the two columns together
    GskRenderNode* underLeft = textureNode(10, 10, 50, 50);
    GskRenderNode* acrossBoth = textureNode(90, 10, 20, 20); // under the two columns together
    GskRenderNode* left = colourNode(0, 0, 100, kPictureHeight, kGreen);
    GskRenderNode* right = colourNode(100, 0, 100, kPictureHeight, kBlue);
    GskRenderNode* onTop = textureNode(150, 20, 20, 20);
    GskRenderNode* translucent = colourNode(20, 20, 30, 30, GdkRGBA{1, 0, 0, 0.5f});
    for (GskRenderNode* node : {background, frame, underLeft, acrossBoth, left, right, onTop, translucent})
        gsk_render_node_ref(node);
    const HeldNode tree(
        containerNode({background, frame, containerNode({underLeft, acrossBoth}), left, right, onTop, translucent}));
    const HeldNode shown(withoutHiddenNodes(tree.get()));

    for (GskRenderNode* hidden : {background, frame, underLeft, acrossBoth})
        EXPECT_FALSE(holds(shown.get(), hidden));
    for (GskRenderNode* kept : {left, right, onTop, translucent})
        EXPECT_TRUE(holds(shown.get(), kept));
    EXPECT_EQ(pictureOf(shown.get()), pictureOf(tree.get()));
    for (GskRenderNode* node : {background, frame, underLeft, acrossBoth, left, right, onTop, translucent})
        gsk_render_node_unref(node);

    const HeldNode nothingHidden(containerNode({colourNode(0, 0, 50, 50, kGreen), textureNode(10, 10, 60, 60)}));
    const HeldNode same(withoutHiddenNodes(nothingHidden.get()));
    EXPECT_EQ(same.get(), nothingHidden.get()) << "an unchanged tree is handed back as it is";
}

TEST(HiddenNodes, OnlyWhatPaintsWholePixelsOpaqueCovers) {
    test::initGtk();
    const graphene_rect_t wide = GRAPHENE_RECT_INIT(0, 0, 120, 100), narrow = GRAPHENE_RECT_INIT(0, 0, 40, 100);
    const GskRoundedRect rounded = [] {
        GskRoundedRect r;
        const graphene_rect_t square = GRAPHENE_RECT_INIT(0, 0, 100, 100);
        gsk_rounded_rect_init_from_rect(&r, &square, 12);
        return r;
    }();
    struct Case {
        const char* what;
        std::function<GskRenderNode*()> cover; // over a texture at (10, 10, 50, 50)
        bool hides;
    };
    const std::vector<Case> cases = {
        {"an opaque colour", [] { return colourNode(0, 0, 100, 100, kGreen); }, true},
        {"edges inside the texture's pixels", [] { return colourNode(10.5f, 10.5f, 49.0f, 49.0f, kGreen); }, false},
        {"edges on the texture's half pixels", [] { return colourNode(9.5f, 9.5f, 51.0f, 51.0f, kGreen); }, true},
        {"nearly opaque",
         [] {
             return colourNode(0, 0, 100, 100, GdkRGBA{0, 0.6f, 0, 0.99f});
         },
         false},
        {"under an opacity",
         [] {
             return wrapped(colourNode(0, 0, 100, 100, kGreen),
                            [](GskRenderNode* c) { return gsk_opacity_node_new(c, 0.9f); });
         },
         false},
        {"under full opacity",
         [] {
             return wrapped(colourNode(0, 0, 100, 100, kGreen),
                            [](GskRenderNode* c) { return gsk_opacity_node_new(c, 1); });
         },
         true},
        {"under a rounded clip",
         [&] {
             return wrapped(colourNode(0, 0, 100, 100, kGreen),
                            [&](GskRenderNode* c) { return gsk_rounded_clip_node_new(c, &rounded); });
         },
         false},
        {"clipped short of the texture",
         [&] {
             return wrapped(colourNode(0, 0, 100, 100, kGreen),
                            [&](GskRenderNode* c) { return gsk_clip_node_new(c, &narrow); });
         },
         false},
        {"clipped beyond the texture",
         [&] {
             return wrapped(colourNode(0, 0, 100, 100, kGreen),
                            [&](GskRenderNode* c) { return gsk_clip_node_new(c, &wide); });
         },
         true},
        {"moved onto it",
         [] {
             return wrapped(colourNode(-100, 0, 100, 100, kGreen), [](GskRenderNode* c) {
                 const graphene_point_t by = GRAPHENE_POINT_INIT(100, 0);
                 GskTransform* moved = gsk_transform_translate(nullptr, &by);
                 GskRenderNode* node = gsk_transform_node_new(c, moved);
                 gsk_transform_unref(moved);
                 return node;
             });
         },
         true},
        {"moved off it",
         [] {
             return wrapped(colourNode(0, 0, 100, 100, kGreen), [](GskRenderNode* c) {
                 const graphene_point_t by = GRAPHENE_POINT_INIT(55, 0);
                 GskTransform* moved = gsk_transform_translate(nullptr, &by);
                 GskRenderNode* node = gsk_transform_node_new(c, moved);
                 gsk_transform_unref(moved);
                 return node;
             });
         },
         false},
        {"turned",
         [] {
             return wrapped(colourNode(0, 0, 100, 100, kGreen), [](GskRenderNode* c) {
                 GskTransform* turned = gsk_transform_rotate(nullptr, 1);
                 GskRenderNode* node = gsk_transform_node_new(c, turned);
                 gsk_transform_unref(turned);
                 return node;
             });
         },
         false},
    };
    for (const Case& c : cases) {
        GskRenderNode* beneath = gsk_render_node_ref(textureNode(10, 10, 50, 50));
        const HeldNode tree(
            containerNode({colourNode(0, 0, kPictureWidth, kPictureHeight, kWhite), beneath, c.cover()}));
        const HeldNode shown(withoutHiddenNodes(tree.get()));
        EXPECT_EQ(!holds(shown.get(), beneath), c.hides) << c.what;
        EXPECT_EQ(pictureOf(shown.get()), pictureOf(tree.get())) << c.what;
        gsk_render_node_unref(beneath);
    }
}

} // namespace
} // namespace tarvel::ui
