#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/URL.h"

namespace tarvel::platform {

// Header fields as callers hand them over: name to value.
using HeaderFields = std::map<std::string, std::string>;

// One request to send on a URLSession. A value; any thread.
struct URLRequest {
    // Idle time-out: the connection must be made, and bytes must keep arriving, within this time.
    static constexpr std::chrono::seconds kDefaultTimeout{60};
    // No answer we read is larger: a feed of 50 MB is already extreme, and an endless or compressed-bomb body must
    // end before it fills memory.
    static constexpr std::size_t kDefaultMaximumBodySize = 50 * 1024 * 1024;

    explicit URLRequest(URL requestURL) : url(std::move(requestURL)) {}

    URL url;
    std::string method = "GET";
    std::optional<std::string> body;
    std::chrono::milliseconds timeoutInterval = kDefaultTimeout;
    bool handlesCookies = true; // false: no cookie is sent from the session's jar, none is stored
    // false: a redirect status is the answer, for the APIs that give one a meaning of its own (a POST answered 302
    // would otherwise turn into a GET of the Location).
    bool followsRedirects = true;
    // For callers that must not wait on a trickling answer; none by default.
    std::optional<std::chrono::milliseconds> maximumDuration;
    // Counted on the decoded body; past it the answer ends with "The server's answer was too large."
    std::size_t maximumBodySize = kDefaultMaximumBodySize;

    // Names match in any letter case; setting a name again replaces the value, and the latest spelling is kept.
    void setValue(std::string value, std::string_view field);
    std::optional<std::string> value(std::string_view field) const;
    const std::vector<std::pair<std::string, std::string>>& headerFields() const { return m_headerFields; }
    // A method that is no token, or a header name or value holding CR, LF or NUL, would split the request; such a
    // request is never sent.
    bool isSendable() const;

private:
    std::vector<std::pair<std::string, std::string>> m_headerFields;
};

// Header names are compared without regard to ASCII letter case.
bool headerNameEquals(std::string_view a, std::string_view b);

} // namespace tarvel::platform
