#include "platform/ui/gtk/ScrollerStyleSetting.h"

#include <gtk/gtk.h>

#include "platform/ui/MainThread.h"
#include "platform/ui/ScrollerStyle.h"

namespace tarvel::ui {
namespace {

void readSetting(GtkSettings* settings) {
    gboolean overlay = TRUE;
    g_object_get(settings, "gtk-overlay-scrolling", &overlay, nullptr);
    setPreferredScrollerStyle(overlay ? ScrollerStyle::overlay : ScrollerStyle::legacy);
}

} // namespace

void followDesktopScrollerStyle() {
    TARVEL_UI_ASSERT_MAIN();
    static bool following = false;
    GtkSettings* settings = gtk_settings_get_default();
    if (following || !settings)
        return;
    following = true;
    // GTK keeps the display's settings for the process, so the handler is never disconnected.
    g_signal_connect(settings, "notify::gtk-overlay-scrolling",
                     G_CALLBACK(+[](GtkSettings* changed, GParamSpec*, gpointer) { readSetting(changed); }), nullptr);
    readSetting(settings);
}

} // namespace tarvel::ui
