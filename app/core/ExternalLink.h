#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarvel::app {

// What opening a link from a feed led to.
enum class ExternalLinkOutcome {
    opened,  // handed to the browser or the desktop's handler
    asked,   // the user is asked first; the launch follows a yes
    refused, // never opened: a local file, no usable address, or nobody to ask
    failed,  // the launch itself did not happen
};

// The one door through which links taken from feeds and articles leave the program. A feed's link may name any
// scheme; on this desktop a file: address can launch a desktop entry and an application's own scheme can act on the
// user's behalf. So http and https go to the browser, mailto to the mail handler, file: (and anything that does not
// parse) never, and any other scheme only after the user confirmed it. Thread: main.
ExternalLinkOutcome openExternalLink(std::string_view url, bool inBackground = false);

// Asks whether to open an address of an unusual scheme; the answer arrives once, true for "open". The program puts
// its confirmation alert in at launch; without one such links are refused.
using ExternalLinkConfirmation = std::function<void(const std::string& url, std::function<void(bool)> answer)>;
void setExternalLinkConfirmation(ExternalLinkConfirmation confirmation);

// The scheme in lower case, empty when the text has none.
std::string linkScheme(std::string_view url);

} // namespace tarvel::app
