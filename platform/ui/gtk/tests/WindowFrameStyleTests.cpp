#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/WindowFrameStyle.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::ui {
namespace {

int insetShadowsIn(GskRenderNode* node) {
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_INSET_SHADOW_NODE:
        return 1;
    case GSK_CONTAINER_NODE: {
        int found = 0;
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            found += insetShadowsIn(gsk_container_node_get_child(node, i));
        return found;
    }
    case GSK_TRANSFORM_NODE:
        return insetShadowsIn(gsk_transform_node_get_child(node));
    case GSK_CLIP_NODE:
        return insetShadowsIn(gsk_clip_node_get_child(node));
    case GSK_ROUNDED_CLIP_NODE:
        return insetShadowsIn(gsk_rounded_clip_node_get_child(node));
    case GSK_OPACITY_NODE:
        return insetShadowsIn(gsk_opacity_node_get_child(node));
    default:
        return 0;
    }
}

struct FramePicture {
    std::vector<guchar> pixels;
    int insetShadows = 0;
};

// The whole window, its frame outside the widget's own box included, drawn by the window's own renderer.
FramePicture frameOf(GtkWidget* window) {
    FramePicture picture;
    GdkPaintable* paintable = gtk_widget_paintable_new(window);
    const int width = gdk_paintable_get_intrinsic_width(paintable);
    const int height = gdk_paintable_get_intrinsic_height(paintable);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    g_object_unref(paintable);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node || width <= 0 || height <= 0)
        return picture;
    picture.insetShadows = insetShadowsIn(node);
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window)), node, &viewport);
    gsk_render_node_unref(node);
    picture.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    gdk_texture_download(texture, picture.pixels.data(), static_cast<gsize>(width) * 4);
    g_object_unref(texture);
    return picture;
}

TEST(WindowFrameStyle, TheBuiltInThemesFrameIsDrawnAsStripsWithTheSamePixels) {
    test::initGtk();
    followWindowFrameStyle();
    GtkSettings* settings = gtk_settings_get_default();
    gchar* themeName = nullptr;
    gboolean preferredDark = FALSE;
    g_object_get(settings, "gtk-theme-name", &themeName, "gtk-application-prefer-dark-theme", &preferredDark, nullptr);
    g_object_set(settings, "gtk-theme-name", "Adwaita", nullptr);

    GtkWidget* window = gtk_window_new();
    GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0); // as the program's windows: drawn by GTK
    gtk_widget_set_visible(titlebar, false);
    gtk_window_set_titlebar(GTK_WINDOW(window), titlebar);
    gtk_window_set_default_size(GTK_WINDOW(window), 240, 160);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(window); }));
    test::waitForFrames(window, 1);
    if (!gtk_widget_has_css_class(window, "solid-csd")) {
        gtk_window_destroy(GTK_WINDOW(window));
        GTEST_SKIP() << "the display has a compositor: GTK draws no solid frame";
    }

    for (const bool dark : {false, true}) {
        for (const bool back : {false, true}) {
            const std::string what = std::string(dark ? "dark" : "light") + (back ? ", in the back" : ", in front");
            g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
            if (back)
                gtk_widget_set_state_flags(window, GTK_STATE_FLAG_BACKDROP, false);
            else
                gtk_widget_unset_state_flags(window, GTK_STATE_FLAG_BACKDROP);
            gtk_widget_remove_css_class(window, kWindowFrameClass);
            test::waitForFrames(window, 1);
            const FramePicture theirs = frameOf(window);
            gtk_widget_add_css_class(window, kWindowFrameClass);
            test::waitForFrames(window, 1);
            const FramePicture ours = frameOf(window);
            ASSERT_FALSE(theirs.pixels.empty()) << what;
            EXPECT_GT(theirs.insetShadows, 0) << what << ": the theme's frame, spread over the window";
            EXPECT_EQ(ours.insetShadows, 0) << what;
            EXPECT_TRUE(ours.pixels == theirs.pixels) << what << ": the frame's pixels";
        }
    }

    gtk_window_destroy(GTK_WINDOW(window));
    g_object_set(settings, "gtk-theme-name", themeName, "gtk-application-prefer-dark-theme", preferredDark, nullptr);
    g_free(themeName);
}

TEST(WindowFrameStyle, OnlyTheBuiltInThemeInItsLightAndDarkVariantsIsRestyled) {
    const std::string dark = "alpha(@theme_fg_color, 0.07)";
    struct Case {
        const char* theme;
        bool preferDark;
        bool restyled;
        bool darkHighlight;
    };
    for (const Case& c :
         {Case{"Adwaita", false, true, false}, Case{"Default", true, true, true}, Case{"", false, true, false},
          Case{"Adwaita:dark", false, true, true}, Case{"Adwaita:light", true, true, false},
          Case{"Adwaita-dark", false, true, true}, Case{"HighContrast", false, false, false},
          Case{"Adwaita:hc", false, false, false}, Case{"Breeze", false, false, false}}) {
        const std::string rules = windowFrameRules(c.theme, c.preferDark);
        EXPECT_EQ(!rules.empty(), c.restyled) << c.theme;
        if (c.restyled) {
            EXPECT_EQ(rules.find(dark) != std::string::npos, c.darkHighlight) << c.theme;
        }
    }
}

} // namespace
} // namespace tarvel::ui
