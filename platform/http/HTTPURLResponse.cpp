#include "platform/http/HTTPURLResponse.h"

#include "platform/http/URLRequest.h"

namespace tarvel::platform {

std::optional<std::string> HTTPURLResponse::value(std::string_view field) const {
    for (const auto& [name, text] : headerFields)
        if (headerNameEquals(name, field))
            return text;
    return std::nullopt;
}

} // namespace tarvel::platform
