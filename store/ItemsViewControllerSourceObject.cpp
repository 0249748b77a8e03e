#include "store/ItemsViewControllerSourceObject.h"

#include "store/Feed.h"
#include "store/Item.h"

namespace tarvel {

ItemsViewControllerSourceObject ItemsViewControllerSourceObject::make(const Item& item, bool groupedByFeed) {
    ItemsViewControllerSourceObject row;
    row.id = item.id();
    row.thumbnail = item.thumbnail().value_or("");
    row.title = item.title();
    row.summary = item.summary();
    row.publishedDay = std::to_string(item.publishedDay());
    if (groupedByFeed)
        if (const auto feed = item.feed())
            row.feedId = feed->id();
    return row;
}

} // namespace tarvel
