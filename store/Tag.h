#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/Streamable.h"

namespace tarvel {

class Item;

// A tag with its own articles. `ascending` is `descending` read backwards: change `descending` only. Thread: the thread
// of its database connection.
class Tag final : public Streamable {
public:
    static const platform::ObjectSchema& schema();
    Tag();

    std::string altId() const { return Object::string("altId"); }
    void setAltId(std::string_view value) { Object::setString("altId", value); }
    platform::List<Item> ascending() const;
    platform::List<Item> descending() const;
};

} // namespace tarvel
