#include "platform/webkit/WebKitLate.h"

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace tarvel::platform::webkitlibrary {
namespace {

[[noreturn]] void cannotUse(const char* what) {
    std::fprintf(stderr, "Tarvel cannot show web pages: %s. Reinstall the WebKitGTK 6.0 library (%s).\n", what,
                 TARVEL_WEBKIT_LIBRARY);
    std::abort();
}

void* library() {
    // Global, as when linked: the libraries WebKit loads in turn find what it brought.
    static void* const opened = [] {
        void* handle = ::dlopen(TARVEL_WEBKIT_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
        if (!handle)
            cannotUse(::dlerror());
        return handle;
    }();
    return opened;
}

} // namespace

void* symbol(const char* name) {
    void* found = ::dlsym(library(), name);
    if (!found)
        cannotUse(::dlerror());
    return found;
}

} // namespace tarvel::platform::webkitlibrary
