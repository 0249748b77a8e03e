#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/URL.h"

namespace tarvel::platform {

// Header fields of an answer, in arrival order with the server's spelling; a repeated field (Set-Cookie) appears once
// per line.
using ResponseHeaderFields = std::vector<std::pair<std::string, std::string>>;

// The first field of this name, in any letter case (HTTP/2 servers send lower case).
std::optional<std::string> headerValue(const ResponseHeaderFields& fields, std::string_view name);
// The "charset" parameter of the Content-Type field, unquoted and as the server spelled it ("ISO-8859-1").
std::optional<std::string> contentTypeCharset(const ResponseHeaderFields& fields);

// The head of the final answer to a request, after redirects. A value; any thread.
struct HTTPURLResponse {
    URL url; // where the answer came from
    int statusCode = 0;
    ResponseHeaderFields headerFields;

    std::optional<std::string> value(std::string_view field) const { return headerValue(headerFields, field); }
};

} // namespace tarvel::platform
