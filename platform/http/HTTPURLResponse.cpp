/*
 * Looks up response header fields and digs the charset out of Content-Type, returning copies that
 * outlive the fields, or an empty optional when there is nothing usable.
 */
#include "platform/http/HTTPURLResponse.h"

#include "platform/http/URLRequest.h"

namespace tarvel::platform {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // The second search cannot fail, because the first already found a character to keep. " a b "
    // gives first 1 and last 3, so a length of 3.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::optional<std::string> headerValue(const ResponseHeaderFields& fields, std::string_view name) {
    for (const auto& [field, text] : fields)
        if (headerNameEquals(field, name))
            return text;
    return std::nullopt;
}

std::optional<std::string> contentTypeCharset(const ResponseHeaderFields& fields) {
    const auto contentType = headerValue(fields, "Content-Type");
    if (!contentType)
        return std::nullopt;
    std::string_view rest = *contentType;
    // The media type comes first; the parameters follow, each after a ";".
    for (auto semicolon = rest.find(';'); semicolon != std::string_view::npos; semicolon = rest.find(';')) {
        rest.remove_prefix(semicolon + 1);
        const auto parameter = rest.substr(0, rest.find(';'));
        const auto equals = parameter.find('=');
        if (equals == std::string_view::npos || !headerNameEquals(trimmed(parameter.substr(0, equals)), "charset"))
            continue;
        auto value = trimmed(parameter.substr(equals + 1));
        // The size test keeps a lone quote from counting as both ends. A quoted "utf-8" has 7
        // characters and leaves 5; a quoted nothing ends as no charset.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.empty())
            return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

} // namespace tarvel::platform
