#include "platform/ui/MainThread.h"

#include <cstdio>
#include <cstdlib>

#include <glib.h>
#include <pthread.h>

namespace tarvel::ui {
namespace {

// Static initialisers of the program run on its first thread, before any other exists; until this one has run
// (zero, which no thread has), a caller is one of them.
const pthread_t kFirstThread = pthread_self();

} // namespace

thread_local bool detail::t_isFirstThread = false;

void detail::checkOtherThread(const char* file, int line) {
    if (isMainThread())
        return;
    std::fprintf(stderr, "%s:%d: interface tree touched off the main thread\n", file, line);
    std::abort();
}

bool isMainThread() {
    if (detail::t_isFirstThread)
        return true;
    if (pthread_equal(pthread_self(), kFirstThread) && kFirstThread != pthread_t{}) {
        detail::t_isFirstThread = true;
        return true;
    }
    return kFirstThread == pthread_t{} || g_main_context_is_owner(g_main_context_default());
}

} // namespace tarvel::ui
