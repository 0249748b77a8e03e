#include "store/Service.h"

#include "store/User.h"

namespace tarvel {

const platform::ObjectSchema& Service::schema() {
    using platform::Property;
    // Never destroyed: a store thread may still make objects of it while the program exits.
    static const platform::ObjectSchema& s =
        *new platform::ObjectSchema("Service", Properties::id,
                                    {Property::string(Properties::id), Property::integer(Properties::serviceType, 1),
                                     Property::boolean(Properties::listed, true), Property::string(Properties::title),
                                     Property::string(Properties::link), Property::integer(Properties::index, 0),
                                     Property::backlinks(Properties::users, "User", User::Properties::service)},
                                    [] { return std::shared_ptr<platform::Object>(std::make_shared<Service>()); });
    return s;
}

Service::Service() : Object(schema()) {
}

platform::Backlinks<User> Service::users() const {
    return backlinks<User>(Properties::users);
}

} // namespace tarvel
