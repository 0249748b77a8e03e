/*
 * Turns raw integers into the table's enums.
 */
#include "corekit/tables/CoreTableViewTypes.h"

namespace tarvel::corekit::tables {

// No input is refused: 2 gives plain, 3 and -1 give grouped.
CoreTableViewStyle tableViewStyleFromRawValue(std::int64_t raw) {
    return static_cast<CoreTableViewStyle>(raw & 1);
}

// 7 is the last value accepted; 8 and -1 give none.
std::optional<CoreTableViewRowAnimation> rowAnimationFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > static_cast<std::int64_t>(CoreTableViewRowAnimation::automatic))
        return std::nullopt;
    return static_cast<CoreTableViewRowAnimation>(raw);
}

} // namespace tarvel::corekit::tables
