#pragma once

#include <chrono>

#include "corekit/animation/DisplayLinkManager.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"

namespace tarvel::test {

// Display frames and the clock stepped together, 1/60 s a frame unless told, for as long as it lives.
class ManualFrames {
public:
    ManualFrames() { corekit::anim::DisplayLinkManager::shared().setSource(&m_source); }
    ~ManualFrames() { corekit::anim::DisplayLinkManager::shared().setSource(nullptr); }
    ManualFrames(const ManualFrames&) = delete;
    ManualFrames& operator=(const ManualFrames&) = delete;
    void run(int frames, std::chrono::microseconds step = std::chrono::microseconds(16667)) {
        for (int i = 0; i < frames; ++i) {
            clock.advance(step);
            m_source.tick();
        }
    }
    // Frames until every spring has come to rest, then what their completions posted.
    void settle() {
        for (int i = 0; i < 5000 && !corekit::anim::DisplayLinkManager::shared().isPaused(); ++i)
            run(1);
        drainMainQueue();
    }
    platform::ManualClock clock;

private:
    platform::ClockOverride m_useClock{clock};
    ui::ManualDisplayLinkSource m_source;
};

} // namespace tarvel::test
