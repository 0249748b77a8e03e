#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/ui/gtk/ThemeColors.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::ui {
namespace {

// The theme's focus colour in each of its variants: a colour the theme defines (not the built-in fallback's
// absence), opaque and blue in the default theme, read anew when the variant changes.
TEST(ThemeColors, TheFocusColourComesFromTheThemeInBothVariants) {
    test::initGtk();
    GtkSettings* settings = gtk_settings_get_default();
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    for (const bool variant : {false, true}) {
        SCOPED_TRACE(variant ? "dark" : "light");
        g_object_set(settings, "gtk-application-prefer-dark-theme", variant ? TRUE : FALSE, nullptr);
        const auto colour = themeFocusColor();
        ASSERT_TRUE(colour);
        const auto rgba = colour->rgba();
        EXPECT_EQ(rgba.alpha, 1.0);
        EXPECT_GT(rgba.blue, rgba.red + 0.3) << "the default theme's accent is a blue";
    }
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

} // namespace
} // namespace tarvel::ui
