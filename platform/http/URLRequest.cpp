/*
 * Keeps a request's header fields as an ordered list and checks that the method and fields can be
 * written out without breaking the request's structure.
 */
#include "platform/http/URLRequest.h"

#include <algorithm>

namespace tarvel::platform {

bool headerNameEquals(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    // The sizes must be compared first, because this form of std::equal reads as many characters
    // from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

void URLRequest::setValue(std::string value, std::string_view field) {
    // Erasing before appending leaves one entry per name, and a replaced field moves to the end of
    // the list.
    std::erase_if(m_headerFields, [&](const auto& entry) { return headerNameEquals(entry.first, field); });
    m_headerFields.emplace_back(std::string(field), std::move(value));
}

std::optional<std::string> URLRequest::value(std::string_view field) const {
    for (const auto& [name, value] : m_headerFields)
        if (headerNameEquals(name, field))
            return value;
    return std::nullopt;
}

bool URLRequest::isSendable() const {
    const bool tokenMethod = !method.empty() && std::all_of(method.begin(), method.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!tokenMethod)
        return false;
    // The length 3 is given because the view would otherwise stop before the NUL.
    auto unsafe = [](std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos; };
    return std::none_of(m_headerFields.begin(), m_headerFields.end(), [&](const auto& entry) {
        return entry.first.empty() || unsafe(entry.first) || unsafe(entry.second) ||
               entry.first.find(':') != std::string::npos;
    });
}

} // namespace tarvel::platform
