#include "platform/oauth/OAuthURLHandler.h"

#include <gio/gio.h>

namespace tarvel::platform {

void ExternalBrowserURLHandler::handle(const URL& url) {
    // Nothing to report to: without a browser the flow just waits, as it would for a user who closed the page.
    g_app_info_launch_default_for_uri(url.absoluteString().c_str(), nullptr, nullptr);
}

} // namespace tarvel::platform
