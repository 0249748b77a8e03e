/*
 * Forwards each haptic request to one replaceable process-wide callback, which starts out empty so
 * that requests do nothing.
 */
#include "platform/ui/Haptics.h"

#include <utility>

#include "platform/ui/MainThread.h"

namespace tarvel::ui {
namespace {

Haptics::Performer& installedPerformer() {
    static Haptics::Performer performer;
    return performer;
}

} // namespace

void Haptics::perform(Pattern pattern, PerformanceTime time) {
    TARVEL_UI_ASSERT_MAIN();
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (const auto& performer = installedPerformer())
        performer(pattern, time);
}

Haptics::Performer Haptics::setPerformer(Performer performer) {
    TARVEL_UI_ASSERT_MAIN();
    return std::exchange(installedPerformer(), std::move(performer));
}

} // namespace tarvel::ui
