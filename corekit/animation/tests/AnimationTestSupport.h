#pragma once

#include <gtest/gtest.h>

#include "corekit/animation/DisplayLinkManager.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/DisplayLinkSource.h"

namespace tarvel::test {

// Frames by hand on the shared manager, and a clock that stands still unless a test steps it.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override { corekit::anim::DisplayLinkManager::shared().setSource(&source); }
    void TearDown() override { corekit::anim::DisplayLinkManager::shared().setSource(nullptr); }

    void frames(int count) {
        for (int i = 0; i < count; ++i)
            source.tick();
    }

    ui::ManualDisplayLinkSource source{60};
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
};

} // namespace tarvel::test
