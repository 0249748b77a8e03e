/*
 * Implements the row that stands for a feed, folder, tag or saved search. The row shares its id
 * with that object and stores the object's type name, and the two together find it again in the
 * database. Changes to the unread and starred counts go to the stored property and then to one
 * Counter shared by all rows. Visibility and the count text follow the current state filter.
 */
#include "store/Stream.h"

#include <utility>

#include "platform/foundation/NotificationCenter.h"
#include "store/CountText.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/ObjectData.h"
#include "store/SavedSearch.h"
#include "store/State.h"
#include "store/Store.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/User_Defaults.h"

namespace tarvel {
namespace {

// The four kinds a row may stand for, by the name stored in the row; a stored name never picks code any other way.
const platform::ObjectSchema* representedType(std::string_view name) {
    static const std::pair<std::string_view, const platform::ObjectSchema*> kTypes[] = {
        {"Feed", &Feed::schema()},
        {"Folder", &Folder::schema()},
        {"Tag", &Tag::schema()},
        {"SavedSearch", &SavedSearch::schema()},
    };
    // The match is exact; an unknown name ends in null, and representedObject() then returns null
    // too.
    for (const auto& [typeName, schema] : kTypes)
        if (typeName == name)
            return schema;
    return nullptr;
}

} // namespace

const platform::ObjectSchema& Stream::schema() {
    using platform::Property;
    // Never destroyed: a store thread may still make objects of it while the program exits.
    static const platform::ObjectSchema& s = *new platform::ObjectSchema(
        "Stream", Properties::id,
        {Property::optionalString(Properties::representedObjectType), Property::string(Properties::extId),
         Property::string(Properties::id), Property::link(Properties::user, "User"),
         Property::boolean(Properties::listed, true), Property::string(Properties::title),
         Property::optionalString(Properties::link), Property::list(Properties::data, "ObjectData"),
         Property::integer(Properties::unreadCount), Property::integer(Properties::starredCount),
         Property::integer(Properties::readLaterCount)},
        [] { return std::shared_ptr<platform::Object>(std::make_shared<Stream>()); }, false,
        {{Properties::user, Properties::listed,
          Properties::representedObjectType}}); // the sidebar's rows of an account
    return s;
}

Stream::Stream() : platform::Object(schema()) {
}

std::shared_ptr<User> Stream::user() const {
    return platform::Object::link<User>(Properties::user);
}
void Stream::setUser(const std::shared_ptr<User>& value) {
    platform::Object::setLink(Properties::user, value);
}
platform::List<ObjectData> Stream::data() const {
    return list<ObjectData>(Properties::data);
}

// Copies the object's id, which is what later lets representedObject() look it up under its type
// name. The row is not added to a database here, so it holds the object itself until then.
std::shared_ptr<Stream> Stream::make(const std::shared_ptr<User>& user, const std::shared_ptr<Streamable>& object) {
    auto stream = std::make_shared<Stream>();
    stream->setUser(user);
    stream->setExtId(object->extId());
    stream->setId(object->id());
    stream->m_representedObject = object;
    stream->setRepresentedObjectType(object->objectSchema().name());
    return stream;
}

// Built on the first call and shared by the whole process; entries are told apart by row id.
Counter& Stream::counter() {
    static Counter counter;
    return counter;
}

std::shared_ptr<Streamable> Stream::representedObject() const {
    // Only a found object is kept. After a miss the next call looks again, so an object stored
    // later is still found.
    if (m_representedObject)
        return m_representedObject;
    auto typeName = representedObjectType();
    if (!typeName)
        return nullptr;
    const auto* type = representedType(*typeName);
    // An unmanaged row has no stored object to find: make() gave it the one it has.
    if (!type || !database())
        return nullptr;
    // The row's own id is the key: row and object have the same id under different types.
    m_representedObject = std::dynamic_pointer_cast<Streamable>(database()->object(*type, id()));
    return m_representedObject;
}

// Passes the stored counts along with the id, and returns the Counter's answer rather than the
// row's values.
Counter::Counts Stream::counts() const {
    return counter().counts(id(), {unreadCount(), starredCount()});
}

// Both steps belong together: writing the property alone would leave the Counter with the earlier
// value for this id.
void Stream::setUnreadCount(std::int64_t value) {
    platform::Object::setInteger(Properties::unreadCount, value);
    counter().setUnreadCount(value, id());
}

void Stream::setStarredCount(std::int64_t value) {
    platform::Object::setInteger(Properties::starredCount, value);
    counter().setStarredCount(value, id());
}

// Gives the Counter the stored counts without writing to the row.
void Stream::registerCounts() const {
    counter().registerCounts(unreadCount(), starredCount(), id());
}

bool Stream::isVisible() const {
    return isVisible(stateFilter());
}

// Judges by the row's stored counts, not by counts(). Under the starred filter a row with 0
// starred and 5 unread shows only if its account has the setting on; without a user it is hidden.
bool Stream::isVisible(std::int64_t filter) const {
    switch (filter) {
    case kFilterUnread:
        return unreadCount() > 0;
    case kFilterStarred: {
        if (starredCount() > 0)
            return true;
        auto owner = user();
        // The account's choice applies to all its rows, not only to tags.
        return owner && User::Defaults::forUser(*owner)->boolValue(User::Defaults::Key::listTagsInStarred);
    }
    // Any other filter value hides nothing.
    default:
        return true;
    }
}

std::string Stream::countDescription() const {
    return countText(stateFilter(), unreadCount(), starredCount());
}

// Overwrites both fields in the target, so a row without a link also clears the target's.
void Stream::copyTitleAndLink(Stream& to) const {
    to.setTitle(title());
    to.setLink(link());
}

// Call it on main. The title in the notification is the argument, not read from the row, and
// nothing is posted when no row has this id.
void postStreamDidRename(const std::string& streamId, const std::string& title) {
    // Main's own connection: the observers are the sidebar's and read the row there.
    if (auto row = Store::realm()->object<Stream>(streamId))
        platform::NotificationCenter::defaultCenter().post(std::string(kStreamDidRenameNotification), row,
                                                           {{"title", title}});
}

} // namespace tarvel
