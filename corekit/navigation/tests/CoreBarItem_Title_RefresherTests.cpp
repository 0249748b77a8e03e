#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/controls/CoreShapeButton.h"
#include "corekit/controls/CoreSyncButton.h"
#include "corekit/controls/tests/ManualFrames.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/tests/TitleTestSupport.h"
#include "platform/ui/Haptics.h"

namespace tarvel::corekit::nav {
namespace {

using Title = CoreBarItem::Title;
using Refresher = Title::RefresherView;

class TitleOwner final : public CoreBarItemTitleRefreshable {
public:
    bool titleRefresherIsEnabled() override { return enabled; }
    bool titleRefresherDidTrigger() override {
        ++triggers;
        return answer;
    }
    std::shared_ptr<ui::View> customViewForTitleRefresher() override { return custom; }
    bool enabled = true;
    bool answer = true;
    int triggers = 0;
    std::shared_ptr<ui::View> custom;
};

// A list with a refreshing owner; the haptic ticks counted.
class TitleRefresher : public testing::Test {
protected:
    TitleRefresher() {
        fixture.item->delegate = owner;
        fixture.labels()->setTitle("Articles");
        previous = ui::Haptics::setPerformer([this](ui::Haptics::Pattern, ui::Haptics::PerformanceTime) { ++ticks; });
    }
    ~TitleRefresher() override { ui::Haptics::setPerformer(previous); }

    const std::shared_ptr<Refresher>& refresher() { return fixture.labels()->refresherView(); }
    void drag(double pull) {
        if (!fixture.scrollView->isTracking())
            fixture.scrollView->willBeginDragging();
        fixture.pull(pull);
    }
    void release(double pull) {
        fixture.scrollView->didEndDragging(false);
        fixture.pull(pull);
    }
    // A drag to the threshold let go, the content springing back.
    void pullToRefresh() {
        drag(50);
        drag(100);
        release(100);
        fixture.pull(60);
    }

