/*
 * Drives a refresher bar with pull progress, where 1 is the trigger, and reads the outcome from
 * the knob's frame and alpha, the haptic taps and the counters of the item and its delegate. The
 * fixture hands the view an Item that supplies both the delegate and the status line. Each update
 * may start springs, which the manual frames then settle. Releasing past the trigger starts
 * refreshing and locks the view against further pulls.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/controls/CoreRefresherView.h"
#include "corekit/controls/tests/HapticTaps.h"
#include "corekit/controls/tests/ManualFrames.h"

namespace tarvel::corekit {
namespace {

// Answers with a flag that a test can flip and counts questions and triggers separately, so being
// asked is never mistaken for being told.
class RefresherDelegate final : public CoreBarItemRefresherDelegate {
public:
    bool refresherShouldBegin(CoreRefresherItem&) override {
        ++asked;
        return allows;
    }
    void refresherDidTrigger(CoreRefresherItem&) override { ++triggers; }
    bool allows = true;
    int asked = 0;
    int triggers = 0;
};

// The bar item as the view sees it: a status line to sit in, the status refreshes counted.
class Item final : public CoreRefresherItem {
public:
    std::shared_ptr<CoreBarItemRefresherDelegate> refresherDelegate() const override { return delegate; }
    std::shared_ptr<CoreStatusView> refresherStatusView() const override { return status; }
    void refresherStateDidChange() override { ++statusRefreshes; }
    std::shared_ptr<RefresherDelegate> delegate = std::make_shared<RefresherDelegate>();
    // This size decides where the 32 × 4 view lands once a pull begins: x = (200 - 32) / 2 = 84
    // and y = (12 - 4) / 2 = 4.
    std::shared_ptr<CoreStatusView> status = CoreStatusView::create(ui::Rect(0, 0, 200, 12));
    int statusRefreshes = 0;
};

class RefresherView : public testing::Test {
protected:
    RefresherView() { view->setItem(item); }
    // Each pull given while tracking, then the release at the last one; springs settled after each.
    void pull(const std::vector<double>& progresses, bool release = true) {
        for (const double p : progresses) {
            view->update(true, p);
            frames.settle();
        }
        if (release) {
            // The release repeats the last progress, so the list must not be empty. With release
            // false the pull stays open and a later call continues it.
            view->update(false, progresses.back());
            frames.settle();
        }
    }
    ui::Rect knob() const { return view->knob()->frame(); }

    // Declared ahead of the view, so the frames and the tap counter exist before it is built and
    // are destroyed after it.
    test::ManualFrames frames;
    test::HapticTaps taps;
    std::shared_ptr<Item> item = std::make_shared<Item>();
    std::shared_ptr<CoreRefresherView> view = CoreRefresherView::create(ui::Rect(0, 0, 32, 4));
};

TEST_F(RefresherView, AShortPullGrowsTheKnobOnARubberBandAndCollapsesItOnRelease) {
    pull({0.5}, false);
    EXPECT_TRUE(view->active());
    // Half of the pull gives about 10.67 of the full 32, a third and not a half, because the
    // rubber band resists.
    EXPECT_NEAR(knob().width(), 2 * 5.333333333333334, 1e-3);
    EXPECT_NEAR(knob().midX(), 16, 1e-3);
    EXPECT_EQ(knob().height(), 4) << "only the horizontal extent changes";
    EXPECT_EQ(view->frame(), ui::Rect(84, 4, 32, 4)) << "centred in the status line once begun";

    view->update(false, 0.5);
    frames.settle();
    EXPECT_NEAR(knob().width(), 0, 1e-3);
    EXPECT_FALSE(view->active());
    EXPECT_EQ(taps.count, 0);
    EXPECT_EQ(item->statusRefreshes, 0);
    EXPECT_EQ(item->delegate->triggers, 0);
}

// The progress goes to 1.2, 0.8 and 1.1, which crosses the trigger three times, twice upwards,
// hence two taps. The fourth status refresh comes from the start on release. The first two calls
// leave the pull open, so the delegate is asked just once.
TEST_F(RefresherView, EveryCrossingOfTheTriggerRefreshesTheStatusAndArmingTaps) {
    pull({1.2}, false);
    EXPECT_TRUE(view->ready());
    EXPECT_NEAR(knob().width(), 32, 1e-3) << "armed: full width";
    EXPECT_NEAR(view->knob()->alpha(), 1, 1e-3);
    pull({0.8}, false);
    EXPECT_FALSE(view->ready());
    EXPECT_NEAR(view->knob()->alpha(), 0.5, 1e-3);
    pull({1.1});

    EXPECT_EQ(taps.count, 2);
    EXPECT_EQ(item->statusRefreshes, 4) << "three crossings and the start";
    EXPECT_EQ(item->delegate->triggers, 1);
    EXPECT_TRUE(view->refreshing());
    EXPECT_TRUE(view->locked());
    EXPECT_EQ(item->delegate->asked, 1) << "asked once per pull";
}

TEST_F(RefresherView, APullJustShortOfTheTriggerStartsNothing) {
    pull({0.5, 0.99});
    EXPECT_EQ(taps.count, 0);
    EXPECT_FALSE(view->refreshing());
    EXPECT_EQ(item->delegate->triggers, 0);
    EXPECT_NEAR(knob().width(), 0, 1e-3);
}

TEST_F(RefresherView, ADecliningDelegateLeavesTheKnobDimAndStartsNothing) {
    item->delegate->allows = false;
    pull({0.5, 1.2});
    EXPECT_FALSE(view->active());
    EXPECT_FALSE(view->ready());
    // Compared exactly, since a declined pull may not move the knob even by a spring that ends
    // within tolerance.
    EXPECT_EQ(view->knob()->alpha(), 0.5);
    EXPECT_EQ(knob().width(), 0);
    EXPECT_EQ(taps.count, 0);
    EXPECT_EQ(item->statusRefreshes, 0);
    EXPECT_EQ(item->delegate->triggers, 0);
}

TEST_F(RefresherView, WhileRefreshingTheKnobSwingsUntilTheEndCollapsesIt) {
    // Passing false keeps the delegate's trigger count at zero.
    EXPECT_TRUE(view->startRefreshing(false));
    EXPECT_EQ(item->delegate->triggers, 0) << "started by the item: nobody told";
    // Where the knob comes near rest, in order: L(eft edge), C(entre), R(ight edge); the springs stop short.
    std::string stops;
    // The knob is 4 wide around x = 0 or x = 32 at the edges and stretched to 16 around x = 16 in
    // the centre. A width and a midpoint within 0.3 of these name the stop.
    const auto record = [&] {
        const ui::Rect k = knob();
        char at = 0;
        if (std::abs(k.width() - 4) < 0.3 && std::abs(k.midX()) < 0.3)
            at = 'L';
        else if (std::abs(k.width() - 4) < 0.3 && std::abs(k.midX() - 32) < 0.3)
            at = 'R';
        else if (std::abs(k.width() - 16) < 0.3 && std::abs(k.midX() - 16) < 0.3)
            at = 'C';
        // Several frames in a row fall near the same stop, so a letter is added only when it
        // differs from the last one.
        if (at && (stops.empty() || stops.back() != at))
            stops += at;
    };
    // Five stops make one full swing, left to right and back, and the frame limit ends the loop if
    // the chain breaks.
    for (int i = 0; i < 2000 && stops.size() < 5; ++i) {
        frames.run(1);
        record();
    }
    EXPECT_EQ(stops, "LCRCL");
    view->update(true, 0.3);
    EXPECT_TRUE(view->refreshing()) << "pulls are ignored while locked";

    view->endRefreshing();
    frames.settle();
    // A swing that outlived the end would keep the display link running, so a paused link shows
    // that no further step was queued.
    EXPECT_TRUE(anim::DisplayLinkManager::shared().isPaused()) << "the collapse ended the chain";
    EXPECT_NEAR(knob().width(), 0, 1e-3);
    EXPECT_NEAR(knob().midX(), 16, 1e-3);
    EXPECT_FALSE(view->ready());
    EXPECT_FALSE(view->active());
}

} // namespace
} // namespace tarvel::corekit
