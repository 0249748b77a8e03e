#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/DisplayLinkSource.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::ui {
namespace {

TEST(DisplayLinkFps, TruncatesTheMonitorRateAndFallsBackTo60) {
    const struct {
        int millihertz;
        int fps;
    } cases[] = {{59940, 59}, {60000, 60}, {144000, 144}, {0, 60}, {-1, 60}, {500, 60}};
    for (const auto& c : cases)
        EXPECT_EQ(fpsFromRefreshRate(c.millihertz), c.fps) << c.millihertz;
}

TEST(ManualDisplayLink, TicksOnlyWhileStarted) {
    ManualDisplayLinkSource source;
    int ticks = 0;
    source.setCallback([&] { ++ticks; });
    source.tick();
    source.start();
    source.tick();
    source.tick();
    source.stop();
    source.tick();
    EXPECT_EQ(ticks, 2);
}

class FrameClockDisplayLink : public testing::Test {
protected:
    static void SetUpTestSuite() { test::initGtk(); }

    void SetUp() override {
        m_window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(m_window, 200, 100);
        m_host = gtk_drawing_area_new();
        gtk_window_set_child(m_window, m_host);
        m_source.setCallback([this] { ++m_ticks; });
        m_source.track(m_host);
    }
    void TearDown() override { gtk_window_destroy(m_window); }

    GtkWindow* m_window = nullptr;
    GtkWidget* m_host = nullptr;
    FrameClockDisplayLinkSource m_source;
    int m_ticks = 0;
};

TEST_F(FrameClockDisplayLink, TicksFromTheFrameClockWhileMappedAndFromTheClockWhenHidden) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    m_source.start();
    gtk_window_present(m_window);
    ASSERT_TRUE(test::runMainUntil([&] { return m_ticks >= 3; }));
    EXPECT_TRUE(m_source.usesFrameClock());
    const int mapped = m_ticks;
    clock.advance(platform::Clock::seconds(1)); // frame ticks need the main loop; a timer would fire here
    EXPECT_EQ(m_ticks, mapped) << "no timer while a host is mapped";

    gtk_widget_set_visible(GTK_WIDGET(m_window), false);
    ASSERT_FALSE(gtk_widget_get_mapped(m_host));
    EXPECT_FALSE(m_source.usesFrameClock());
    test::drainMainQueue();
    const int before = m_ticks;
    for (int i = 0; i < 5; ++i) {
        clock.advance(platform::Clock::seconds(1.0 / m_source.fps()));
        test::drainMainQueue(); // lets the turn end, so the next step may fire
    }
    EXPECT_EQ(m_ticks - before, 5);

    m_source.stop();
    clock.advance(platform::Clock::seconds(1));
    EXPECT_EQ(m_ticks - before, 5);
}

TEST_F(FrameClockDisplayLink, FiresAtMostOncePerMainLoopTurn) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    m_source.start();                                               // nothing mapped: the clock drives it
    clock.advance(platform::Clock::seconds(10.0 / m_source.fps())); // ten steps fall due within one turn
    EXPECT_EQ(m_ticks, 1);
    test::drainMainQueue();
    clock.advance(platform::Clock::seconds(1.0 / m_source.fps()));
    EXPECT_EQ(m_ticks, 2);
}

TEST_F(FrameClockDisplayLink, ADestroyedHostHandsOverToTheClock) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    m_source.start();
    gtk_window_present(m_window);
    ASSERT_TRUE(test::runMainUntil([&] { return m_source.usesFrameClock(); }));
    gtk_window_destroy(m_window);
    m_window = GTK_WINDOW(gtk_window_new()); // for TearDown
    EXPECT_FALSE(m_source.usesFrameClock());
    test::drainMainQueue();
    const int before = m_ticks;
    clock.advance(platform::Clock::seconds(1.0 / m_source.fps()));
    EXPECT_EQ(m_ticks, before + 1);
}

} // namespace
} // namespace tarvel::ui
