#pragma once

#include <memory>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "corekit/windows/CoreWindow.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::test {

// A shown window panned by the host's two-finger scroll signals, springs on the host's refresh (the frame clock
// while the window is mapped, the clock's timer behind a hidden one). The test's clock stands still unless a test
// steps it, so the pan's time-out never ends a gesture.
class WindowPanTest : public testing::Test {
protected:
    static void SetUpTestSuite() { initGtk(); }
    void SetUp() override {
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        corekit::anim::DisplayLinkManager::shared().setSource(&ui::DisplayLinkSource::shared());
    }
    void TearDown() override {
        if (window) {
            if (auto* host = ui::WindowHost::find(*window))
                host->close();
            window->setContentViewController(nullptr);
        }
        drainMainQueue();
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
        corekit::CoreFace::setCurrent(nullptr);
    }

    // The pointer moved to the point (from the window's top left) and seen there by the window, which asks the
    // view under it for a pan handler.
    void pointerAt(double x, double y) {
        ASSERT_TRUE(xdotool(*window, xdotoolMouseAt(*window, x, y)));
        ASSERT_TRUE(runMainUntil([&] {
            const ui::Point at = window->mouseLocationOutsideOfEventStream(); // window points, y up
            return at.x == x && at.y == window->frame().height() - y;
        }));
    }
    // Two fingers moving the content by dx in five steps, as the touchpad reports them.
    void twoFingersBy(ui::WindowHost& host, double dx) {
        scroll = scrollController(host.host().widget());
        ASSERT_NE(scroll, nullptr);
        gboolean handled = false;
        g_signal_emit_by_name(scroll, "scroll-begin");
        for (int i = 0; i < 5; ++i)
            g_signal_emit_by_name(scroll, "scroll", -dx / 5, 0.0, &handled); // GTK counts towards the content's end
        ASSERT_TRUE(window->isPanning());
    }
    void lift() { g_signal_emit_by_name(scroll, "scroll-end"); }

    platform::ManualClock clock;
    platform::ClockOverride useClock{clock};
    std::shared_ptr<corekit::CoreWindow> window;
    GtkEventController* scroll = nullptr;
};

} // namespace tarvel::test
