#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/ui/gtk/AnimationSetting.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::ui {
namespace {

TEST(AnimationSetting, PassesGtksEnableAnimationsNowAndOnEachChangeToTheLatestReceiver) {
    test::initGtk();
    GtkSettings* settings = gtk_settings_get_default();
    ASSERT_NE(settings, nullptr);
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    std::vector<bool> first, second;
    followDesktopAnimations([&](bool enabled) { first.push_back(enabled); });
    EXPECT_EQ(first, std::vector<bool>{false}) << "read at once";
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_EQ(first, (std::vector<bool>{false, true}));

    followDesktopAnimations([&](bool enabled) { second.push_back(enabled); }); // replaces, no second handler
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    EXPECT_EQ(first, (std::vector<bool>{false, true}));
    EXPECT_EQ(second, (std::vector<bool>{true, false}));

    followDesktopAnimations({});
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_EQ(second, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace tarvel::ui
