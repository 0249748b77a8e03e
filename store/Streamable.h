#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objectdb/Object.h"

namespace tarvel {

class ObjectData;
class User;

// The common base of Feed, Folder, Tag and SavedSearch, the objects a sidebar row represents; not a table of its own.
// Each subclass declares these properties first. Thread: the thread of its database connection.
class Streamable : public platform::Object {
public:
    std::shared_ptr<User> user() const;
    void setUser(const std::shared_ptr<User>& value);
    std::string id() const { return Object::string("id"); }
    void setId(std::string_view value) { Object::setString("id", value); }
    std::string extId() const { return Object::string("extId"); }
    void setExtId(std::string_view value) { Object::setString("extId", value); }
    platform::List<ObjectData> data() const;

protected:
    explicit Streamable(const platform::ObjectSchema& schema);
    static std::vector<platform::Property> properties(); // the shared ones, first in every subclass
};

} // namespace tarvel
