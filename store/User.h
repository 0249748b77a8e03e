#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/objectdb/Object.h"

namespace tarvel {

class ObjectData;
class Service;
class Stream;

// One account; every stream, item and pending edit of the account points to it. Thread: the thread of its database
// connection.
class User final : public platform::Object {
public:
    static const platform::ObjectSchema& schema();
    User();

    std::string id() const { return Object::string("id"); }
    void setId(std::string_view value) { Object::setString("id", value); }
    std::string extId() const { return Object::string("extId"); }
    void setExtId(std::string_view value) { Object::setString("extId", value); }
    std::string username() const { return Object::string("username"); }
    void setUsername(std::string_view value) { Object::setString("username", value); }
    std::shared_ptr<Service> service() const;
    void setService(const std::shared_ptr<Service>& value);
    std::string title() const { return Object::string("title"); }
    void setTitle(std::string_view value) { Object::setString("title", value); }
    std::optional<double> lastSync() const { return Object::optionalReal("lastSync"); }
    void setLastSync(std::optional<double> value) { Object::setOptionalReal("lastSync", value); }
    std::int64_t unreadCount() const { return Object::integer("unreadCount"); }
    void setUnreadCount(std::int64_t value) { Object::setInteger("unreadCount", value); }
    std::int64_t starredCount() const { return Object::integer("starredCount"); }
    void setStarredCount(std::int64_t value) { Object::setInteger("starredCount", value); }
    std::int64_t readLaterCount() const { return Object::integer("readLaterCount"); }
    void setReadLaterCount(std::int64_t value) { Object::setInteger("readLaterCount", value); }
    bool deleted() const { return Object::boolean("deleted"); }
    void setDeleted(bool value) { Object::setBoolean("deleted", value); }
    bool sharingOnly() const { return Object::boolean("sharingOnly"); }
    void setSharingOnly(bool value) { Object::setBoolean("sharingOnly", value); }
    platform::List<ObjectData> data() const;
    platform::Backlinks<Stream> allStreams() const;
};

} // namespace tarvel
