#pragma once

#include <atomic>

namespace tarvel::app {

// Process-wide flags of the shell that lower parts of the interface read. Atomics, so any thread may read them; each
// says who writes it.

// Set while an article is opened by id, so that cells and bar items jump instead of animating. Written on main.
extern std::atomic<bool> animationsDisabled;
// Set while the user drags the main window's edge; views skip work that only a finished size needs. Written on main.
extern std::atomic<bool> isWindowLiveResizing;
// Set once the launch has started every account's first sync; restored accounts wait for it. Written on main.
extern std::atomic<bool> didStartLaunchSyncs;
// Set while the launch waits on the reset offer (or defers itself after a crash); the main window then covers its
// columns until they are restored. Written on main.
extern std::atomic<bool> launchDeferredForReset;

// The scale of the main window's screen for images drawn at screen resolution: 1.0 until the shell sets it from the
// window's surface. Any thread.
double currentBackingScale();
void setCurrentBackingScale(double scale);

} // namespace tarvel::app
