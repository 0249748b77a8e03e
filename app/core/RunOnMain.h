#pragma once

#include <functional>

namespace tarvel::app {

// Runs the closure on main and returns once it has run: at once when called on main. Never from a store executor
// (the reader, the writer, an article list's), which main itself waits on during the launch and while it makes
// sources: that call would deadlock, so it aborts instead. Work that only hands something to main uses
// platform::MainQueue::async. Thread: any but a store executor.
void runOnMainSync(const std::function<void()>& closure);

} // namespace tarvel::app
