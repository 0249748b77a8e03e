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
    static const platform::ObjectSchema& schema();
    Service();

    std::string id() const { return Object::string("id"); }
    void setId(std::string_view value) { Object::setString("id", value); }
    std::int64_t serviceType() const { return Object::integer("serviceType"); }
    void setServiceType(std::int64_t value) { Object::setInteger("serviceType", value); }
    bool listed() const { return Object::boolean("listed"); }
    void setListed(bool value) { Object::setBoolean("listed", value); }
    std::string title() const { return Object::string("title"); }
    void setTitle(std::string_view value) { Object::setString("title", value); }
    std::string link() const { return Object::string("link"); }
    void setLink(std::string_view value) { Object::setString("link", value); }
    std::int64_t index() const { return Object::integer("index"); }
    void setIndex(std::int64_t value) { Object::setInteger("index", value); }
    platform::Backlinks<User> users() const;
};

} // namespace tarvel
