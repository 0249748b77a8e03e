#include "services/greader/ItemIds.h"

#include <charconv>
#include <cstdint>

namespace tarvel::services::greader {

namespace {

template <typename Integer> bool readWhole(std::string_view digits, Integer& value) {
    const auto* end = digits.data() + digits.size();
    auto [stop, status] = std::from_chars(digits.data(), end, value, 16);
    return status == std::errc() && stop == end;
}

} // namespace

std::string decimalFromHex16(std::string_view text) {
    if (text.empty())
        return std::string(text);
    if (text.front() == '+' || text.front() == '-') {
        const bool negative = text.front() == '-';
        auto digits = text.substr(1);
        if (digits.empty() || digits.front() == '+' || digits.front() == '-')
            return std::string(text);
        std::string normalized = negative ? std::string("-").append(digits) : std::string(digits);
        std::int64_t value = 0;
        if (!readWhole(normalized, value))
            return std::string(text);
        return std::to_string(value);
    }
    std::uint64_t value = 0;
    if (!readWhole(text, value))
        return std::string(text);
    return std::to_string(static_cast<std::int64_t>(value));
}

} // namespace tarvel::services::greader
