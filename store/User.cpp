#include "store/User.h"

#include "store/ObjectData.h"
#include "store/Service.h"
#include "store/Stream.h"

namespace tarvel {

const platform::ObjectSchema& User::schema() {
    using platform::Property;
    static const platform::ObjectSchema s(
        "User", "id",
        {Property::string("id"), Property::string("extId"), Property::string("username"),
         Property::link("service", "Service"), Property::string("title"), Property::optionalDate("lastSync"),
         Property::integer("unreadCount"), Property::integer("starredCount"), Property::integer("readLaterCount"),
         Property::boolean("deleted", false), Property::boolean("sharingOnly", false),
         Property::list("data", "ObjectData"), Property::backlinks("allStreams", "Stream", "user")},
        [] { return std::shared_ptr<platform::Object>(std::make_shared<User>()); });
    return s;
}

User::User() : Object(schema()) {
}

std::shared_ptr<Service> User::service() const {
    return Object::link<Service>("service");
}
void User::setService(const std::shared_ptr<Service>& value) {
    Object::setLink("service", value);
}
platform::List<ObjectData> User::data() const {
    return list<ObjectData>("data");
}
platform::Backlinks<Stream> User::allStreams() const {
    return backlinks<Stream>("allStreams");
}

} // namespace tarvel
