#pragma once

#include <map>
#include <string>

#include "platform/ui/gtk/GtkHandles.h"
#include "platform/webkit/WebContext.h"
#include "platform/webkit/WebKitLate.h"

namespace tarvel::platform {

// The WebKit objects of a context, seen only by this folder's sources.
struct WebContext::Native {
    ui::GObjectRef<WebKitWebContext> context;
    ui::GObjectRef<WebKitNetworkSession> session;
    std::map<std::string, SchemeHandler> schemes;
};

} // namespace tarvel::platform
