#include "platform/ui/MainThread.h"

#include <cstdio>
#include <cstdlib>

#include <glib.h>

namespace tarvel::ui {

// Static initialisers of the program run on its first thread, before any other exists; until this one has run
// (zero, which no thread has), a caller is one of them.
const pthread_t detail::kFirstThread = pthread_self();

void detail::checkOtherThread(const char* file, int line) {
    if (isMainThread())
        return;
    std::fprintf(stderr, "%s:%d: interface tree touched off the main thread\n", file, line);
    std::abort();
}

bool isMainThread() {
    return pthread_equal(pthread_self(), detail::kFirstThread) || detail::kFirstThread == pthread_t{} ||
           g_main_context_is_owner(g_main_context_default());
}

} // namespace tarvel::ui
