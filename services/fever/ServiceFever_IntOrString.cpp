#include "services/fever/ServiceFever_IntOrString.h"

#include <cmath>
#include <limits>

namespace tarvel::services::fever {

using namespace services;

namespace {

using IntOrString = ServiceFever::IntOrString;

// A decimal integer with an optional sign and nothing around it; none on anything else or past int64.
std::optional<std::int64_t> decimalValue(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Collected as a negative number, whose range reaches one further than the positive one.
    std::int64_t value = 0;
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value < (kMin + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == kMin)
        return std::nullopt;
    return -value;
}

} // namespace

IntOrString IntOrString::number(std::int64_t value) {
    return {value, std::to_string(value)};
}

IntOrString IntOrString::decode(const JSON& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
            return {};
        return IntOrString::number(value.get<std::int64_t>());
    }
    if (value.is_number_float()) {
        // 5.0 is the integer 5, as the decoders of every other answer read it; 2.5 is no integer.
        const double number = value.get<double>();
        const double limit = std::ldexp(1.0, 63);
        if (std::isfinite(number) && std::trunc(number) == number && number >= -limit && number < limit)
            return IntOrString::number(static_cast<std::int64_t>(number));
        return {};
    }
    if (value.is_boolean())
        return value.get<bool>() ? IntOrString{1, "1"} : IntOrString{0, "0"};
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == "true")
            return {1, "1"};
        if (text == "false")
            return {0, "0"};
        return {decimalValue(text).value_or(0), text};
    }
    return {};
}

Result<IntOrString> requireIntOrString(const JSON& object, std::string_view key) {
    if (!object.is_object())
        return fail(decodingError("", "expected an object"));
    const auto found = object.find(key);
    if (found == object.end())
        return fail(decodingError(key, "missing"));
    return IntOrString::decode(*found);
}

Result<std::optional<IntOrString>> optionalIntOrString(const JSON& object, std::string_view key) {
    const auto* value = presentValue(object, key);
    if (!value)
        return std::optional<IntOrString>();
    return std::optional(IntOrString::decode(*value));
}

Result<ServiceFever::Auth> ServiceFever::Auth::from_json(const JSON& value) {
    Auth record;
    RecordDecoder members(value);
    members.set(record.auth, requireIntOrString(value, "auth"));
    return members.finish(std::move(record));
}

} // namespace tarvel::services::fever
