#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "corekit/tables/CoreScrollView.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Event.h"
#include "platform/ui/ScrollerStyle.h"
#include "platform/ui/Window.h"

namespace tarvel::test {

// Frames by hand, a clock that stands still unless stepped, and a 400×500 scroll view filling a window.
class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        corekit::anim::DisplayLinkManager::shared().setSource(&source);
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        ui::setPreferredScrollerStyle(style());
        window = ui::Window::create(ui::Rect(0, 0, 400, 500));
        scrollView = corekit::tables::CoreScrollView::create(ui::Rect(0, 0, 400, 500));
        window->contentView()->addSubview(scrollView);
        scrollView->setContentSize({400, 1000});
    }
    void TearDown() override {
        scrollView.reset();
        window.reset();
        drainMainQueue();
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
        corekit::CoreFace::setCurrent(nullptr);
        ui::setPreferredScrollerStyle(ui::ScrollerStyle::overlay);
    }
    virtual ui::ScrollerStyle style() const { return ui::ScrollerStyle::overlay; }

    void frames(int count) {
        for (int i = 0; i < count; ++i)
            source.tick();
    }
    // Ticks until the scroll animation has ended; false when it runs on past the limit.
    bool settle(int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            const auto& action = scrollView->scrollAnimator()->action();
            if (!action || action->isDone())
                return true;
            source.tick();
        }
        return false;
    }
    void advance(double seconds) {
        clock.advance(std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(seconds)));
        drainMainQueue();
    }
    double y() const { return scrollView->bounds().minY(); }

    static ui::Event wheel(double deltaY, ui::EventPhase phase = ui::EventPhase::none,
                           ui::EventPhase momentumPhase = ui::EventPhase::none, bool precise = true) {
        ui::Event event;
        event.type = ui::EventType::scrollWheel;
        event.locationInWindow = {200, 250};
        event.scrollingDeltaY = event.deltaY = deltaY;
        event.hasPreciseScrollingDeltas = precise;
        event.phase = phase;
        event.momentumPhase = momentumPhase;
        return event;
    }
    // A touchpad gesture's start and its movements (positive deltas move the content down).
    void dragBy(std::initializer_list<double> deltas) {
        window->sendEvent(wheel(0, ui::EventPhase::began));
        for (double d : deltas) {
            window->sendEvent(wheel(d, ui::EventPhase::changed));
            frames(1);
        }
    }

    ui::ManualDisplayLinkSource source{60};
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<corekit::tables::CoreScrollView> scrollView;
};

} // namespace tarvel::test
