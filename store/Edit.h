#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/objectdb/Object.h"

namespace tarvel {

class User;

// A local change waiting for the next edit phase of its account. A new record is stamped with the current time. Thread:
// the thread of its database connection.
class Edit final : public platform::Object {
public:
    static const platform::ObjectSchema& schema();
    Edit();

    double stamp() const { return Object::real("stamp"); }
    void setStamp(double value) { Object::setReal("stamp", value); }
    std::shared_ptr<User> user() const;
    void setUser(const std::shared_ptr<User>& value);
    std::int64_t action() const { return Object::integer("action"); }
    void setAction(std::int64_t value) { Object::setInteger("action", value); }
    std::string data() const { return Object::string("data"); }
    void setData(std::string_view value) { Object::setString("data", value); }
};

} // namespace tarvel
