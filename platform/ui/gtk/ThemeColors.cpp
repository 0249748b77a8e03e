#include "platform/ui/gtk/ThemeColors.h"

#include <gtk/gtk.h>

namespace tarvel::ui {

std::optional<Color> themeFocusColor() {
    if (!gtk_is_initialized())
        return std::nullopt;
    // An unrooted widget reads the display's theme; GTK has no other way to name a theme colour.
    static GtkWidget* probe = GTK_WIDGET(g_object_ref_sink(gtk_label_new(nullptr)));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStyleContext* style = gtk_widget_get_style_context(probe);
    GdkRGBA colour;
    for (const char* name : {"accent_color", "theme_selected_bg_color"})
        if (gtk_style_context_lookup_color(style, name, &colour))
            return Color::sRGB(colour.red, colour.green, colour.blue, colour.alpha);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return std::nullopt;
}

} // namespace tarvel::ui
