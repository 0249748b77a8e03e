#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/URL.h"

namespace tarvel::platform {

// The head of the final answer to a request, after redirects. A value; any thread.
struct HTTPURLResponse {
    URL url; // where the answer came from
    int statusCode = 0;
    // In arrival order with the server's spelling; a repeated field (Set-Cookie) appears once per line.
    std::vector<std::pair<std::string, std::string>> headerFields;

    // The first field of this name, in any letter case (HTTP/2 servers send lower case).
    std::optional<std::string> value(std::string_view field) const;
};

} // namespace tarvel::platform
