#include "store/Feed.h"

#include <utility>
#include <vector>

#include "store/Folder.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/User.h"

namespace tarvel {

const platform::ObjectSchema& Feed::schema() {
    using platform::Property;
    // Never destroyed: a store thread may still make objects of it while the program exits.
    static const platform::ObjectSchema& s = *new platform::ObjectSchema([] {
        auto properties = Streamable::properties();
        for (auto& property : std::vector<Property>{
                 Property::optionalString(Properties::url), Property::boolean(Properties::reader, false),
                 Property::backlinks(Properties::folders, "Folder", Folder::Properties::feeds)})
            properties.push_back(std::move(property));
        return platform::ObjectSchema("Feed", Properties::id, std::move(properties),
                                      [] { return std::shared_ptr<platform::Object>(std::make_shared<Feed>()); });
    }());
    return s;
}

Feed::Feed() : Streamable(schema()) {
}

namespace {

// A feed's articles are found by their feed first: its fifty of an account's fifty thousand, where the account's
// list walked in its order would read every article's row.
platform::ObjectSchema::Index byFeed() {
    return {Item::Properties::feed, Item::Properties::deleted, Item::Properties::publishedDate};
}

} // namespace

platform::Backlinks<Folder> Feed::folders() const {
    return backlinks<Folder>(Properties::folders);
}

platform::Results<Item> Feed::sortedItems() const {
    auto owner = user();
    if (!owner || !isManaged())
        return noItems();
    return owner->sortedItems().filter(platform::Field(Item::Properties::feed) == *this).through(byFeed());
}

platform::Results<Item> Feed::newestItems() const {
    auto owner = user();
    if (!owner || !isManaged())
        return noItems();
    return Items::ofUser(*owner, Items::shared(*database())->descending())
        .filter(platform::Field(Item::Properties::feed) == *this)
        .through(byFeed());
}

} // namespace tarvel
