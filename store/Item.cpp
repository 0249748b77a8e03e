#include "store/Item.h"

#include "store/Feed.h"
#include "store/SavedSearch.h"
#include "store/Tag.h"
#include "store/User.h"

namespace tarvel {

const platform::ObjectSchema& Item::schema() {
    using platform::Property;
    static const platform::ObjectSchema s(
        "Item", "id",
        {Property::string("id"),
         Property::string("extId"),
         Property::boolean("deleted", false),
         Property::integer("unread"),
         Property::integer("starred"),
         Property::integer("readLater"),
         Property::real("publishedDate"),
         Property::real("starredDate"),
         Property::real("readLaterDate"),
         Property::optionalString("link"),
         Property::string("title"),
         Property::string("author"),
         Property::string("summary"),
         Property::optionalString("thumbnail"),
         Property::string("content"),
         Property::string("htmlContent"),
         Property::optionalString("fullContent"),
         Property::optionalString("fullTitle"),
         Property::optionalString("fullHtmlContent"),
         Property::link("user", "User"),
         Property::link("feed", "Feed"),
         Property::backlinks("tags", "Tag", "descending"),
         Property::backlinks("savedSearches", "SavedSearch", "descending")},
        [] { return std::shared_ptr<platform::Object>(std::make_shared<Item>()); }, false,
        // An account's article lists by state, newest or oldest first; the purge.
        {{"user", "unread", "deleted", "publishedDate"}, {"user", "starred", "deleted", "publishedDate"}, {"deleted"}});
    return s;
}

Item::Item() : Object(schema()) {
}

std::shared_ptr<User> Item::user() const {
    return Object::link<User>("user");
}
void Item::setUser(const std::shared_ptr<User>& value) {
    Object::setLink("user", value);
}
std::shared_ptr<Feed> Item::feed() const {
    return Object::link<Feed>("feed");
}
void Item::setFeed(const std::shared_ptr<Feed>& value) {
    Object::setLink("feed", value);
}
platform::Backlinks<Tag> Item::tags() const {
    return backlinks<Tag>("tags");
}
platform::Backlinks<SavedSearch> Item::savedSearches() const {
    return backlinks<SavedSearch>("savedSearches");
}

} // namespace tarvel
