#include "platform/ui/gtk/testsupport/WidgetPicture.h"

#include <utility>

#include <gtest/gtest.h>

namespace tarvel::test {

namespace {

WidgetPicture pictureOf(GdkTexture* texture) {
    WidgetPicture picture;
    picture.width = gdk_texture_get_width(texture);
    picture.height = gdk_texture_get_height(texture);
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    // Native-endian ARGB: on little-endian machines the bytes run B, G, R, A.
    gdk_texture_download(texture, picture.pixels.data(), static_cast<gsize>(picture.width) * 4);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
        std::swap(picture.pixels[i], picture.pixels[i + 2]);
    return picture;
}

} // namespace

double WidgetPicture::luminance(double x, double y) const {
    const guchar* p = &pixels[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
    return (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0;
}

double WidgetPicture::luminanceOverWhite(double x, double y) const {
    const guchar* p = &pixels[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
    const double alpha = p[3] / 255.0;
    const auto over = [&](guchar c) { return c / 255.0 + (1 - alpha); };
    return 0.299 * over(p[0]) + 0.587 * over(p[1]) + 0.114 * over(p[2]);
}

WidgetPicture renderWidget(GtkWidget* widget, const std::string& path) {
    WidgetPicture picture;
    picture.width = gtk_widget_get_width(widget);
    picture.height = gtk_widget_get_height(widget);
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, picture.width, picture.height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node)
        return picture;
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
    const graphene_rect_t viewport =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(picture.width), static_cast<float>(picture.height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    gdk_texture_save_to_png(texture, path.c_str());
    picture = pictureOf(texture);
    g_object_unref(texture);
    return picture;
}

WidgetPicture loadPicture(const std::string& path) {
    GdkTexture* texture = gdk_texture_new_from_filename(path.c_str(), nullptr);
    if (!texture)
        return {};
    auto picture = pictureOf(texture);
    g_object_unref(texture);
    return picture;
}

GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
    if (match(root))
        return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findWidget(child, match))
            return found;
    return nullptr;
}

graphene_rect_t boundsIn(GtkWidget* widget, GtkWidget* ancestor) {
    graphene_rect_t bounds{};
    EXPECT_TRUE(gtk_widget_compute_bounds(widget, ancestor, &bounds));
    return bounds;
}

} // namespace tarvel::test
