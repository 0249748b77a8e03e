#include "platform/ui/gtk/WindowFrameStyle.h"

#include <cstdlib>

#include <gtk/gtk.h>

namespace tarvel::ui {
namespace {

// A ring of the width inside the window's padding box: one strip an edge, each an inset shadow moved along one axis.
std::string strips(int width, const std::string& colour) {
    const std::string w = std::to_string(width) + "px";
    return "inset " + w + " 0 " + colour + ", inset -" + w + " 0 " + colour + ", inset 0 " + w + " " + colour +
           ", inset 0 -" + w + " " + colour;
}

// The theme's own list in its order (GTK draws the first ring first): the border's colour four pixels wide, the
// base colour (the background's when the window is in the back) three pixels wide over it, and the top highlight.
// Maximized, tiled and full-screen windows and pop-ups keep the theme's later rules, which draw no such frame.
std::string rule(const char* state, const char* ring, const char* highlight) {
    return std::string("window.solid-csd.") + kWindowFrameClass +
           ":not(.maximized):not(.fullscreen):not(.tiled):not(.tiled-top):not(.tiled-left):not(.tiled-right)"
           ":not(.tiled-bottom):not(.popup)" +
           state + " { box-shadow: " + strips(4, "@borders") + ", " + strips(3, ring) + ", inset 0 1px " + highlight +
           "; }\n";
}

struct Follower {
    GtkCssProvider* provider = nullptr;
    std::string loaded;

    void update() {
        GtkSettings* settings = gtk_settings_get_default();
        if (!settings)
            return;
        gchar* name = nullptr;
        gboolean dark = FALSE;
        g_object_get(settings, "gtk-theme-name", &name, "gtk-application-prefer-dark-theme", &dark, nullptr);
        const char* forced = std::getenv("GTK_THEME"); // GTK's own override of the setting
        const std::string rules = windowFrameRules(forced && *forced ? forced : (name ? name : ""), dark);
        g_free(name);
        if (rules == loaded)
            return;
        loaded = rules;
        gtk_css_provider_load_from_data(provider, rules.c_str(), static_cast<gssize>(rules.size()));
    }
};

} // namespace

std::string windowFrameRules(const std::string& themeName, bool preferDark) {
    std::string name = themeName;
    bool dark = preferDark;
    if (const auto colon = name.find(':'); colon != std::string::npos) {
        const std::string variant = name.substr(colon + 1);
        name.resize(colon);
        if (variant != "dark" && variant != "light" && !variant.empty())
            return {};
        if (!variant.empty())
            dark = variant == "dark";
    }
    if (name == "Adwaita-dark" || name == "Default-dark") {
        dark = true;
    } else if (!name.empty() && name != "Adwaita" && name != "Default") {
        return {}; // another theme, high contrast among them: its own frame
    }
    const char* highlight = dark ? "alpha(@theme_fg_color, 0.07)" : "rgba(255, 255, 255, 0.8)";
    return rule("", "@theme_base_color", highlight) + rule(":backdrop", "@theme_bg_color", highlight);
}

void followWindowFrameStyle() {
    static Follower* follower = nullptr; // the display's for the program's life
    GdkDisplay* display = gdk_display_get_default();
    if (follower || !display)
        return;
    follower = new Follower();
    follower->provider = gtk_css_provider_new();
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(follower->provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    follower->update();
    const auto changed = +[](GObject*, GParamSpec*, gpointer data) { static_cast<Follower*>(data)->update(); };
    GtkSettings* settings = gtk_settings_get_default();
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(changed), follower);
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(changed), follower);
}

} // namespace tarvel::ui
