#include "store/Service.h"

#include "store/User.h"

namespace tarvel {

const platform::ObjectSchema& Service::schema() {
    using platform::Property;
    static const platform::ObjectSchema s(
        "Service", "id",
        {Property::string("id"), Property::integer("serviceType", 1), Property::boolean("listed", true),
         Property::string("title"), Property::string("link"), Property::integer("index", 0),
         Property::backlinks("users", "User", "service")},
        [] { return std::shared_ptr<platform::Object>(std::make_shared<Service>()); });
    return s;
}

Service::Service() : Object(schema()) {
}

platform::Backlinks<User> Service::users() const {
    return backlinks<User>("users");
}

} // namespace tarvel
