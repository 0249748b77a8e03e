#include "store/RowDifference.h"

#include <algorithm>

namespace tarvel {

RowDifference rowDifference(std::size_t oldCount, const std::vector<std::int64_t>& oldPositionOfNew) {
    // Longest strictly increasing run of old positions, read in new order (patience sorting with back links).
    const std::size_t newCount = oldPositionOfNew.size();
    std::vector<std::size_t> tails;                   // new positions ending the best run of each length
    std::vector<std::int64_t> previous(newCount, -1); // the new position before it in its run
    for (std::size_t j = 0; j < newCount; ++j) {
        const std::int64_t old = oldPositionOfNew[j];
        if (old < 0)
            continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), old, [&](std::size_t tail, std::int64_t value) {
            return oldPositionOfNew[tail] < value;
        });
        if (at != tails.begin())
            previous[j] = static_cast<std::int64_t>(*(at - 1));
        if (at == tails.end())
            tails.push_back(j);
        else
            *at = j;
    }
    std::vector<char> keptNew(newCount, 0), keptOld(oldCount, 0);
    for (std::int64_t j = tails.empty() ? -1 : static_cast<std::int64_t>(tails.back()); j >= 0; j = previous[j]) {
        keptNew[j] = 1;
        keptOld[oldPositionOfNew[j]] = 1;
    }
    RowDifference difference;
    for (std::size_t i = 0; i < oldCount; ++i)
        if (!keptOld[i])
            difference.deletions.push_back(static_cast<std::int64_t>(i));
    for (std::size_t j = 0; j < newCount; ++j)
        if (!keptNew[j])
            difference.insertions.push_back(static_cast<std::int64_t>(j));
    return difference;
}

} // namespace tarvel
