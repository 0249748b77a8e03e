#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/objectdb/Object.h"

namespace tarvel {

// One key and its text value in an owner's `data` list. Thread: the thread of its database connection.
class ObjectData final : public platform::Object {
public:
    struct Properties {
        static constexpr platform::PropertyName key{"key"};
        static constexpr platform::PropertyName value{"value"};
    };
    static const platform::ObjectSchema& schema();
    ObjectData();

    std::string key() const { return Object::string(Properties::key); }
    void setKey(std::string_view value) { Object::setString(Properties::key, value); }
    std::optional<std::string> value() const { return Object::optionalString(Properties::value); }
    void setValue(std::optional<std::string_view> value) { Object::setOptionalString(Properties::value, value); }
};

} // namespace tarvel
