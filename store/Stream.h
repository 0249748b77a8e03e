#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/objectdb/Object.h"

namespace tarvel {

class ObjectData;
class User;

// The sidebar row of a feed, folder, tag or saved search; it shares the id of the object it represents. Thread: the
// thread of its database connection.
class Stream final : public platform::Object {
public:
    static const platform::ObjectSchema& schema();
    Stream();

    std::optional<std::string> representedObjectType() const { return Object::optionalString("representedObjectType"); }
    void setRepresentedObjectType(std::optional<std::string_view> value) {
        Object::setOptionalString("representedObjectType", value);
    }
    std::string extId() const { return Object::string("extId"); }
    void setExtId(std::string_view value) { Object::setString("extId", value); }
    std::string id() const { return Object::string("id"); }
    void setId(std::string_view value) { Object::setString("id", value); }
    std::shared_ptr<User> user() const;
    void setUser(const std::shared_ptr<User>& value);
    bool listed() const { return Object::boolean("listed"); }
    void setListed(bool value) { Object::setBoolean("listed", value); }
    std::string title() const { return Object::string("title"); }
    void setTitle(std::string_view value) { Object::setString("title", value); }
    std::optional<std::string> link() const { return Object::optionalString("link"); }
    void setLink(std::optional<std::string_view> value) { Object::setOptionalString("link", value); }
    platform::List<ObjectData> data() const;
    std::int64_t unreadCount() const { return Object::integer("unreadCount"); }
    void setUnreadCount(std::int64_t value) { Object::setInteger("unreadCount", value); }
    std::int64_t starredCount() const { return Object::integer("starredCount"); }
    void setStarredCount(std::int64_t value) { Object::setInteger("starredCount", value); }
    std::int64_t readLaterCount() const { return Object::integer("readLaterCount"); }
    void setReadLaterCount(std::int64_t value) { Object::setInteger("readLaterCount", value); }
};

} // namespace tarvel
