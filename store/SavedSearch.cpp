#include "store/SavedSearch.h"

#include <utility>
#include <vector>

#include "store/Item.h"
#include "store/State.h"

namespace tarvel {

const platform::ObjectSchema& SavedSearch::schema() {
    using platform::Property;
    // Never destroyed: a store thread may still make objects of it while the program exits.
    static const platform::ObjectSchema& s = *new platform::ObjectSchema([] {
        auto properties = Streamable::properties();
        for (auto& property :
             std::vector<Property>{Property::reversedList(Properties::ascending, Properties::descending),
                                   Property::list(Properties::descending, "Item")})
            properties.push_back(std::move(property));
        return platform::ObjectSchema("SavedSearch", Properties::id, std::move(properties), [] {
            return std::shared_ptr<platform::Object>(std::make_shared<SavedSearch>());
        });
    }());
    return s;
}

SavedSearch::SavedSearch() : Streamable(schema()) {
}

platform::List<Item> SavedSearch::ascending() const {
    return list<Item>(Properties::ascending);
}
platform::List<Item> SavedSearch::descending() const {
    return list<Item>(Properties::descending);
}

platform::Results<Item> SavedSearch::sortedItems() const {
    return (listsOldestFirst() ? ascending() : descending())
        .filter(platform::Field(Item::Properties::deleted) == false);
}

platform::Results<Item> SavedSearch::newestItems() const {
    return descending().filter(platform::Field(Item::Properties::deleted) == false);
}

void SavedSearch::add(const std::shared_ptr<Item>& item, bool recount) {
    addItem(descending(), item, recount);
}

} // namespace tarvel
