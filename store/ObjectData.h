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
    static const platform::ObjectSchema& schema();
    ObjectData();

    std::string key() const { return Object::string("key"); }
    void setKey(std::string_view value) { Object::setString("key", value); }
    std::optional<std::string> value() const { return Object::optionalString("value"); }
    void setValue(std::optional<std::string_view> value) { Object::setOptionalString("value", value); }
};

} // namespace tarvel
