#include "store/Items.h"

#include "store/Item.h"

namespace tarvel {

const platform::ObjectSchema& Items::schema() {
    using platform::Property;
    static const platform::ObjectSchema s(
        "Items", "", {Property::reversedList("ascending", "descending"), Property::list("descending", "Item")},
        [] { return std::shared_ptr<platform::Object>(std::make_shared<Items>()); }, true);
    return s;
}

Items::Items() : Object(schema()) {
}

platform::List<Item> Items::ascending() const {
    return list<Item>("ascending");
}
platform::List<Item> Items::descending() const {
    return list<Item>("descending");
}

} // namespace tarvel
