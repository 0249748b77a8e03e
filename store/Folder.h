#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/Streamable.h"

namespace tarvel {

class Feed;

// A group of feeds; a feed may be in several folders. Thread: the thread of its database connection.
class Folder final : public Streamable {
public:
    static const platform::ObjectSchema& schema();
    Folder();

    platform::List<Feed> feeds() const;
};

} // namespace tarvel
