#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/DisplayLinkSource.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::corekit::anim {
namespace {

// The engine on the host's refresh: the frame clock of a mapped window, a timer on the clock behind a hidden one.
class AnimatableViewAnimatorHost : public testing::Test {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    void SetUp() override {
        DisplayLinkManager::shared().setSource(&ui::DisplayLinkSource::shared());
        m_window->contentView()->addSubview(m_view);
    }
    void TearDown() override {
        if (auto* host = ui::WindowHost::find(*m_window))
            host->close();
        test::drainMainQueue();
        DisplayLinkManager::shared().setSource(nullptr);
    }

    void fadeOut() {
        AnimatableViewAnimator animator(m_view);
        animator.stiffness = 400;
        animator.completionHandler = [this](bool cancelled) { m_ended = cancelled; };
        animator.setAlpha(0);
    }
    ui::WindowHost& shown() {
        auto& host = ui::WindowHost::of(m_window);
        host.show();
        EXPECT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(host.host().widget()); }));
        return host;
    }

    platform::ManualClock m_clock;
    platform::ClockOverride m_useClock{m_clock};
    std::shared_ptr<ui::Window> m_window = ui::Window::create(ui::Rect(0, 0, 200, 100));
    std::shared_ptr<ui::View> m_view = ui::View::create(ui::Rect(0, 0, 100, 100));
    std::optional<bool> m_ended;
};

TEST_F(AnimatableViewAnimatorHost, AFadeOnAMappedWindowCompletesThroughTheFrameClock) {
    shown();
    fadeOut();
    // The test's clock stands still, so no timer step can fire: every frame is the frame clock's.
    ASSERT_TRUE(test::runMainUntil([&] { return m_view->layer()->opacity() < 1; }));
    EXPECT_TRUE(static_cast<ui::FrameClockDisplayLinkSource&>(ui::DisplayLinkSource::shared()).usesFrameClock());
    ASSERT_TRUE(test::runMainUntil([&] { return m_ended.has_value(); }));
    EXPECT_FALSE(*m_ended);
    EXPECT_EQ(m_view->alphaValue(), 0);
}

TEST_F(AnimatableViewAnimatorHost, AFadeStartedJustBeforeTheWindowHidesStillCompletes) {
    auto& host = shown();
    fadeOut();
    host.hide();
    ASSERT_FALSE(gtk_widget_get_mapped(host.host().widget()));
    test::drainMainQueue();
    auto& source = ui::DisplayLinkSource::shared();
    for (int i = 0; i < 2000 && !m_ended; ++i) {
        m_clock.advance(platform::Clock::seconds(1.0 / source.fps()));
        test::drainMainQueue(); // ends the turn, so the next timer step may fire
    }
    ASSERT_TRUE(m_ended.has_value());
    EXPECT_FALSE(*m_ended);
    EXPECT_EQ(m_view->alphaValue(), 0);
}

} // namespace
} // namespace tarvel::corekit::anim
