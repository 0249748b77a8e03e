#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "store/Streamable.h"

namespace tarvel {

class Feed;
class Item;

// A group of feeds; a feed may be in several folders. Whether the sidebar shows a folder open is kept apart from the
// database, in expandedIds(), which the settings keep across launches. Thread: the thread of its database connection;
// the expanded folders any (a lock of their own).
class Folder final : public Streamable {
public:
    struct Properties : Streamable::Properties {
        static constexpr platform::PropertyName feeds{"feeds"};
    };
    static const platform::ObjectSchema& schema();
    Folder();

    platform::List<Feed> feeds() const;

    // The account's articles of the folder's feeds; none without an account.
    platform::Results<Item> sortedItems() const override;
    platform::Results<Item> newestItems() const override;

    // The ids of the open folders, loaded on first use from "expanded", without ids of rows no longer listed.
    static std::set<std::string> expandedIds();
    static bool isExpanded(std::string_view id);
    bool isExpanded() const { return isExpanded(id()); }
    // With save, the whole set is written back to "expanded".
    static void setExpanded(bool expanded, std::string_view id, bool save);
    static void discardExpandedIdsForTesting(); // the next use loads again, as in a new process
};

} // namespace tarvel
