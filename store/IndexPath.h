#pragma once

#include <cstdint>

namespace tarvel {

// One row of a table as a single value: the section in the high 32 bits, the row in the low 32 bits. A half of all
// ones reads as -1; a row of -1 addresses the section itself (its header), so a table can follow a section as well
// as a row. Data sources, change sets and the table view share this one form.
using IndexPath = std::uint64_t;

inline constexpr std::uint64_t kIndexPathHalf = 0xFFFFFFFFu;
inline constexpr IndexPath kNoIndexPath = ~IndexPath{0}; // section -1, row -1

// A negative section packs as all ones in both halves; a negative row as all ones in the low half.
constexpr IndexPath makeIndexPath(std::int64_t section, std::int64_t row) {
    if (section < 0)
        return kNoIndexPath;
    const std::uint64_t low = row < 0 ? kIndexPathHalf : (static_cast<std::uint64_t>(row) & kIndexPathHalf);
    return ((static_cast<std::uint64_t>(section) & kIndexPathHalf) << 32) | low;
}
constexpr IndexPath sectionIndexPath(std::int64_t section) {
    return makeIndexPath(section, -1);
}

constexpr std::int64_t indexPathSection(IndexPath path) {
    const std::uint64_t high = path >> 32;
    return high == kIndexPathHalf ? -1 : static_cast<std::int64_t>(high);
}
constexpr std::int64_t indexPathRow(IndexPath path) {
    const std::uint64_t low = path & kIndexPathHalf;
    return low == kIndexPathHalf ? -1 : static_cast<std::int64_t>(low);
}
constexpr bool isSectionIndexPath(IndexPath path) {
    return (path & kIndexPathHalf) == kIndexPathHalf;
}

} // namespace tarvel
