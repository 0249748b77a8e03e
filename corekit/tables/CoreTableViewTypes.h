#pragma once

#include <cstdint>
#include <optional>

#include "store/IndexPath.h"

namespace tarvel::corekit::tables {

// Rows are addressed by the store's packed index path (section high, row low, a half of all ones reading as -1);
// it sorts as a plain unsigned integer, so a section's own key (row -1) comes after its rows.
using tarvel::IndexPath;

enum class CoreTableViewStyle : int { plain = 0, grouped = 1 };
CoreTableViewStyle tableViewStyleFromRawValue(std::int64_t raw); // only the lowest bit counts

// The values travel with the update records; the update animations move every row the same way whatever the value.
enum class CoreTableViewRowAnimation : std::uint8_t {
    fade = 0,
    right = 1,
    left = 2,
    top = 3,
    bottom = 4,
    none = 5,
    middle = 6,
    automatic = 7,
};
std::optional<CoreTableViewRowAnimation> rowAnimationFromRawValue(std::int64_t raw); // none outside 0...7

// How rows are brought on screen. With `previousRow` set, the row before the first row counts as the first.
struct CoreTableViewScrollToVisibleBehaviour {
    enum class Kind : std::uint8_t { top, visible, none };

    Kind kind = Kind::none;
    double margin = 0;
    bool previousRow = false;

    // The first row's top margin points below the top of the visible area.
    static CoreTableViewScrollToVisibleBehaviour top(double margin, bool previousRow) {
        return {Kind::top, margin, previousRow};
    }
    // The least scroll that shows the rows, the margin above and below and the section header height above; of rows
    // taller than the view, the first ones.
    static CoreTableViewScrollToVisibleBehaviour visible(double margin, bool previousRow) {
        return {Kind::visible, margin, previousRow};
    }
    static CoreTableViewScrollToVisibleBehaviour none() { return {}; }

    bool operator==(const CoreTableViewScrollToVisibleBehaviour&) const = default;
};

} // namespace tarvel::corekit::tables
