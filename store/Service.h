#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/objectdb/Object.h"

namespace tarvel {

class User;

// One kind of account the program offers; the launch writes the catalogue. Thread: the thread of its database
// connection.
class Service final : public platform::Object {
public:
    struct Properties {
        static constexpr platform::PropertyName id{"id"};
        static constexpr platform::PropertyName serviceType{"serviceType"};
        static constexpr platform::PropertyName listed{"listed"};
        static constexpr platform::PropertyName title{"title"};
        static constexpr platform::PropertyName link{"link"};
        static constexpr platform::PropertyName index{"index"};
        static constexpr platform::PropertyName users{"users"};
    };
    static const platform::ObjectSchema& schema();
    Service();

    std::string id() const { return Object::string(Properties::id); }
    void setId(std::string_view value) { Object::setString(Properties::id, value); }
    std::int64_t serviceType() const { return Object::integer(Properties::serviceType); }
    void setServiceType(std::int64_t value) { Object::setInteger(Properties::serviceType, value); }
    bool listed() const { return Object::boolean(Properties::listed); }
    void setListed(bool value) { Object::setBoolean(Properties::listed, value); }
    std::string title() const { return Object::string(Properties::title); }
    void setTitle(std::string_view value) { Object::setString(Properties::title, value); }
    std::string link() const { return Object::string(Properties::link); }
    void setLink(std::string_view value) { Object::setString(Properties::link, value); }
    std::int64_t index() const { return Object::integer(Properties::index); }
    void setIndex(std::int64_t value) { Object::setInteger(Properties::index, value); }
    platform::Backlinks<User> users() const;
};

} // namespace tarvel
