/*
 * Puts cards and a panel over a real 600 × 400 GTK window on an X display and checks them from
 * outside: by the pixels of a screenshot, by keys and pointer moves sent with xdotool, and by the
 * GTK widget tree. Two clocks run side by side. Fades and slides move when a test settles the
 * springs, while mapping, input and painting come through the GTK main loop. A test therefore
 * shows the window first, settles after presenting, and then waits for frames or for a condition
 * before it judges the screen.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/WindowRoles.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/CoreWindow_Overlay.h"
#include "corekit/windows/Presentation.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/HostedView.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

// From gdk/x11/gdkx.h, whose Xlib macros (None, Bool) break GoogleTest's headers.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace tarvel::corekit {
namespace {

// Bright enough for the tint to tell: black at 0.2 over it leaves 0.8 of each channel, so the blue
// of 0.9 becomes 0.72.
const ui::Color kContent = ui::Color::sRGB(0.2, 0.6, 0.9);

class Backdrop final : public ui::ViewController {
public:
    void loadView() override {
        auto view = CoreKitView::create(ui::Rect(0, 0, 600, 400));
        view->setBackgroundColor(kContent);
        setView(view);
    }
};

// A form on the card, which Escape cancels: it closes itself.
class Card final : public ui::ViewController, public roles::FormViewController {
public:
    // In the 600 × 400 window this leaves 300 free across, 150 on either side, and 200 down,
    // shared as 76 above and 124 below.
    Card() { setPreferredContentSize({300, 200}); }
    void loadView() override { setView(CoreKitView::create()); }
    bool cancelOperation(ui::Responder* /*sender*/) override {
        dismissFromPresenter(*this);
        return true;
    }
};

class OverlayScreenshot : public testing::Test {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    // Declared before the window, so it is built first and destroyed last: the shared manager has
    // its hand-stepped source for as long as the window lives.
    test::ManualSprings springs;
    void SetUp() override { window->setContentViewController(backdrop); }
    void TearDown() override {
        // Settled while the window still exists, so that a running fade can finish on it. The host
        // may be missing if a test stopped before show().
        springs.settle();
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        test::drainMainQueue();
    }

    // Waits until GTK has mapped the host widget at its full width, since a picture or a pointer
    // move needs a widget with its final size. The check is an EXPECT because an ASSERT cannot
    // stand in a function that returns a value.
    ui::WindowHost& show() {
        auto& host = ui::WindowHost::of(window);
        host.show();
        EXPECT_TRUE(test::runMainUntil([&] {
            return gtk_widget_get_mapped(host.host().widget()) && gtk_widget_get_width(host.host().widget()) == 600;
        }));
        return host;
    }
    // A failed ASSERT in here ends this helper, not the test that called it.
    void xdotool(const std::string& args) { ASSERT_TRUE(test::xdotool(*window, args)) << args; }

    std::shared_ptr<CoreWindow> window = CoreWindow::create(ui::Rect(0, 0, 600, 400));
    std::shared_ptr<Backdrop> backdrop = std::make_shared<Backdrop>();
};

TEST_F(OverlayScreenshot, TheTintDimsTheContentAroundTheCardUntilEscapeClosesIt) {
    auto& host = show();
    present(*backdrop, std::make_shared<Card>(), false);
    // Presenting with false leaves out the slide, but the overlay still fades in, so its colours
    // are final only at rest.
    springs.settle();
    test::waitForFrames(host.host().widget());

    // The card: 300 × 200 at (150, 76), with rounded corners of 10.
    const ui::Color tinted = test::over(ui::Color::grey(0, 0.2), kContent);
    const ui::Color face = CoreFace::current()->background.color;
    {
        const auto shot = test::Screenshot::take(*window, "overlay");
        ASSERT_GT(shot.width(), 0) << shot.error();
        EXPECT_TRUE(shot.shows("the tinted content far from the card", 40, 360, tinted));
        EXPECT_TRUE(shot.shows("the card's face colour", 300, 176, face));
        // One pixel inside the card's rectangle but outside its arc: the arc's centre is (160,
        // 86), about 12.7 away, more than the radius of 10.
        EXPECT_TRUE(shot.shows("the tinted backdrop outside the rounded corner", 151, 77, tinted, 0.1));
        EXPECT_FALSE(shot.shows("no card colour outside the corner", 151, 77, face, 0.1));
        const auto probe = shot.at(40, 360);
        ASSERT_TRUE(probe);
        EXPECT_LT(probe->blue, kContent.rgba().blue - 0.1) << "darker than the bare content";
    }

    // The key press arrives through the X server and the main loop, so its effect has to be waited
    // for.
    xdotool("key Escape");
    ASSERT_TRUE(test::runMainUntil([&] { return backdrop->presentedViewControllers().empty(); }))
        << "Escape reaches the card's form";
    springs.settle();
    EXPECT_TRUE(window->childWindows().empty());
    test::waitForFrames(host.host().widget());
    const auto after = test::Screenshot::take(*window, "overlay_dismissed");
    ASSERT_GT(after.width(), 0) << after.error();
    EXPECT_TRUE(after.shows("the bare content", 40, 360, kContent));
    EXPECT_TRUE(after.shows("the bare content where the card was", 300, 176, kContent));
}

