#include "store/Stream.h"

#include "store/ObjectData.h"
#include "store/User.h"

namespace tarvel {

const platform::ObjectSchema& Stream::schema() {
    using platform::Property;
    static const platform::ObjectSchema s(
        "Stream", "id",
        {Property::optionalString("representedObjectType"), Property::string("extId"), Property::string("id"),
         Property::link("user", "User"), Property::boolean("listed", true), Property::string("title"),
         Property::optionalString("link"), Property::list("data", "ObjectData"), Property::integer("unreadCount"),
         Property::integer("starredCount"), Property::integer("readLaterCount")},
        [] { return std::shared_ptr<platform::Object>(std::make_shared<Stream>()); }, false,
        {{"user", "listed", "representedObjectType"}}); // the sidebar's rows of an account
    return s;
}

Stream::Stream() : Object(schema()) {
}

std::shared_ptr<User> Stream::user() const {
    return Object::link<User>("user");
}
void Stream::setUser(const std::shared_ptr<User>& value) {
    Object::setLink("user", value);
}
platform::List<ObjectData> Stream::data() const {
    return list<ObjectData>("data");
}

} // namespace tarvel
