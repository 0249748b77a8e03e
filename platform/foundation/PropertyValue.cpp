/*
 * Reads a variant's content by type and converts it to and from JSON. The scalar accessors answer
 * nullopt on a type mismatch instead of converting, except that an integer may also be read as
 * floating point. toJson() and fromJson() recurse through arrays and dictionaries, and a single
 * value that fromJson() refuses, at whatever depth, makes the whole conversion fail, so callers
 * never get a partial tree.
 */
#include "platform/foundation/PropertyValue.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace tarvel::platform {

std::optional<bool> PropertyValue::boolValue() const {
    if (auto value = std::get_if<bool>(&m_value))
        return *value;
    return std::nullopt;
}

// Matches the stored alternative exactly: a double gives nullopt even when it is whole, such as
// 3.0.
std::optional<std::int64_t> PropertyValue::integerValue() const {
    if (auto value = std::get_if<std::int64_t>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<double> PropertyValue::doubleValue() const {
    if (auto value = std::get_if<double>(&m_value))
        return *value;
    // JSON text such as 2 comes back from fromJson() as an integer, so a setting meant as a
    // fraction must accept one. Integers beyond 2^53 may be rounded here.
    if (auto value = std::get_if<std::int64_t>(&m_value))
        return static_cast<double>(*value);
    return std::nullopt;
}

// Goes through doubleValue(), so integers are accepted too; the narrowing keeps only float
// precision.
std::optional<float> PropertyValue::floatValue() const {
    if (auto value = doubleValue())
        return static_cast<float>(*value);
    return std::nullopt;
}

// All or nothing: one element that is not a string gives nullopt, while an empty array gives an
// empty vector, so the two cases stay distinct.
std::optional<std::vector<std::string>> PropertyValue::stringArray() const {
    auto elements = array();
    if (!elements)
        return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(elements->size());
    for (const auto& element : *elements) {
        auto text = element.string();
        if (!text)
            return std::nullopt;
        strings.push_back(*text);
    }
    return strings;
}

nlohmann::json PropertyValue::toJson() const {
    return std::visit(
        [](const auto& value) -> nlohmann::json {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Array>) {
                // Starting from an explicit array, as from an explicit object below, writes an
                // empty container as [] or {}; a default json value would stay null.
                auto json = nlohmann::json::array();
                for (const auto& element : value)
                    json.push_back(element.toJson());
                return json;
            } else if constexpr (std::is_same_v<T, Dictionary>) {
                auto json = nlohmann::json::object();
                for (const auto& [key, element] : value)
                    json[key] = element.toJson();
                return json;
            } else {
                return value;
            }
        },
        m_value);
}

std::optional<PropertyValue> PropertyValue::fromJson(const nlohmann::json& json) {
    switch (json.type()) {
    case nlohmann::json::value_t::boolean:
        return PropertyValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return PropertyValue(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
        // The parser reads every non-negative integer as unsigned.
        auto value = json.get<std::uint64_t>();
        // 9223372036854775807 still fits and is kept; 9223372036854775808 would turn negative in
        // the cast below, so it is refused.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return PropertyValue(static_cast<std::int64_t>(value));
    }
    case nlohmann::json::value_t::number_float:
        return PropertyValue(json.get<double>());
    case nlohmann::json::value_t::string:
        return PropertyValue(json.get<std::string>());
    case nlohmann::json::value_t::array: {
        Array elements;
        elements.reserve(json.size());
        for (const auto& element : json) {
            auto value = fromJson(element);
            if (!value)
                return std::nullopt;
            elements.push_back(std::move(*value));
        }
        return PropertyValue(std::move(elements));
    }
    case nlohmann::json::value_t::object: {
        Dictionary entries;
        for (const auto& [key, element] : json.items()) {
            auto value = fromJson(element);
            if (!value)
                return std::nullopt;
            entries.emplace(key, std::move(*value));
        }
        return PropertyValue(std::move(entries));
    }
    // Null ends up here, so {"a": 1, "b": null} gives nullopt as a whole and not a dictionary
    // holding only "a".
    default:
        return std::nullopt;
    }
}

} // namespace tarvel::platform
