#include "appcore/Flags.h"

namespace tarvel::app {
namespace {

std::atomic<double> s_backingScale = 1.0;

} // namespace

std::atomic<bool> animationsDisabled = false;
std::atomic<bool> isWindowLiveResizing = false;
std::atomic<bool> didStartLaunchSyncs = false;
std::atomic<bool> launchDeferredForReset = false;

double currentBackingScale() {
    return s_backingScale.load();
}

void setCurrentBackingScale(double scale) {
    // A surface reports 0 before it is mapped; images drawn at that scale would be empty.
    s_backingScale.store(scale > 0 ? scale : 1.0);
}

} // namespace tarvel::app
