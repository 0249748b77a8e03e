#include <memory>

#include <gtest/gtest.h>

#include "article/ButtonNext.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/DisplayLinkSource.h"

namespace tarvel {
namespace {

class ButtonNextTest : public testing::Test {
protected:
    void SetUp() override {
        corekit::anim::DisplayLinkManager::shared().setSource(&source);
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
    }
    void TearDown() override {
        settle();
        corekit::CoreFace::setCurrent(nullptr);
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
    }
    void settle() {
        for (int i = 0; i < 2000 && !corekit::anim::DisplayLinkManager::shared().isPaused(); ++i)
            source.tick();
    }

    ui::ManualDisplayLinkSource source{60};
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
};

TEST_F(ButtonNextTest, ThePoseFollowsTheStateAndMorphsThere) {
    auto button = ButtonNext::create();
    button->setFrame(ui::Rect(0, 0, 48, 40));
    EXPECT_EQ(button->pose(), 1) << "enabled at first, drawn at once";
    const struct {
        const char* what;
        bool enabled, highlighted;
        double pose;
    } steps[] = {
        {"highlighted", true, true, 2},
        {"disabled", false, false, 0},
        {"enabled again", true, false, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        button->setEnabled(step.enabled);
        button->setHighlighted(step.highlighted);
        EXPECT_EQ(button->targetPose(), step.pose);
        source.tick();
        source.tick();
        EXPECT_NE(button->pose(), step.pose) << "on its way";
        settle();
        EXPECT_DOUBLE_EQ(button->pose(), step.pose);
    }

    button->animationsDisabled = true;
    button->setEnabled(false);
    EXPECT_EQ(button->pose(), 0) << "without animation it jumps";
}
} // namespace
} // namespace tarvel
