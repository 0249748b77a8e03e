#pragma once

#include <optional>
#include <string>

namespace tarvel::lists {

// What the article lists share process-wide: the article the list keeps selected while it replaces its source,
// and whether the newest list is grouped by feed (every new source sets it). Written on main; read on any thread.
struct ListGlobals {
    static std::optional<std::string> selectedItemId();
    static void setSelectedItemId(std::optional<std::string> itemId);

    static bool itemsGroupedByFeed();
    static void setItemsGroupedByFeed(bool grouped);
};

} // namespace tarvel::lists
