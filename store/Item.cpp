#include "store/Item.h"

#include <algorithm>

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

Item::InsertPosition Item::insertSorted(const std::shared_ptr<Item>& item, platform::List<Item> into) {
    constexpr std::size_t kWalkedUpTo = 9;
    constexpr std::size_t kFirstProbeAtMost = 200; // new articles are mostly among the newest
    const double date = item->publishedDate();
    const std::size_t count = into.count();
    if (count <= kWalkedUpTo) {
        const auto itemId = item->id();
        for (std::size_t index = 0; index < count; ++index) {
            auto element = into.at(index);
            if (element->id() == itemId)
                return {0, true};
            if (element->publishedDate() < date) {
                into.insert(index, item);
                return {index, false};
            }
        }
        into.append(item);
        return {count, false};
    }
    auto olderThanItem = [&](std::size_t index) { return into.at(index)->publishedDate() < date; };
    if (olderThanItem(0)) {
        into.insert(0, item);
        return {0, false};
    }
    // The element at lo is never older than the item; the one at hi is, once hi has moved.
    std::size_t lo = 0, hi = count - 1;
    std::size_t mid = std::min(hi / 2, kFirstProbeAtMost);
    do {
        if (olderThanItem(mid))
            hi = mid;
        else
            lo = mid;
        mid = lo + (hi - lo) / 2;
    } while (lo + 1 < hi);
    std::size_t index = olderThanItem(lo) ? lo : olderThanItem(hi) ? hi : hi + 1;
    into.insert(index, item);
    return {index, false};
}

} // namespace tarvel
