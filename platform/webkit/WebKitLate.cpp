#include "platform/webkit/WebKitLate.h"

#include <cstdio>
#include <cstdlib>

#include <gmodule.h>

namespace tarvel::platform::webkitlibrary {
namespace {

[[noreturn]] void cannotUse(const char* what) {
    std::fprintf(stderr, "Tarvel cannot show web pages: %s. Reinstall the WebKitGTK 6.0 library (%s).\n", what,
                 TARVEL_WEBKIT_LIBRARY);
    std::abort();
}

GModule* library() {
    // Global and bound at once, as when linked: the libraries WebKit loads in turn find what it brought. Through
    // GModule, not dlopen: libsoup's constructor opens a module while the loader's lock is held, and a thread
    // loading an image loader (gdk-pixbuf) holds GModule's lock while it waits for the loader's. GModule takes its
    // own lock first, so both orders agree.
    static GModule* const opened = [] {
        GModule* handle = g_module_open(TARVEL_WEBKIT_LIBRARY, static_cast<GModuleFlags>(0));
        if (!handle)
            cannotUse(g_module_error());
        return handle;
    }();
    return opened;
}

} // namespace

void open() {
    (void)library();
}

void* symbol(const char* name) {
    gpointer found = nullptr;
    if (!g_module_symbol(library(), name, &found) || !found)
        cannotUse(g_module_error());
    return found;
}

} // namespace tarvel::platform::webkitlibrary
