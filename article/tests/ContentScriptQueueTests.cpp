/*
 * Drives a queue that hands scripts to a page one at a time and waits for an acknowledgement
 * before it sends the next. Scripts enter through enqueue and leave through the sender callback,
 * while didRender plays the page's acknowledgement. The sender and the handlers append to one
 * shared list of events, so the order of sends and completions can be compared directly. Time
 * comes from a manual clock: the watchdog test advances it, then drains the main queue so that a
 * due timer can run.
 */
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "article/ContentScriptQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"

namespace tarvel {
namespace {

class ContentScriptQueueTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(g_main_context_acquire(g_main_context_default())); }
    void TearDown() override {
        // Posted work runs here while the clock, the events and the queue still exist, since
        // members are destroyed after TearDown.
        test::drainMainQueue();
        g_main_context_release(g_main_context_default());
    }
    ContentScript script(const std::string& text) {
        return ContentScript{.script = text, .handler = [this, text] { events.push_back("done " + text); }};
    }

    platform::ManualClock clock;
    // Declared after the clock it refers to and before the queue, so the override outlives the
    // queue and ends before the clock.
    platform::ClockOverride clockOverride{clock};
    std::vector<std::string> events;
    ContentScriptQueue queue{[this](const ContentScript& sent) { events.push_back("send " + sent.script); }};
};

TEST_F(ContentScriptQueueTest, SendsOneAtATimeAndRunsEachHandlerBeforeTheNextScript) {
    queue.didRender(); // nothing in flight: nothing happens
    EXPECT_TRUE(events.empty());

    queue.enqueue(script("a"));
    queue.enqueue(script("b"));
    queue.enqueue(script("c"));
    EXPECT_EQ(events, (std::vector<std::string>{"send a"}));
    queue.didRender();
    queue.didRender();
    EXPECT_EQ(events, (std::vector<std::string>{"send a", "done a", "send b", "done b", "send c"}));
    queue.didRender();
    queue.didRender(); // a late extra acknowledgement changes nothing
    EXPECT_EQ(events.back(), "done c");
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_FALSE(queue.inFlight());
}

TEST_F(ContentScriptQueueTest, AHeldQueueSendsNothingUntilReleased) {
    queue.setHeld(true);
    queue.enqueue(script("a"));
    queue.enqueue(script("b"));
    queue.didRender(); // the page was given nothing, so it acknowledges nothing
    EXPECT_TRUE(events.empty());
    queue.setHeld(false);
    EXPECT_EQ(events, (std::vector<std::string>{"send a"}));
}

TEST_F(ContentScriptQueueTest, ClearingDropsTheWaitingHandlersAndTheNextScriptGoesOutAtOnce) {
    queue.enqueue(script("a"));
    queue.enqueue(script("b"));
    queue.clear();
    // Script a was in flight when the queue was cleared, so this acknowledgement must neither run
    // its handler nor count for c.
    queue.didRender(); // the old page's late acknowledgement
    queue.enqueue(script("c"));
    EXPECT_EQ(events, (std::vector<std::string>{"send a", "send c"}));
}

TEST_F(ContentScriptQueueTest, TheWatchdogMovesOnWhenThePageNeverAcknowledges) {
    queue.enqueue(script("a"));
    queue.enqueue(script("b"));
    clock.advance(platform::Clock::seconds(ContentScriptQueue::kWatchdogSeconds - 0.5));
    test::drainMainQueue();
    EXPECT_EQ(events, (std::vector<std::string>{"send a"}));
    clock.advance(platform::Clock::seconds(0.5));
    test::drainMainQueue();
    EXPECT_EQ(events, (std::vector<std::string>{"send a", "done a", "send b"}));

    // An acknowledged script's watchdog does not fire for the one after it.
    queue.didRender();
    clock.advance(platform::Clock::seconds(1));
    queue.enqueue(script("c"));
    // With W for the watchdog time, b went out at W, so a leftover timer of its own would be due
    // at 2W. The check below happens at 2W + 0.5, and c, sent at W + 1, is due at 2W + 1.
    clock.advance(platform::Clock::seconds(ContentScriptQueue::kWatchdogSeconds - 0.5));
    test::drainMainQueue();
    EXPECT_EQ(events.back(), "send c");
    clock.advance(platform::Clock::seconds(0.5));
    test::drainMainQueue();
    EXPECT_EQ(events.back(), "done c");
}

} // namespace
} // namespace tarvel
