/*
 * Turns JSON text into checked values and reports refused input through Result. The value
 * converters judge one value without knowing its place, so their errors carry an empty path. The
 * key helpers look a value up, run a converter on it and put the key in front of the path as the
 * error travels outwards. The accessors at the end only pair one of the two key templates with a
 * converter.
 */
#include "services/common/JSONDecoding.h"

#include <cmath>
#include <limits>

#include "platform/foundation/Localization.h"

namespace tarvel::services {

namespace {

// 2^63: doubles at or beyond it do not fit int64 (the largest int64 has no exact double).
constexpr double kInt64Bound = 9223372036854775808.0;

template <typename T, typename Convert>
Result<T> requiredKey(const JSON& object, std::string_view key, Convert convert) {
    const auto* value = presentValue(object, key);
    if (!value)
        return fail(decodingError(key, "missing"));
    auto converted = convert(*value);
    if (!converted)
        return fail(decodingErrorAt(std::move(converted.error()), key));
    return converted;
}

// Only a missing or null key counts as absent; a present value of the wrong type still fails.
template <typename T, typename Convert>
Result<std::optional<T>> optionalKey(const JSON& object, std::string_view key, Convert convert) {
    const auto* value = presentValue(object, key);
    if (!value)
        return std::optional<T>();
    auto converted = convert(*value);
    if (!converted)
        return fail(decodingErrorAt(std::move(converted.error()), key));
    return std::optional<T>(std::move(*converted));
}

} // namespace

// An empty path leaves the detail starting with ": ", which decodingErrorAt relies on to add no
// dot before the reason.
Error decodingError(std::string_view path, std::string_view reason) {
    return Error{.domain = kDecodingErrorDomain,
                 .code = 1,
                 .message = platform::localizedString("The server's answer could not be read."),
                 .detail = std::string(path) + ": " + std::string(reason)};
}

Error decodingErrorAt(Error error, std::string_view segment) {
    // Built from the inside out: ": expected an integer" becomes "crawled: expected an integer",
    // then "[3].crawled: expected an integer", then "items[3].crawled: expected an integer". Only
    // a plain key already in front needs the dot.
    const bool joins = !error.detail.empty() && error.detail.front() != '[' && error.detail.front() != ':';
    error.detail = std::string(segment) + (joins ? "." : "") + error.detail;
    return error;
}

Result<JSON> parseJSON(std::string_view body) {
    // The final false turns parse exceptions off, so malformed text comes back as a discarded
    // value, tested next.
    auto json = JSON::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded())
        return fail(decodingError("", "not a JSON document"));
    return json;
}

Result<> requireObject(const JSON& value) {
    if (!value.is_object())
        return fail(decodingError("", "expected an object"));
    return {};
}

// The pointer refers into the object, so it must not outlive it. A value that is no object yields
// null too, which a required key reports as "missing".
const JSON* presentValue(const JSON& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

Result<std::string> stringValue(const JSON& value) {
    if (!value.is_string())
        return fail(decodingError("", "expected text"));
    return value.get<std::string>();
}

Result<std::int64_t> int64Value(const JSON& value) {
    // Tested first because is_number_integer also accepts unsigned values, and reading
    // 9223372036854775808 as int64 would wrap to a negative number.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail(decodingError("", "integer out of range"));
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::trunc(number) != number)
            return fail(decodingError("", "expected an integer"));
        // Must precede the cast, which is undefined outside the int64 range. The bounds are uneven
        // because -2^63 fits and 2^63 does not.
        if (number < -kInt64Bound || number >= kInt64Bound)
            return fail(decodingError("", "integer out of range"));
        return static_cast<std::int64_t>(number);
    }
    return fail(decodingError("", "expected an integer"));
}

Result<bool> boolValue(const JSON& value) {
    if (!value.is_boolean())
        return fail(decodingError("", "expected true or false"));
    return value.get<bool>();
}

// Integers are accepted and converted to double, so those beyond 2^53 may be rounded.
Result<double> numberValue(const JSON& value) {
    if (!value.is_number())
        return fail(decodingError("", "expected a number"));
    return value.get<double>();
}

Result<std::string> requireString(const JSON& object, std::string_view key) {
    return requiredKey<std::string>(object, key, stringValue);
}

Result<std::optional<std::string>> optionalString(const JSON& object, std::string_view key) {
    return optionalKey<std::string>(object, key, stringValue);
}

Result<std::int64_t> requireInt64(const JSON& object, std::string_view key) {
    return requiredKey<std::int64_t>(object, key, int64Value);
}

Result<std::optional<std::int64_t>> optionalInt64(const JSON& object, std::string_view key) {
    return optionalKey<std::int64_t>(object, key, int64Value);
}

Result<bool> requireBool(const JSON& object, std::string_view key) {
    return requiredKey<bool>(object, key, boolValue);
}

Result<std::optional<bool>> optionalBool(const JSON& object, std::string_view key) {
    return optionalKey<bool>(object, key, boolValue);
}

Result<double> requireNumber(const JSON& object, std::string_view key) {
    return requiredKey<double>(object, key, numberValue);
}

Result<std::optional<double>> optionalNumber(const JSON& object, std::string_view key) {
    return optionalKey<double>(object, key, numberValue);
}

} // namespace tarvel::services
