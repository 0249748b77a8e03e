#include "services/common/ServiceAddress.h"

#include <optional>

#include "platform/foundation/UserDefaults.h"
#include "platform/http/URL.h"
#include "platform/support/Log.h"

namespace tarvel::services {

namespace {

bool isLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "::1" || host == "[::1]")
        return true;
    return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

} // namespace

bool isAcceptableServiceAddress(std::string_view text) {
    const auto url = platform::URL::make(text);
    if (!url || url->host().empty())
        return false;
    const auto scheme = url->scheme();
    return scheme == "https" || (scheme == "http" && isLoopbackHost(url->host()));
}

std::string serviceAddressSetting(std::string_view key, std::string_view fallback) {
    const auto configured = platform::UserDefaults::standard()->string(key);
    if (configured && !configured->empty()) {
        if (isAcceptableServiceAddress(*configured))
            return *configured;
        logLine("Services: the setting " + std::string(key) + " is not an https address; using the built-in one");
    }
    return std::string(fallback);
}

} // namespace tarvel::services
