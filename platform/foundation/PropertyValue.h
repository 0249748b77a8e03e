#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/support/Check.h"

namespace tarvel::platform {

// A settings value: boolean, 64-bit integer, double, string, array or dictionary, nested freely. The kind survives
// a trip through a settings file: true never comes back as 1, nor 5.0 as 5. A float is kept as the double that holds
// it exactly (as property lists do), so floatValue() gives back the very float that was stored. Thread: any (a value).
class PropertyValue final {
public:
    using Array = std::vector<PropertyValue>;
    using Dictionary = std::map<std::string, PropertyValue, std::less<>>;

    // Implicit on purpose, so that set(true, key) and nested literals read as what they store.
    PropertyValue(bool value) : m_value(value) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) PropertyValue(T value) : m_value(static_cast<std::int64_t>(value)) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t))
            TARVEL_CHECK(value <= static_cast<T>(std::numeric_limits<std::int64_t>::max()));
    }
    PropertyValue(double value) : m_value(value) {}
    PropertyValue(float value) : m_value(static_cast<double>(value)) {}
    PropertyValue(std::string value) : m_value(std::move(value)) {}
    PropertyValue(std::string_view value) : m_value(std::string(value)) {}
    PropertyValue(const char* value) : m_value(std::string(value)) {}
    PropertyValue(Array value) : m_value(std::move(value)) {}
    PropertyValue(Dictionary value) : m_value(std::move(value)) {}

    bool isBool() const { return std::holds_alternative<bool>(m_value); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(m_value); }
    bool isDouble() const { return std::holds_alternative<double>(m_value); }

    // Strict: the value only when it is of that kind (a double or float accepts an integer too).
    std::optional<bool> boolValue() const;
    std::optional<std::int64_t> integerValue() const;
    std::optional<double> doubleValue() const;
    std::optional<float> floatValue() const;
    const std::string* string() const { return std::get_if<std::string>(&m_value); }
    const Array* array() const { return std::get_if<Array>(&m_value); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&m_value); }
    std::optional<std::vector<std::string>> stringArray() const; // absent unless every element is a string

    nlohmann::json toJson() const;
    // Absent for what no settings value can hold: null, or an integer beyond the 64-bit signed range.
    static std::optional<PropertyValue> fromJson(const nlohmann::json& json);

    bool operator==(const PropertyValue&) const = default;

private:
    std::variant<bool, std::int64_t, double, std::string, Array, Dictionary> m_value;
};

} // namespace tarvel::platform