TEST_F(OverlayScreenshot, TheContentsCursorDoesNotShowThroughTheTint) {
    auto& host = show();
    backdrop->view()->setCursorName("pointer");
    GtkNative* native = GTK_NATIVE(host.gtkWindow());
    double sx = 0, sy = 0, nx = 0, ny = 0;
    // xdotool counts from the corner of the X window. The point is taken from the host widget to
    // the toplevel widget, and then shifted by that widget's offset within its surface.
    gtk_native_get_surface_transform(native, &sx, &sy);
    ASSERT_TRUE(gtk_widget_translate_coordinates(host.host().widget(), GTK_WIDGET(native), 40, 40, &nx, &ny));
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(native)));
    const auto moveTo = [&](int dx) {
        xdotool("mousemove --window " + xid + " " + std::to_string(int(nx + sx) + dx) + " " +
                std::to_string(int(ny + sy)));
    };
    moveTo(0);
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_cursor(host.host().widget()) != nullptr; }))
        << "the bare content's cursor";
    present(*backdrop, std::make_shared<Card>(), false);
    springs.settle();
    // Still far from the card, which begins at x 150, so it is the overlay around the card that
    // decides the cursor here.
    moveTo(5);
    EXPECT_TRUE(test::runMainUntil([&] { return gtk_widget_get_cursor(host.host().widget()) == nullptr; }))
        << "the overlay names no cursor";
}

TEST_F(OverlayScreenshot, NativeWidgetsOnACardLiveInTheHostsWidget) {
    auto& host = show();
    auto card = std::make_shared<Card>();
    GtkWidget* text = gtk_text_new();
    auto field = ui::HostedView::create(text, ui::Rect(20, 20, 200, 30));
    card->view()->addSubview(field);
    present(*backdrop, card, false);
    EXPECT_EQ(gtk_widget_get_parent(text), host.host().widget());
    dismissFromPresenter(*card);
    springs.settle();
    EXPECT_EQ(gtk_widget_get_parent(text), nullptr) << "detached when the card leaves";
}

TEST_F(OverlayScreenshot, APanelIsASecondToplevelThatClosingOnlyHides) {
    show();
    auto controller = std::make_shared<ui::ViewController>();
    // A height of 0 makes the preferred size unusable, so the panel opens at its default of 480 ×
    // 640.
    controller->setPreferredContentSize({300, 0});
    auto panel = presentInPanel(controller, window);
    auto* panelHost = ui::WindowHost::find(*panel);
    ASSERT_NE(panelHost, nullptr);
    GtkWidget* widget = panelHost->host().widget();
    EXPECT_TRUE(
        test::runMainUntil([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) == 480; }));
    EXPECT_EQ(gtk_widget_get_width(widget), 480);
    EXPECT_EQ(gtk_widget_get_height(widget), 640);
    EXPECT_EQ(gtk_window_get_transient_for(panelHost->gtkWindow()), ui::WindowHost::find(*window)->gtkWindow());
    EXPECT_TRUE(panel->isKeyWindow());

    dismissFromPresenter(*controller);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(ui::WindowHost::find(*panel), panelHost) << "hidden, not destroyed";
    // TearDown closes the host of the main window, so the hidden panel's own host is closed here.
    panelHost->close();
    test::drainMainQueue();
}

} // namespace
} // namespace tarvel::corekit
