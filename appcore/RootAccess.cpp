/*
 * Holds the registered root as a plain pointer that it does not own, and asserts the main thread
 * on each access.
 */
#include "appcore/RootAccess.h"

#include "platform/ui/MainThread.h"

namespace tarvel::app {
namespace {

RootAccess* s_current = nullptr; // main

} // namespace

RootAccess* RootAccess::current() {
    TARVEL_UI_ASSERT_MAIN();
    return s_current;
}

void RootAccess::setCurrent(RootAccess* root) {
    TARVEL_UI_ASSERT_MAIN();
    s_current = root;
}

} // namespace tarvel::app
