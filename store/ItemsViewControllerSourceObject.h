#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/SharedRow.h"

namespace tarvel {

class Item;

// What one row of the article list shows of its article, taken once so that the table never draws from live
// objects. A reference type: snapshots of the list share it (as ItemsViewControllerSourceRow), so the sizes the list
// measures into it later are seen by every snapshot. Its identity is `id` alone; a changed title keeps the row.
// Thread: made on the list's store thread, then read and measured under the list's own rules.
struct ItemsViewControllerSourceObject {
    // The thumbnail style a height was computed for.
    enum class Thumbnail { none, large, small, medium };
    struct TextSize {
        double w = 0;
        double h = 0;
    };

    // The article's fields as the list shows them; feedId only when the list is grouped by feed.
    static ItemsViewControllerSourceObject make(const Item& item, bool groupedByFeed);

    std::string id;
    std::string thumbnail;
    std::string title;
    std::string summary;
    // The decimal day key (year * 10000 + month * 100 + day), "0" for an article without a date; names the section
    // of a list grouped by day.
    std::string publishedDay;
    std::string feedId; // names the section of a list grouped by feed
    // The list's memo of its last row-height computation and the settings it was made for.
    std::optional<double> height;
    double width = 0;
    Thumbnail thumbnailStyle = Thumbnail::none;
    bool hideTextPreview = false;
    bool classicStyle = false;
    std::vector<TextSize> cached; // candidate text sizes, empty until measured
};

using ItemsViewControllerSourceRow = SharedRow<ItemsViewControllerSourceObject>;

} // namespace tarvel
