#include "app/core/ExternalLink.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include <glib.h>

#include "app/core/DefaultBrowser.h"
#include "platform/support/Log.h"

namespace tarvel::app {

namespace {

ExternalLinkConfirmation& confirmation() {
    static ExternalLinkConfirmation installed;
    return installed;
}

bool parses(std::string_view url) {
    GUri* uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return false;
    g_uri_unref(uri);
    return true;
}

} // namespace

std::string linkScheme(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    std::string scheme(url.substr(0, colon));
    const bool valid = std::isalpha(static_cast<unsigned char>(scheme.front())) &&
                       std::all_of(scheme.begin(), scheme.end(),
                                   [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
    if (!valid)
        return {};
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

void setExternalLinkConfirmation(ExternalLinkConfirmation installed) {
    confirmation() = std::move(installed);
}

ExternalLinkOutcome openExternalLink(std::string_view url, bool inBackground) {
    const std::string scheme = linkScheme(url);
    if (scheme.empty() || scheme == "file" || !parses(url)) {
        logLine("ExternalLink: refused a link that is a local file or no address");
        return ExternalLinkOutcome::refused;
    }
    if (scheme == "http" || scheme == "https") {
        if (!isWebAddress(url))
            return ExternalLinkOutcome::refused;
        openInDefaultBrowser(url, inBackground);
        return ExternalLinkOutcome::opened;
    }
    if (scheme == "mailto")
        return AppInfoProvider::current().launchDefault(url) ? ExternalLinkOutcome::opened
                                                             : ExternalLinkOutcome::failed;
    const auto& ask = confirmation();
    if (!ask) {
        logLine("ExternalLink: refused a link of the scheme " + scheme + ", with nobody to ask");
        return ExternalLinkOutcome::refused;
    }
    auto address = std::string(url);
    ask(address, [address](bool open) {
        if (open)
            AppInfoProvider::current().launchDefault(address);
    });
    return ExternalLinkOutcome::asked;
}

} // namespace tarvel::app
