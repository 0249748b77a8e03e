#pragma once

#include <functional>

namespace tarvel::ui {

// The desktop's haptic feedback. No Linux desktop drives a trackpad's actuator for applications, so the default
// performer does nothing; a test installs its own to count the taps. Thread: main.
class Haptics final {
public:
    enum class Pattern { generic };
    enum class PerformanceTime { now };
    using Performer = std::function<void(Pattern, PerformanceTime)>;

    static void perform(Pattern pattern, PerformanceTime time);
    // Replaces the performer (none: the no-op) and answers the one it replaced.
    static Performer setPerformer(Performer performer);
};

} // namespace tarvel::ui
