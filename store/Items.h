#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/objectdb/Object.h"

namespace tarvel {

class Item;

// The one object holding every article newest first; it is made with the schema, so it always exists. `ascending` is
// `descending` read backwards: change `descending` only. Thread: the thread of its database connection.
class Items final : public platform::Object {
public:
    static const platform::ObjectSchema& schema();
    Items();

    platform::List<Item> ascending() const;
    platform::List<Item> descending() const;
};

} // namespace tarvel
