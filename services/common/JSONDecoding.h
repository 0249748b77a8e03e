#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/support/Error.h"
#include "platform/support/Result.h"

namespace tarvel::services {

// Strict decoding of the services' JSON answers into plain records, one hand-written decoder per record built from
// these helpers. The rules every service shares: a required key must be there with a value of its type; an optional
// key that is missing or null is absent; text is a JSON string only, an integer a JSON number with an integral value
// that fits int64 (5.0 is 5, 2.5 is refused), a Boolean only true or false; one bad element fails its whole list,
// and so the whole answer; keys a record does not name are ignored. A failure names where it happened ("items[3].
// crawled: expected an integer"), never the value, so a server's text never reaches a log line or an alert.
// Thread: any (pure functions).

using JSON = nlohmann::json;

// Domain "JSON", code 1; `detail` is "<path>: <reason>".
inline constexpr const char* kDecodingErrorDomain = "JSON";
Error decodingError(std::string_view path, std::string_view reason);
// The error with `segment` ("origin", "[2]") put in front of its path.
Error decodingErrorAt(Error error, std::string_view segment);

// A whole answer body; anything but one JSON document fails.
Result<JSON> parseJSON(std::string_view body);
// Record decoders begin here: the value must be an object.
Result<> requireObject(const JSON& value);

// One value by the rules above.
Result<std::string> stringValue(const JSON& value);
Result<std::int64_t> int64Value(const JSON& value);
Result<bool> boolValue(const JSON& value);
Result<double> numberValue(const JSON& value); // any JSON number

// A key of an object (the caller checked it is one): required fails on missing or null, optional gives none.
Result<std::string> requireString(const JSON& object, std::string_view key);
Result<std::optional<std::string>> optionalString(const JSON& object, std::string_view key);
Result<std::int64_t> requireInt64(const JSON& object, std::string_view key);
Result<std::optional<std::int64_t>> optionalInt64(const JSON& object, std::string_view key);
Result<bool> requireBool(const JSON& object, std::string_view key);
Result<std::optional<bool>> optionalBool(const JSON& object, std::string_view key);
Result<double> requireNumber(const JSON& object, std::string_view key);
Result<std::optional<double>> optionalNumber(const JSON& object, std::string_view key);

// The value of a key, none when missing or null.
const JSON* presentValue(const JSON& object, std::string_view key);

template <typename Decode> using DecodedType = typename std::invoke_result_t<Decode, const JSON&>::value_type;

// An array whose every element `decode` accepts; the first refusal fails the whole list.
template <typename Decode> Result<std::vector<DecodedType<Decode>>> decodeArray(const JSON& value, Decode decode) {
    if (!value.is_array())
        return fail(decodingError("", "expected a list"));
    std::vector<DecodedType<Decode>> out;
    out.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        auto element = decode(value[index]);
        if (!element) {
            // Appended rather than added: g++ 12 at -O3 warns falsely (-Wrestrict) about "[" + std::string.
            std::string path = "[";
            path += std::to_string(index);
            path += ']';
            return fail(decodingErrorAt(std::move(element.error()), path));
        }
        out.push_back(std::move(*element));
    }
    return out;
}

// An object whose every value `decode` accepts, keyed as the object is. A failure names the entry by its position
// ("[2]"), not by its key, which is the server's text.
template <typename Decode>
Result<std::map<std::string, DecodedType<Decode>>> decodeMap(const JSON& value, Decode decode) {
    if (!value.is_object())
        return fail(decodingError("", "expected an object"));
    std::map<std::string, DecodedType<Decode>> out;
    std::size_t index = 0;
    for (auto member = value.begin(); member != value.end(); ++member, ++index) {
        auto element = decode(member.value());
        if (!element) {
            std::string path = "[";
            path += std::to_string(index);
            path += ']';
            return fail(decodingErrorAt(std::move(element.error()), path));
        }
        out.emplace(member.key(), std::move(*element));
    }
    return out;
}

template <typename Decode>
Result<std::optional<std::map<std::string, DecodedType<Decode>>>> optionalMap(const JSON& object, std::string_view key,
                                                                              Decode decode) {
    const auto* value = presentValue(object, key);
    if (!value)
        return std::optional<std::map<std::string, DecodedType<Decode>>>();
    auto map = decodeMap(*value, std::move(decode));
    if (!map)
        return fail(decodingErrorAt(std::move(map.error()), key));
    return std::optional(std::move(*map));
}

template <typename Decode>
Result<std::vector<DecodedType<Decode>>> requireList(const JSON& object, std::string_view key, Decode decode) {
    const auto* value = presentValue(object, key);
    if (!value)
        return fail(decodingError(key, "missing"));
    auto list = decodeArray(*value, std::move(decode));
    if (!list)
        return fail(decodingErrorAt(std::move(list.error()), key));
    return list;
}

template <typename Decode>
Result<std::optional<std::vector<DecodedType<Decode>>>> optionalList(const JSON& object, std::string_view key,
                                                                     Decode decode) {
    const auto* value = presentValue(object, key);
    if (!value)
        return std::optional<std::vector<DecodedType<Decode>>>();
    auto list = decodeArray(*value, std::move(decode));
    if (!list)
        return fail(decodingErrorAt(std::move(list.error()), key));
    return std::optional(std::move(*list));
}

template <typename Decode>
Result<DecodedType<Decode>> requireRecord(const JSON& object, std::string_view key, Decode decode) {
    const auto* value = presentValue(object, key);
    if (!value)
        return fail(decodingError(key, "missing"));
    auto record = decode(*value);
    if (!record)
        return fail(decodingErrorAt(std::move(record.error()), key));
    return record;
}

template <typename Decode>
Result<std::optional<DecodedType<Decode>>> optionalRecord(const JSON& object, std::string_view key, Decode decode) {
    const auto* value = presentValue(object, key);
    if (!value)
        return std::optional<DecodedType<Decode>>();
    auto record = decode(*value);
    if (!record)
        return fail(decodingErrorAt(std::move(record.error()), key));
    return std::optional(std::move(*record));
}

// Collects a record's members and keeps the first failure, so a decoder reads as the record's key list:
//     RecordDecoder members(value);
//     members.set(record.id, requireString(value, "id")).set(record.title, optionalString(value, "title"));
//     return members.finish(std::move(record));
// A value that is no object fails before any member.
class RecordDecoder final {
public:
    explicit RecordDecoder(const JSON& value) {
        if (!value.is_object())
            m_error = decodingError("", "expected an object");
    }
    template <typename T, typename U> RecordDecoder& set(T& member, Result<U> decoded) {
        if (m_error)
            return *this;
        if (!decoded)
            m_error = std::move(decoded.error());
        else
            member = std::move(*decoded);
        return *this;
    }
    template <typename T> Result<T> finish(T record) const {
        if (m_error)
            return fail(*m_error);
        return record;
    }

private:
    std::optional<Error> m_error;
};

// A whole answer as one record, or as a list of records.
template <typename Decode> Result<DecodedType<Decode>> decodeBody(std::string_view body, Decode decode) {
    return parseJSON(body).and_then([&](const JSON& json) { return decode(json); });
}
template <typename Decode>
Result<std::vector<DecodedType<Decode>>> decodeListBody(std::string_view body, Decode decode) {
    return parseJSON(body).and_then([&](const JSON& json) { return decodeArray(json, std::move(decode)); });
}

} // namespace tarvel::services
