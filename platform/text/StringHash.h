#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tarvel::platform {

// Lets a std::string-keyed unordered map be searched with a string_view, without building a string per lookup.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

} // namespace tarvel::platform
