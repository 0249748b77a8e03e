#include "store/Edit.h"

#include <chrono>

#include "store/User.h"

namespace tarvel {

const platform::ObjectSchema& Edit::schema() {
    using platform::Property;
    static const platform::ObjectSchema s("Edit", "",
                                          {Property::real("stamp"), Property::link("user", "User"),
                                           Property::integer("action", -1), Property::string("data")},
                                          [] { return std::shared_ptr<platform::Object>(std::make_shared<Edit>()); },
                                          false, {{"user", "stamp"}}); // an account's next edit
    return s;
}

// Seconds since 1 January 2001 UTC, the reference time of the stamps already stored.
Edit::Edit() : Object(schema()) {
    const auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
    setStamp(now.count() - 978307200.0);
}

std::shared_ptr<User> Edit::user() const {
    return Object::link<User>("user");
}
void Edit::setUser(const std::shared_ptr<User>& value) {
    Object::setLink("user", value);
}

} // namespace tarvel
