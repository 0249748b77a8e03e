#include "store/Streamable.h"

#include "store/Item.h"
#include "store/ObjectData.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"

namespace tarvel {

using platform::Field;

Streamable::Streamable(const platform::ObjectSchema& schema) : Object(schema) {
}

std::vector<platform::Property> Streamable::properties() {
    using platform::Property;
    return {Property::link(Properties::user, "User"), Property::string(Properties::id),
            Property::string(Properties::extId), Property::list(Properties::data, "ObjectData")};
}

std::shared_ptr<User> Streamable::user() const {
    return Object::link<User>(Properties::user);
}
void Streamable::setUser(const std::shared_ptr<User>& value) {
    Object::setLink(Properties::user, value);
}
platform::List<ObjectData> Streamable::data() const {
    return list<ObjectData>(Properties::data);
}

std::string Streamable::identifier(std::string_view userId, std::string_view typeName, std::string_view extId) {
    std::string id(userId);
    id += '/';
    id += typeName;
    id += '/';
    id += extId;
    return id;
}

std::shared_ptr<Stream> Streamable::fetchOrCreate(const platform::ObjectSchema& type, const std::shared_ptr<User>& user,
                                                  std::string_view extId, bool create, platform::Database& database) {
    const auto id = identifier(user->id(), type.name(), extId);
    if (auto stream = database.object<Stream>(id))
        return stream;
    if (!create)
        return nullptr;
    auto object = std::static_pointer_cast<Streamable>(type.make());
    object->setUser(user);
    object->setExtId(extId);
    object->setId(identifier(user->id(), object->objectSchema().name(), extId));
    return Stream::make(user, object);
}

platform::Results<Item> Streamable::noItems() const {
    if (auto* own = database())
        return own->query<Item>().filter(platform::Predicate::never());
    // Unmanaged, so no connection of its own: the calling thread's gives the same empty result.
    return Store::realm()->query<Item>().filter(platform::Predicate::never());
}

void Streamable::addItem(platform::List<Item> descending, const std::shared_ptr<Item>& item, bool recount) {
    if (!descending.filter(Field(Item::Properties::id) == item->id()).isEmpty())
        return;
    if (Item::insertSorted(item, descending).alreadyPresent)
        return;
    if (recount)
        recountStream();
}

void Streamable::recountStream() {
    auto stream = database() ? database()->object<Stream>(id()) : nullptr;
    if (!stream)
        return;
    auto object = stream->representedObject();
    auto items = object ? std::optional<platform::Results<Item>>(object->sortedItems()) : std::nullopt;
    stream->setUnreadCount(
        items ? static_cast<std::int64_t>(items->filter(Field(Item::Properties::unread) == 1).count()) : 0);
    stream->setStarredCount(
        items ? static_cast<std::int64_t>(items->filter(Field(Item::Properties::starred) == 1).count()) : 0);
}

} // namespace tarvel
