#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>

#include "platform/dispatch/Clock.h"

namespace tarvel::corekit::anim {

// The poses of the spinners that turn once a second while a sync runs (the sync button, a bar title's refresher):
// kPerTurn of them a turn, counted on the clock from its epoch, so that every spinner moves in the same frame and a
// frame between two poses draws nothing. Drawn in software, each frame redraws the whole window and holds the main
// thread until it is drawn: spinners that moved on every display frame kept it drawing through most of a long sync,
// and the sync's own hand-overs to main waited. Thread: any.
struct SpinnerPose {
    static constexpr int kPerTurn = 24;
    static std::int64_t at(platform::Clock::TimePoint time) {
        return static_cast<std::int64_t>(
            std::floor(std::chrono::duration<double>(time.time_since_epoch()).count() * kPerTurn));
    }
};

} // namespace tarvel::corekit::anim
