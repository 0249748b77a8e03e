#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objectdb/List.h"

namespace tarvel {

class ObjectData;

// The typed views of an ObjectData's text value, and the one rule by which accounts and streams keep values under
// keys in their `data` lists: the first element with the key answers (later ones are never looked at), and a write
// changes that element or appends one. A write of the value already stored (both absent, or equal) touches nothing,
// so it raises no change notification of the database. Elements are never removed; clearing keeps the element.
//
// Text forms: integers as decimal digits (a leading "+" is read, white space is not); doubles as C-locale text,
// written as the shortest text that reads back as the same double, integral ones with ".0"; arrays and dictionaries
// of strings as compact JSON. Text that does not read as the asked kind reads as absent.
//
// Thread: the thread of the list's connection; writers only inside a write transaction, which they never open.
class ObjectDataViews final {
public:
    using DataList = platform::List<ObjectData>;
    using StringArray = std::vector<std::string>;
    using StringDictionary = std::map<std::string, std::string>;

    static std::optional<std::string> stringValue(const ObjectData& data);
    static void setStringValue(ObjectData& data, std::optional<std::string_view> value);
    static std::optional<std::int64_t> intValue(const ObjectData& data);
    static void setIntValue(ObjectData& data, std::optional<std::int64_t> value);
    static std::optional<StringArray> stringArray(const ObjectData& data);
    static void setStringArray(ObjectData& data, const std::optional<StringArray>& value); // cleared if unencodable
    static std::optional<StringDictionary> stringDictionary(const ObjectData& data);
    static void setStringDictionary(ObjectData& data, const std::optional<StringDictionary>& value);

    static std::optional<std::string> dataValue(std::string_view key, const DataList& list);
    static void setDataValue(std::optional<std::string_view> value, std::string_view key, DataList list);
    static std::optional<std::int64_t> integer(std::string_view key, const DataList& list);
    static void setInteger(std::optional<std::int64_t> value, std::string_view key, DataList list);
    static std::optional<double> doubleValue(std::string_view key, const DataList& list);
    static void setDouble(std::optional<double> value, std::string_view key, DataList list);
    static std::optional<StringArray> stringArray(std::string_view key, const DataList& list);
    static void setStringArray(const StringArray& value, std::string_view key, DataList list);
    static std::optional<StringDictionary> stringDictionary(std::string_view key, const DataList& list);
    static void setStringDictionary(const StringDictionary& value, std::string_view key, DataList list);
    // One entry of the dictionary under the key (an empty one when there is none); an absent value removes it.
    static void setDictionaryEntry(std::string_view entryKey, std::optional<std::string_view> entryValue,
                                   std::string_view key, DataList list);

    ObjectDataViews() = delete;
};

} // namespace tarvel
