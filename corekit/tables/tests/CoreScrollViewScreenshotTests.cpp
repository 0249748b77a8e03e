#include <memory>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreFace.h"
#include "corekit/tables/CoreScrollView.h"
#include "corekit/tables/CoreScroller.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollerStyle.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit::tables {
namespace {

ui::Color stripColor(int row) {
    return ui::Color::hsb(row / 40.0, 0.7, 0.9);
}

class CoreScrollViewScreenshot : public testing::Test {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    void SetUp() override {
        CoreFace::setCurrent(CoreFace::light());
        m_window->setBackgroundColor(ui::Color::sRGB(1, 0, 1)); // no strip has it
    }
    void TearDown() override {
        if (auto* host = ui::WindowHost::find(*m_window))
            host->close();
        test::drainMainQueue();
        CoreFace::setCurrent(nullptr);
    }

    platform::ManualClock m_clock; // the scroller's hide timer waits for a second that never comes
    platform::ClockOverride m_clockOverride{m_clock};
    std::shared_ptr<ui::Window> m_window = ui::Window::create(ui::Rect(0, 0, 400, 500));
};

TEST_F(CoreScrollViewScreenshot, StripsScrollUnderTheFlashedOverlayKnobAndThePullShowsTheBackground) {
    auto& host = ui::WindowHost::of(m_window); // reads the desktop's scroller style
    ui::setPreferredScrollerStyle(ui::ScrollerStyle::overlay);
    auto scrollView = CoreScrollView::create(ui::Rect(0, 0, 400, 500));
    const ui::Color ground = ui::Color::grey(0.95);
    scrollView->setBackgroundColor(ground);
    for (int row = 0; row < 40; ++row) {
        auto strip = CoreKitView::create(ui::Rect(0, row * 50, 400, 50));
        strip->setBackgroundColor(stripColor(row));
        scrollView->addSubview(strip);
    }
    m_window->contentView()->addSubview(scrollView);
    scrollView->setContentSize({400, 2000});
    scrollView->scrollToY(300, false); // the scroll flashes the overlay scroller
    ui::Transaction::flush();
    ASSERT_EQ(scrollView->verticalScroller()->alpha(), 1);

    // Proportion 500/2000 of a track of 496 from y 2: 124 long, at 2 + 0.2 × 372.
    const double knobCentre = 2 + 0.2 * 372 + 124 / 2.0;
    ASSERT_NO_FATAL_FAILURE(test::showAtWindowSize(host));
    GtkWidget* widget = host.host().widget();
    {
        const auto shot = test::Screenshot::take(*m_window, "scroll_view");
        ASSERT_GT(shot.width(), 0) << shot.error();
        EXPECT_TRUE(shot.shows("row 6 at the top", 20, 10, stripColor(6)));
        EXPECT_TRUE(
            shot.shows("the knob over row 8", 400 - 6, knobCentre, test::over(ui::Color::grey(0, 0.5), stripColor(8))));
        EXPECT_TRUE(shot.shows("row 8 beside the knob", 400 - 20, knobCentre, stripColor(8)));
        EXPECT_TRUE(shot.shows("row 15 at the bottom", 20, 490, stripColor(15)));
    }

    scrollView->setContentOffsetY(-100);
    ui::Transaction::flush();
    test::waitForFrames(widget);
    const auto shot = test::Screenshot::take(*m_window, "scroll_view_pulled");
    ASSERT_GT(shot.width(), 0) << shot.error();
    EXPECT_TRUE(shot.shows("the background above the first strip", 20, 20, ground));
    EXPECT_TRUE(shot.shows("row 0 below the pull", 20, 60, stripColor(0)));
}

} // namespace
} // namespace tarvel::corekit::tables
