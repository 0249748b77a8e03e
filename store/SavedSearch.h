#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/Streamable.h"

namespace tarvel {

class Item;

// A saved search with its own articles, each once, newest first in `descending`; `ascending` is `descending` read
// backwards, so change `descending` only. Thread: the thread of its database connection; add inside a write
// transaction.
class SavedSearch final : public Streamable {
public:
    struct Properties : Streamable::Properties {
        static constexpr platform::PropertyName ascending{"ascending"};
        static constexpr platform::PropertyName descending{"descending"};
    };
    static const platform::ObjectSchema& schema();
    SavedSearch();

    platform::List<Item> ascending() const;
    platform::List<Item> descending() const;

    // Oldest first only under the unread filter with the oldest-first setting; deleted articles left out.
    platform::Results<Item> sortedItems() const override;
    platform::Results<Item> newestItems() const override;

    // Inserts the article at its date unless the search holds it already; a recount then sets the row's counts.
    void add(const std::shared_ptr<Item>& item, bool recount);
};

} // namespace tarvel
