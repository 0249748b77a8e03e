#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/SharePopover.h"
#include "appcore/SharingPicker.h"
#include "appcore/tests/SharingTestSupport.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "platform/ui/gtk/testsupport/WidgetPicture.h"

namespace tarvel::app {
namespace {

using tarvel::test::boundsIn;
using tarvel::test::findWidget;

GtkWidget* sharePopoverOf(GtkWidget* host) {
    for (GtkWidget* child = gtk_widget_get_first_child(host); child; child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER(child) && gtk_widget_has_css_class(child, "tarvel-share"))
            return child;
    return nullptr;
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

    const tarvel::test::WidgetPicture shot = tarvel::test::renderWidget(popover, "share-popover.png");
    ASSERT_GT(shot.width, 0);
    const auto iconBox = boundsIn(icon, popover);
    int ink = 0;
    for (int y = static_cast<int>(iconBox.origin.y); y < iconBox.origin.y + iconBox.size.height; ++y)
        for (int x = static_cast<int>(iconBox.origin.x); x < iconBox.origin.x + iconBox.size.width; ++x)
            if (shot.luminanceOverWhite(x, y) < 0.45)
                ++ink;
    EXPECT_GT(ink, 25) << "the Copy Link icon is drawn in the text colour";

    const auto lineBox = boundsIn(line, popover);
    const int lineX = static_cast<int>(lineBox.origin.x + lineBox.size.width / 2);
    const int lineY = static_cast<int>(lineBox.origin.y + lineBox.size.height / 2);
    EXPECT_LT(shot.luminanceOverWhite(lineX, lineY), shot.luminanceOverWhite(lineX, lineY + 3) - 0.03)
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