    test::ManualFrames frames;
    test::TitleFixture fixture{Title::regularHeaderHeightShort()};
    std::shared_ptr<TitleOwner> owner = std::make_shared<TitleOwner>();
    int ticks = 0;
    ui::Haptics::Performer previous;
};

TEST_F(TitleRefresher, OnlyAPullOf100PointsArmsItWithOneTickPerCrossing) {
    drag(50);
    drag(99);
    EXPECT_FALSE(refresher()->ready());
    EXPECT_NEAR(refresher()->background()->alpha(), 0.99, 1e-6);
    release(99);
    EXPECT_EQ(owner->triggers, 0);
    fixture.rest();
    EXPECT_FALSE(refresher()->active()) << "back at rest: idle";

    for (const double pull : {100.0, 120.0, 150.0, 101.0})
        drag(pull);
    EXPECT_TRUE(refresher()->ready());
    EXPECT_EQ(ticks, 1);
    drag(90);
    EXPECT_FALSE(refresher()->ready());
    drag(100);
    EXPECT_EQ(ticks, 2);
    release(100);
    EXPECT_EQ(owner->triggers, 1);
    EXPECT_TRUE(refresher()->refreshing());
}

TEST_F(TitleRefresher, ARefusedTriggerIsNotAskedAgainUntilTheNextPull) {
    owner->answer = false;
    pullToRefresh();
    EXPECT_EQ(owner->triggers, 1);
    EXPECT_FALSE(refresher()->refreshing());
    for (const double pull : {40.0, 10.0, 0.0, 0.0})
        fixture.pull(pull);
    EXPECT_EQ(owner->triggers, 1);
    EXPECT_EQ(refresher()->displayLink(), nullptr);

    owner->answer = true;
    pullToRefresh();
    EXPECT_EQ(owner->triggers, 2);
    EXPECT_TRUE(refresher()->refreshing());
}

TEST_F(TitleRefresher, ADisabledOwnerShowsNothing) {
    owner->enabled = false;
    drag(120);
    EXPECT_FALSE(refresher()->ready());
    EXPECT_EQ(refresher()->background()->alpha(), 0);
    release(120);
    EXPECT_EQ(owner->triggers, 0);
    EXPECT_EQ(ticks, 0);
}

TEST_F(TitleRefresher, ARefreshSpinsOnceASecondFadesWhenScrolledUpAndWindsForwardToRest) {
    pullToRefresh();
    ASSERT_TRUE(refresher()->refreshing());
    const std::weak_ptr<anim::DisplayLink> link = refresher()->displayLink();
    ASSERT_FALSE(link.expired());
    const double start = refresher()->imageView()->rotation();
    frames.run(60);
    EXPECT_NEAR(refresher()->imageView()->rotation() - start, 1.0, 1e-3);
    frames.run(30);
    EXPECT_NEAR(refresher()->imageView()->rotation() - start, 1.5, 1e-3);

    const struct { double pull, alpha; } fades[] = {{30, 1}, {0, 1}, {-10, 0.5}, {-20, 0}, {-40, 0}};
    for (const auto& fade : fades) {
        fixture.pull(fade.pull);
        EXPECT_NEAR(refresher()->background()->alpha(), fade.alpha, 1e-6) << fade.pull;
    }
    fixture.rest();

    refresher()->imageView()->setAlpha(3.25);
    refresher()->setRefreshing(false);
    EXPECT_DOUBLE_EQ(refresher()->imageView()->rotation(), -0.75);
    fixture.rest();
    EXPECT_TRUE(link.expired()) << "the spin's link is gone once it ended";
    frames.run(2);
    const double early = refresher()->imageView()->rotation();
    EXPECT_GT(early, -0.75) << "turning forward";
    EXPECT_LT(early, 0);
    frames.settle();
    EXPECT_NEAR(refresher()->imageView()->rotation(), 0, 1e-3);
    EXPECT_NEAR(refresher()->background()->alpha(), 0, 1e-3);
    EXPECT_TRUE(anim::DisplayLinkManager::shared().isPaused()) << "no link left registered when idle";
}

// Each frame that changes anything redraws the whole window in software: the refresh turns 24 times a second, in
// the same frames as the sync button beside it, started at another time.
TEST_F(TitleRefresher, ARefreshTurnsInTheSyncButtonsPosesAndNotInTheFramesBetween) {
    auto host = CoreKitView::create(ui::Rect(0, 0, 100, 100));
    auto button = CoreSyncButton::create();
    host->addSubview(button);
    button->setFrame(ui::Rect(0, 0, 40, 40));
    button->setSelected(true);
    button->setEnabled(false);
    frames.run(5);
    pullToRefresh();
    ASSERT_TRUE(refresher()->refreshing());
    std::vector<int> turned, buttonMoved;
    for (int frame = 0; frame < 60; ++frame) {
        const double rotation = refresher()->imageView()->rotation();
        const auto path = button->shapeLayer()->path();
        frames.run(1);
        if (refresher()->imageView()->rotation() != rotation)
            turned.push_back(frame);
        if (button->shapeLayer()->path() != path)
            buttonMoved.push_back(frame);
    }
    EXPECT_EQ(turned.size(), 24u) << "poses in a second of 60 frames";
    EXPECT_EQ(turned, buttonMoved) << "the same frames";
}

TEST_F(TitleRefresher, AnOwnerGoneWhileSpinningWindsTheSpinDown) {
    pullToRefresh();
    const std::weak_ptr<anim::DisplayLink> link = refresher()->displayLink();
    ASSERT_FALSE(link.expired());
    frames.run(15);
    owner.reset();
    frames.run(1);
    EXPECT_TRUE(link.expired());
    EXPECT_FALSE(refresher()->refreshing());
    frames.settle();
    EXPECT_NEAR(refresher()->imageView()->rotation(), 0, 1e-3);
    EXPECT_TRUE(anim::DisplayLinkManager::shared().isPaused());
}

TEST_F(TitleRefresher, AShapeButtonFromTheOwnerTurnsWhileTheBackdropStaysInvisible) {
    const auto button = CoreShapeButton::create();
    owner->custom = button;
    drag(50);
    frames.settle();
    EXPECT_NEAR(refresher()->background()->alpha(), 0.5, 1e-6) << "the alpha it would have";
    EXPECT_EQ(refresher()->background()->CoreKitView::alpha(), 0);
    const ui::Transform3D turn = button->shapeLayer()->transform();
    EXPECT_NEAR(turn.m11, std::cos(0.25 * 2 * M_PI), 1e-3) << "a quarter turn at half the pull";
    EXPECT_NEAR(turn.m12, std::sin(0.25 * 2 * M_PI), 1e-3);
}

} // namespace
} // namespace tarvel::corekit::nav
