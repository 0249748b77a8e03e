#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/ObjectDataViews.h"

namespace tarvel {

// The typed values under keys of an owner's `data` list, for the owners that keep them (accounts and sidebar rows):
// each call is ObjectDataViews on the owner's own list. The owner names these with using-declarations, since the
// object layer's property accessors share some of the names. Thread: the owner's; writers inside a write transaction.
template <typename Owner> class TypedDataValues {
public:
    std::optional<std::string> dataValue(std::string_view key) const {
        return ObjectDataViews::dataValue(key, owner().data());
    }
    void setDataValue(std::optional<std::string_view> value, std::string_view key) {
        ObjectDataViews::setDataValue(value, key, owner().data());
    }
    std::optional<std::int64_t> integer(std::string_view key) const {
        return ObjectDataViews::integer(key, owner().data());
    }
    void setInteger(std::optional<std::int64_t> value, std::string_view key) {
        ObjectDataViews::setInteger(value, key, owner().data());
    }
    std::optional<ObjectDataViews::StringArray> stringArray(std::string_view key) const {
        return ObjectDataViews::stringArray(key, owner().data());
    }
    void setStringArray(const ObjectDataViews::StringArray& value, std::string_view key) {
        ObjectDataViews::setStringArray(value, key, owner().data());
    }
    std::optional<ObjectDataViews::StringDictionary> stringDictionary(std::string_view key) const {
        return ObjectDataViews::stringDictionary(key, owner().data());
    }
    void setStringDictionary(const ObjectDataViews::StringDictionary& value, std::string_view key) {
        ObjectDataViews::setStringDictionary(value, key, owner().data());
    }

protected:
    TypedDataValues() = default;
    ~TypedDataValues() = default;

private:
    const Owner& owner() const { return static_cast<const Owner&>(*this); }
};

} // namespace tarvel
