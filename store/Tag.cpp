#include "store/Tag.h"

#include <utility>
#include <vector>

#include "store/Item.h"
#include "store/State.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"

namespace tarvel {

const platform::ObjectSchema& Tag::schema() {
    using platform::Property;
    // Never destroyed: a store thread may still make objects of it while the program exits.
    static const platform::ObjectSchema& s = *new platform::ObjectSchema([] {
        auto properties = Streamable::properties();
        for (auto& property :
             std::vector<Property>{Property::string(Properties::altId),
                                   Property::reversedList(Properties::ascending, Properties::descending),
                                   Property::list(Properties::descending, "Item")})
            properties.push_back(std::move(property));
        return platform::ObjectSchema("Tag", Properties::id, std::move(properties),
                                      [] { return std::shared_ptr<platform::Object>(std::make_shared<Tag>()); });
    }());
    return s;
}

Tag::Tag() : Streamable(schema()) {
}

platform::List<Item> Tag::ascending() const {
    return list<Item>(Properties::ascending);
}
platform::List<Item> Tag::descending() const {
    return list<Item>(Properties::descending);
}

platform::Results<Item> Tag::sortedItems() const {
    return (listsOldestFirst() ? ascending() : descending())
        .filter(platform::Field(Item::Properties::deleted) == false);
}

platform::Results<Item> Tag::newestItems() const {
    return descending().filter(platform::Field(Item::Properties::deleted) == false);
}

void Tag::add(const std::shared_ptr<Item>& item, bool recount) {
    addItem(descending(), item, recount);
}

void Tag::remove(const std::shared_ptr<Item>& item, bool recount) {
    auto items = descending();
    auto index = items.indexOf(*item);
    if (!index)
        return;
    items.remove(*index);
    if (recount)
        recountStream();
}

std::shared_ptr<Stream> Tag::stream(const User& user, std::string_view altId, platform::Database& database) {
    for (const auto& stream : Store::listedStreamsOfType(user, "Tag", database)) {
        auto tag = std::dynamic_pointer_cast<Tag>(stream->representedObject());
        if (tag && tag->altId() == altId)
            return stream;
    }
    return nullptr;
}

std::shared_ptr<Tag> Tag::forStream(const std::optional<std::string>& id, platform::Database& database) {
    if (!id)
        return nullptr;
    auto stream = database.object<Stream>(*id);
    return stream ? std::dynamic_pointer_cast<Tag>(stream->representedObject()) : nullptr;
}

std::vector<std::shared_ptr<Tag>> Tag::tags(const std::optional<std::vector<std::string>>& streamIds,
                                            platform::Database& database) {
    std::vector<std::shared_ptr<Tag>> result;
    if (!streamIds)
        return result;
    for (const auto& id : *streamIds) {
        if (auto tag = forStream(id, database))
            result.push_back(std::move(tag));
    }
    return result;
}

} // namespace tarvel
