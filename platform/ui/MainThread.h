#pragma once

namespace tarvel::ui {

namespace detail {
// Set once a thread is known to be the first one, so the common check is one thread-local load.
extern thread_local bool t_isFirstThread;
void checkOtherThread(const char* file, int line);
} // namespace detail

// Whether the calling thread is the interface's: the process's first thread, which runs the default GMainContext
// (GTK's loop), or whichever thread owns that context right now. Thread: any.
bool isMainThread();

// Aborts with the caller's file and line unless on the main thread: a tree touched from elsewhere races the host.
// Inline for its common case, since every change to the tree checks.
inline void checkMainThread(const char* file, int line) {
    if (!detail::t_isFirstThread)
        detail::checkOtherThread(file, line);
}

} // namespace tarvel::ui

#define TARVEL_UI_ASSERT_MAIN() ::tarvel::ui::checkMainThread(__FILE__, __LINE__)
