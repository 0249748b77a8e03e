#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/Streamable.h"

namespace tarvel {

class Item;

// A saved search with its own articles. `ascending` is `descending` read backwards: change `descending` only. Thread:
// the thread of its database connection.
class SavedSearch final : public Streamable {
public:
    static const platform::ObjectSchema& schema();
    SavedSearch();

    platform::List<Item> ascending() const;
    platform::List<Item> descending() const;
};

} // namespace tarvel
