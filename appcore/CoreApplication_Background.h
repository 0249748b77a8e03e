#pragma once

#include <optional>

#include "appcore/CoreApplication.h"

namespace tarvel::app {

// What a begun background activity is known by; there is only the one kind.
enum class BackgroundTaskId { any = 0 };
std::optional<BackgroundTaskId> backgroundTaskId(int rawValue); // 0 is any, every other value nothing

// Where long work (a sync run, the widget export) marks its start and end. The desktop keeps no process awake for
// such work and shows nothing, so both steps hold nothing; the calls stay so that the work reads the same on any
// platform. Thread: any.
class CoreApplication::Background final {
public:
    static Background& shared(); // never destroyed
    BackgroundTaskId begin() { return BackgroundTaskId::any; }
    void end(BackgroundTaskId) {}

private:
    Background() = default;
};

} // namespace tarvel::app
