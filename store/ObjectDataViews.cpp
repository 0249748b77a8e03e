#include "store/ObjectDataViews.h"

#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <system_error>
#include <variant>

#include <nlohmann/json.hpp>

#include "store/NumberParsing.h"
#include "store/ObjectData.h"

namespace tarvel {
namespace {

using StringArray = ObjectDataViews::StringArray;
using StringDictionary = ObjectDataViews::StringDictionary;
using DataList = ObjectDataViews::DataList;

std::optional<std::int64_t> integerFromText(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return std::nullopt;
    // from_chars reads an optional "-" and digits, but no "+" and no white space.
    std::string_view digits = *text;
    bool plus = digits.front() == '+';
    if (plus)
        digits.remove_prefix(1);
    if (digits.empty() || (plus && digits.front() == '-'))
        return std::nullopt;
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number, 10);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

std::optional<double> doubleFromText(const std::optional<std::string>& text) {
    return text ? doubleValue(*text) : std::nullopt;
}

// Shortest round-trip text, in plain decimals from 1e-4 up to 1e16 and in exponent form beyond, as the settings
// of earlier versions were written; integral values keep ".0" so the text reads as a floating-point number.
std::string doubleText(double value) {
    std::array<char, 64> buffer{};
    double magnitude = std::fabs(value);
    bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16) || !std::isfinite(value);
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    if (plain && std::isfinite(value) && text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::optional<nlohmann::json> jsonFromText(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

// Compact; absent when a string is not UTF-8 and so cannot be JSON.
std::optional<std::string> jsonText(const nlohmann::json& json) {
    try {
        return json.dump();
    } catch (const nlohmann::json::type_error&) {
        return std::nullopt;
    }
}

std::optional<StringArray> arrayFromText(const std::optional<std::string>& text) {
    auto json = jsonFromText(text);
    if (!json || !json->is_array())
        return std::nullopt;
    StringArray strings;
    for (const auto& element : *json) {
        if (!element.is_string())
            return std::nullopt;
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

std::optional<StringDictionary> dictionaryFromText(const std::optional<std::string>& text) {
    auto json = jsonFromText(text);
    if (!json || !json->is_object())
        return std::nullopt;
    StringDictionary entries;
    for (const auto& [key, element] : json->items()) {
        if (!element.is_string())
            return std::nullopt;
        entries.emplace(key, element.get<std::string>());
    }
    return entries;
}

std::shared_ptr<ObjectData> firstWithKey(std::string_view key, const DataList& list) {
    // Keys are compared as stored: only the entry found becomes an object.
    for (std::size_t index = 0, count = list.count(); index < count; ++index) {
        const auto stored = list.valueAt(index, ObjectData::Properties::key);
        const auto* text = std::get_if<std::string>(&stored);
        if (text && *text == key)
            return list.at(index);
    }
    return nullptr;
}

template <typename T, typename Read> std::optional<T> readUnder(std::string_view key, const DataList& list, Read read) {
    auto element = firstWithKey(key, list);
    return element ? read(element->value()) : std::nullopt;
}

// The shared writer: nothing when the value read through the same view is already the new one.
template <typename T, typename Read, typename Text>
void writeUnder(const std::optional<T>& value, std::string_view key, DataList& list, Read read, Text text) {
    auto element = firstWithKey(key, list);
    std::optional<T> current = element ? read(element->value()) : std::nullopt;
    if (current == value)
        return;
    std::optional<std::string> written;
    if (value)
        written = text(*value);
    if (element) {
        element->setValue(written);
        return;
    }
    auto added = std::make_shared<ObjectData>();
    added->setKey(key);
    added->setValue(written);
    list.append(added);
}

std::optional<std::string> asIs(const std::optional<std::string>& text) {
    return text;
}
std::string integerText(std::int64_t value) {
    return std::to_string(value);
}
std::optional<std::string> arrayText(const StringArray& value) {
    return jsonText(nlohmann::json(value));
}
std::optional<std::string> dictionaryText(const StringDictionary& value) {
    return jsonText(nlohmann::json(value));
}

} // namespace

std::optional<std::string> ObjectDataViews::stringValue(const ObjectData& data) {
    return data.value();
}

void ObjectDataViews::setStringValue(ObjectData& data, std::optional<std::string_view> value) {
    data.setValue(value);
}

std::optional<std::int64_t> ObjectDataViews::intValue(const ObjectData& data) {
    return integerFromText(data.value());
}

void ObjectDataViews::setIntValue(ObjectData& data, std::optional<std::int64_t> value) {
    data.setValue(value ? std::optional<std::string>(integerText(*value)) : std::nullopt);
}

std::optional<StringArray> ObjectDataViews::stringArray(const ObjectData& data) {
    return arrayFromText(data.value());
}

void ObjectDataViews::setStringArray(ObjectData& data, const std::optional<StringArray>& value) {
    data.setValue(value ? arrayText(*value) : std::nullopt);
}

std::optional<StringDictionary> ObjectDataViews::stringDictionary(const ObjectData& data) {
    return dictionaryFromText(data.value());
}

void ObjectDataViews::setStringDictionary(ObjectData& data, const std::optional<StringDictionary>& value) {
    data.setValue(value ? dictionaryText(*value) : std::nullopt);
}

std::optional<std::string> ObjectDataViews::dataValue(std::string_view key, const DataList& list) {
    return readUnder<std::string>(key, list, asIs);
}

void ObjectDataViews::setDataValue(std::optional<std::string_view> value, std::string_view key, DataList list) {
    std::optional<std::string> text = value ? std::optional<std::string>(*value) : std::nullopt;
    writeUnder(text, key, list, asIs, [](const std::string& same) { return same; });
}

std::optional<std::int64_t> ObjectDataViews::integer(std::string_view key, const DataList& list) {
    return readUnder<std::int64_t>(key, list, integerFromText);
}

void ObjectDataViews::setInteger(std::optional<std::int64_t> value, std::string_view key, DataList list) {
    writeUnder(value, key, list, integerFromText, integerText);
}

std::optional<double> ObjectDataViews::doubleValue(std::string_view key, const DataList& list) {
    return readUnder<double>(key, list, doubleFromText);
}

void ObjectDataViews::setDouble(std::optional<double> value, std::string_view key, DataList list) {
    writeUnder(value, key, list, doubleFromText, doubleText);
}

std::optional<StringArray> ObjectDataViews::stringArray(std::string_view key, const DataList& list) {
    return readUnder<StringArray>(key, list, arrayFromText);
}

void ObjectDataViews::setStringArray(const StringArray& value, std::string_view key, DataList list) {
    writeUnder(std::optional<StringArray>(value), key, list, arrayFromText, arrayText);
}

std::optional<StringDictionary> ObjectDataViews::stringDictionary(std::string_view key, const DataList& list) {
    return readUnder<StringDictionary>(key, list, dictionaryFromText);
}

void ObjectDataViews::setStringDictionary(const StringDictionary& value, std::string_view key, DataList list) {
    writeUnder(std::optional<StringDictionary>(value), key, list, dictionaryFromText, dictionaryText);
}

void ObjectDataViews::setDictionaryEntry(std::string_view entryKey, std::optional<std::string_view> entryValue,
                                         std::string_view key, DataList list) {
    auto entries = stringDictionary(key, list).value_or(StringDictionary{});
    if (entryValue)
        entries.insert_or_assign(std::string(entryKey), std::string(*entryValue));
    else if (auto found = entries.find(std::string(entryKey)); found != entries.end())
        entries.erase(found);
    setStringDictionary(entries, key, list);
}

} // namespace tarvel
