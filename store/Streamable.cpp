#include "store/Streamable.h"

#include "store/ObjectData.h"
#include "store/User.h"

namespace tarvel {

Streamable::Streamable(const platform::ObjectSchema& schema) : Object(schema) {
}

std::vector<platform::Property> Streamable::properties() {
    using platform::Property;
    return {Property::link("user", "User"), Property::string("id"), Property::string("extId"),
            Property::list("data", "ObjectData")};
}

std::shared_ptr<User> Streamable::user() const {
    return Object::link<User>("user");
}
void Streamable::setUser(const std::shared_ptr<User>& value) {
    Object::setLink("user", value);
}
platform::List<ObjectData> Streamable::data() const {
    return list<ObjectData>("data");
}

} // namespace tarvel
