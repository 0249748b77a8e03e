#include "store/Tag.h"

#include <utility>
#include <vector>

#include "store/Item.h"

namespace tarvel {

const platform::ObjectSchema& Tag::schema() {
    using platform::Property;
    static const platform::ObjectSchema s = [] {
        auto properties = Streamable::properties();
        for (auto& property :
             std::vector<Property>{Property::string("altId"), Property::reversedList("ascending", "descending"),
                                   Property::list("descending", "Item")})
            properties.push_back(std::move(property));
        return platform::ObjectSchema("Tag", "id", std::move(properties),
                                      [] { return std::shared_ptr<platform::Object>(std::make_shared<Tag>()); });
    }();
    return s;
}

Tag::Tag() : Streamable(schema()) {
}

platform::List<Item> Tag::ascending() const {
    return list<Item>("ascending");
}
platform::List<Item> Tag::descending() const {
    return list<Item>("descending");
}

} // namespace tarvel
