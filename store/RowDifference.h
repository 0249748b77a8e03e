#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvel {

// Deletions (old positions) and insertions (new positions), both ascending, that turn one row order into another:
// the rows kept are a longest run that already stands in the same relative order on both sides, so every other row
// that is on both sides becomes a deletion and an insertion (a move), and applying the two lists gives the new order
// exactly.
struct RowDifference {
    std::vector<std::int64_t> deletions;
    std::vector<std::int64_t> insertions;
};

// oldPositionOfNew[j] is the old position of new row j, or -1 for a row that is not among the old ones; no old
// position appears twice. O(n log n).
RowDifference rowDifference(std::size_t oldCount, const std::vector<std::int64_t>& oldPositionOfNew);

} // namespace tarvel
