#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objectdb/Object.h"

namespace tarvel {

class Item;
class ObjectData;
class Stream;
class User;

// The common base of Feed, Folder, Tag and SavedSearch, the objects a sidebar row represents; not a table of its own.
// Each subclass declares these properties first. An object and its row share one id: the account's id, the type
// name and the external id joined by "/", never split again (an external id may hold slashes). Thread: the thread of
// its database connection.
class Streamable : public platform::Object {
public:
    // The names of the properties every subclass declares first; a subclass's Properties derive from these.
    struct Properties {
        static constexpr platform::PropertyName user{"user"};
        static constexpr platform::PropertyName id{"id"};
        static constexpr platform::PropertyName extId{"extId"};
        static constexpr platform::PropertyName data{"data"};
    };

    std::shared_ptr<User> user() const;
    void setUser(const std::shared_ptr<User>& value);
    std::string id() const { return Object::string(Properties::id); }
    void setId(std::string_view value) { Object::setString(Properties::id, value); }
    std::string extId() const { return Object::string(Properties::extId); }
    void setExtId(std::string_view value) { Object::setString(Properties::extId, value); }
    platform::List<ObjectData> data() const;

    // Not stored: set by a store step that saved the object new or changed, read back within the same step.
    bool hadChangesOrWasNewOnLastSave = false;

    // The object's live articles in the order the article list shows them, and newest first.
    virtual platform::Results<Item> sortedItems() const = 0;
    virtual platform::Results<Item> newestItems() const = 0;

    static std::string identifier(std::string_view userId, std::string_view typeName, std::string_view extId);

    // The row of the T with this external id in the database; when there is none and create is set, a new T of the
    // account with its new row, both unsaved (the caller adds them in its write transaction, so two calls before
    // that make two). Otherwise none.
    template <typename T>
    static std::shared_ptr<Stream> fetchOrCreate(const std::shared_ptr<User>& user, std::string_view extId, bool create,
                                                 platform::Database& database) {
        return fetchOrCreate(T::schema(), user, extId, create, database);
    }

protected:
    explicit Streamable(const platform::ObjectSchema& schema);
    static std::vector<platform::Property> properties(); // the shared ones, first in every subclass

    platform::Results<Item> noItems() const; // an object without an account has no articles
    // The ordered insertion of tags and saved searches: `ascending` mirrors `descending`, so one insertion keeps both.
    void addItem(platform::List<Item> descending, const std::shared_ptr<Item>& item, bool recount);
    // The unread and starred counts of this object's row, from its sortedItems; only the value 1 counts.
    void recountStream();

private:
    static std::shared_ptr<Stream> fetchOrCreate(const platform::ObjectSchema& type, const std::shared_ptr<User>& user,
                                                 std::string_view extId, bool create, platform::Database& database);
};

} // namespace tarvel
