#include "store/Folder.h"

#include <utility>
#include <vector>

#include "store/Feed.h"

namespace tarvel {

const platform::ObjectSchema& Folder::schema() {
    using platform::Property;
    static const platform::ObjectSchema s = [] {
        auto properties = Streamable::properties();
        for (auto& property : std::vector<Property>{Property::list("feeds", "Feed")})
            properties.push_back(std::move(property));
        return platform::ObjectSchema("Folder", "id", std::move(properties),
                                      [] { return std::shared_ptr<platform::Object>(std::make_shared<Folder>()); });
    }();
    return s;
}

Folder::Folder() : Streamable(schema()) {
}

platform::List<Feed> Folder::feeds() const {
    return list<Feed>("feeds");
}

} // namespace tarvel
