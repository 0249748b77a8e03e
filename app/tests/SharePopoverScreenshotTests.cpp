#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/SharePopover.h"
#include "app/core/SharingPicker.h"
#include "app/core/tests/SharingTestSupport.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::app {
namespace {

GtkWidget* sharePopoverOf(GtkWidget* host) {
    for (GtkWidget* child = gtk_widget_get_first_child(host); child; child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER(child) && gtk_widget_has_css_class(child, "tarvel-share"))
            return child;
    return nullptr;
}

GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
    if (match(root))
        return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findWidget(child, match))
            return found;
    return nullptr;
}

// The popover rendered once by its own renderer into "<name>.png", with its pixels kept for probes.
struct Picture {
    int width = 0, height = 0;
    std::vector<guchar> pixels; // R8G8B8A8 premultiplied
    double luminance(int x, int y) const {
        const guchar* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        const double alpha = p[3] / 255.0;
        // Over white, as the popover is seen on a light window.
        const auto over = [&](guchar c) { return c / 255.0 + (1 - alpha); };
        return 0.299 * over(p[0]) + 0.587 * over(p[1]) + 0.114 * over(p[2]);
    }
};

Picture render(GtkWidget* popover, const std::string& name) {
    Picture picture;
    picture.width = gtk_widget_get_width(popover);
    picture.height = gtk_widget_get_height(popover);
    GdkPaintable* paintable = gtk_widget_paintable_new(popover);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, picture.width, picture.height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node)
        return picture;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(popover));
    const graphene_rect_t viewport =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(picture.width), static_cast<float>(picture.height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    gdk_texture_save_to_png(texture, name.c_str());
    picture.width = gdk_texture_get_width(texture);
    picture.height = gdk_texture_get_height(texture);
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    // Native-endian ARGB: on little-endian machines the bytes run B, G, R, A.
    gdk_texture_download(texture, picture.pixels.data(), static_cast<gsize>(picture.width) * 4);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
        std::swap(picture.pixels[i], picture.pixels[i + 2]);
    g_object_unref(texture);
    return picture;
}

graphene_rect_t boundsIn(GtkWidget* widget, GtkWidget* popover) {
    graphene_rect_t bounds{};
    EXPECT_TRUE(gtk_widget_compute_bounds(widget, popover, &bounds));
    return bounds;
}

class SharePopoverScreenshotTest : public test::SharingTest {
protected:
    static void SetUpTestSuite() { tarvel::test::initGtk(); }
    void TearDown() override {
        SharingPicker::setPresenter(nullptr);
        if (window)
            if (auto* host = ui::WindowHost::find(*window))
                host->close();
        test::SharingTest::TearDown();
    }
    std::shared_ptr<ui::Window> window;
};

TEST_F(SharePopoverScreenshotTest, ArticlePopoverWithTwoBrowsers) {
    apps.installed = {{"firefox.desktop", "Firefox"}, {"google-chrome.desktop", "Chrome"}};
    environment->readLater = true;
    SharingPicker::setPresenter(std::make_shared<SharePopoverPresenter>());
    window = ui::Window::create(ui::Rect(0, 0, 520, 520));
    auto button = std::make_shared<ui::View>(ui::Rect(20, 20, 60, 28));
    window->contentView()->addSubview(button);
    auto& host = ui::WindowHost::of(window);
    tarvel::test::showAtWindowSize(host);

    SystemSharingRegistry::shared().registerProductServices();
    auto picker = SharingPicker::create({});
    picker->showPicker(std::string("Feedbin/u/1"), std::string("Tides of the <b>North</b> Sea"),
                       {ShareItem::address("https://news.example.com/tides")}, button, std::nullopt, false,
                       std::nullopt);
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(tarvel::test::runMainUntil([&] {
        popover = sharePopoverOf(host.host().widget());
        return popover && gtk_widget_get_mapped(popover);
    })) << "the popover shows one turn after the request";
    tarvel::test::waitForFrames(popover, 2);

    GtkWidget* copyLink = findWidget(popover, [](GtkWidget* w) {
        return GTK_IS_BUTTON(w) && std::string(gtk_widget_get_name(w)) == "com.tarvelapp.internal.CopyLink";
    });
    ASSERT_NE(copyLink, nullptr);
    GtkWidget* icon = gtk_widget_get_first_child(gtk_button_get_child(GTK_BUTTON(copyLink)));
    GtkWidget* line = findWidget(popover, [](GtkWidget* w) { return GTK_IS_SEPARATOR(w); });
    ASSERT_NE(line, nullptr);
    GtkWidget* firefox = findWidget(popover, [](GtkWidget* w) {
        return GTK_IS_BUTTON(w) && std::string(gtk_widget_get_name(w)) == "com.tarvelapp.browser.org.mozilla.firefox";
    });
    EXPECT_NE(firefox, nullptr) << "the installed browsers have their rows";
    EXPECT_EQ(findWidget(popover,
                         [](GtkWidget* w) {
                             return GTK_IS_LABEL(w) &&
                                    std::string(gtk_label_get_text(GTK_LABEL(w))) == "Tides of the <b>North</b> Sea";
                         }) != nullptr,
              true)
        << "the title is plain text";

    const Picture shot = render(popover, "share-popover.png");
    ASSERT_GT(shot.width, 0);
    const auto iconBox = boundsIn(icon, popover);
    int ink = 0;
    for (int y = static_cast<int>(iconBox.origin.y); y < iconBox.origin.y + iconBox.size.height; ++y)
        for (int x = static_cast<int>(iconBox.origin.x); x < iconBox.origin.x + iconBox.size.width; ++x)
            if (shot.luminance(x, y) < 0.45)
                ++ink;
    EXPECT_GT(ink, 25) << "the Copy Link icon is drawn in the text colour";

    const auto lineBox = boundsIn(line, popover);
    const int lineX = static_cast<int>(lineBox.origin.x + lineBox.size.width / 2);
    const int lineY = static_cast<int>(lineBox.origin.y + lineBox.size.height / 2);
    EXPECT_LT(shot.luminance(lineX, lineY), shot.luminance(lineX, lineY + 3) - 0.03)
        << "the separator line under the header is darker than the popover around it";

    // Choosing a row closes the popover, then performs the entry.
    g_signal_emit_by_name(copyLink, "clicked");
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return sharePopoverOf(host.host().widget()) == nullptr; }));
    EXPECT_EQ(environment->clipboard, "https://news.example.com/tides");
}

TEST_F(SharePopoverScreenshotTest, ClosingWithoutAChoicePerformsNothing) {
    SharingPicker::setPresenter(std::make_shared<SharePopoverPresenter>());
    window = ui::Window::create(ui::Rect(0, 0, 400, 400));
    auto button = std::make_shared<ui::View>(ui::Rect(20, 20, 60, 28));
    window->contentView()->addSubview(button);
    auto& host = ui::WindowHost::of(window);
    tarvel::test::showAtWindowSize(host);
    auto picker = SharingPicker::create({});
    picker->showPicker(std::nullopt, std::nullopt, {ShareItem::address("https://example.com/a")}, button, std::nullopt,
                       false, std::nullopt);
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(tarvel::test::runMainUntil([&] {
        popover = sharePopoverOf(host.host().widget());
        return popover && gtk_widget_get_mapped(popover);
    }));
    gtk_popover_popdown(GTK_POPOVER(popover));
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return sharePopoverOf(host.host().widget()) == nullptr; }));
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    EXPECT_FALSE(environment->clipboard.has_value());
    EXPECT_TRUE(environment->calls.empty());
}

} // namespace
} // namespace tarvel::app
