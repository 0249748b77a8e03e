#pragma once

#include "corekit/animation/DisplayLinkManager.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"

namespace tarvel::test {

// The springs of the shared animation manager on frames stepped by hand for as long as it lives.
class ManualSprings final {
public:
    ManualSprings() { corekit::anim::DisplayLinkManager::shared().setSource(&m_source); }
    ~ManualSprings() {
        settle();
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
    }
    ManualSprings(const ManualSprings&) = delete;
    ManualSprings& operator=(const ManualSprings&) = delete;

    // Steps frames until every spring has come to rest, then runs what their completions posted.
    void settle() {
        for (int i = 0; i < 5000 && !corekit::anim::DisplayLinkManager::shared().isPaused(); ++i)
            m_source.tick();
        drainMainQueue();
    }

private:
    ui::ManualDisplayLinkSource m_source;
};

} // namespace tarvel::test
