#include "platform/ui/gtk/AnimationSetting.h"

#include <gtk/gtk.h>

#include "platform/ui/MainThread.h"

namespace tarvel::ui {
namespace {

std::function<void(bool)>& applier() {
    static auto* apply = new std::function<void(bool)>(); // the settings' handler may run at exit
    return *apply;
}

void readSetting(GtkSettings* settings) {
    gboolean enabled = TRUE;
    g_object_get(settings, "gtk-enable-animations", &enabled, nullptr);
    if (const auto apply = applier()) // a copy: the call may replace it
        apply(enabled != FALSE);
}

} // namespace

void followDesktopAnimations(std::function<void(bool enabled)> apply) {
    TARVEL_UI_ASSERT_MAIN();
    static bool following = false;
    applier() = std::move(apply);
    GtkSettings* settings = gtk_is_initialized() ? gtk_settings_get_default() : nullptr;
    if (!settings) // no display: nothing to follow
        return;
    if (!following) {
        following = true;
        // GTK keeps the display's settings for the process, so the handler is never disconnected.
        g_signal_connect(settings, "notify::gtk-enable-animations",
                         G_CALLBACK(+[](GtkSettings* changed, GParamSpec*, gpointer) { readSetting(changed); }),
                         nullptr);
    }
    readSetting(settings);
}

} // namespace tarvel::ui
