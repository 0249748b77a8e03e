#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/testsupport/RunMainUntil.h"

namespace tarvel::test {

// Runs the closure on main (inside an iteration of the main context, where the sync run's transitions belong) and
// returns once it has run; a lost closure fails the test instead of hanging it.
inline void onMain(std::function<void()> closure) {
    auto done = std::make_shared<bool>(false);
    platform::MainQueue::async([closure = std::move(closure), done] {
        closure();
        *done = true;
    });
    ASSERT_TRUE(runMainUntil([&] { return *done; })) << "the main queue did not run the closure";
}

// Everything posted to main before this call has run when it returns.
inline void drainMain() {
    ASSERT_TRUE(drainMainQueue()) << "the main queue did not drain";
}

} // namespace tarvel::test
