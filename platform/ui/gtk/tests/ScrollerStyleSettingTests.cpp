#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScrollerStyle.h"
#include "platform/ui/gtk/ScrollerStyleSetting.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::ui {
namespace {

TEST(ScrollerStyleSetting, FollowsGtksOverlayScrollingAndPostsEachChangeOnce) {
    test::initGtk();
    GtkSettings* settings = gtk_settings_get_default();
    ASSERT_NE(settings, nullptr);
    g_object_set(settings, "gtk-overlay-scrolling", FALSE, nullptr);
    followDesktopScrollerStyle();
    EXPECT_EQ(preferredScrollerStyle(), ScrollerStyle::legacy);

    int posts = 0;
    auto observation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kPreferredScrollerStyleDidChange), [&](const platform::Notification&) { ++posts; });
    g_object_set(settings, "gtk-overlay-scrolling", TRUE, nullptr);
    EXPECT_EQ(preferredScrollerStyle(), ScrollerStyle::overlay);
    EXPECT_EQ(posts, 1);
    followDesktopScrollerStyle(); // once per process: no second handler
    g_object_set(settings, "gtk-overlay-scrolling", FALSE, nullptr);
    EXPECT_EQ(preferredScrollerStyle(), ScrollerStyle::legacy);
    EXPECT_EQ(posts, 2);
    g_object_set(settings, "gtk-overlay-scrolling", TRUE, nullptr);
}

} // namespace
} // namespace tarvel::ui
