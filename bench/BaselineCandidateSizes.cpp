/*
 * Finds the widths, from 150 up to 45 times the point size, at which a text first needs fewer
 * lines, and returns each with its height, widest first. Starting from the line count at 150, each
 * round bisects for the narrowest width with a different count, then continues from there towards
 * one line. Estimates from the character count only choose where to probe; measured line counts
 * decide the result.
 */
#include "bench/BaselineCandidateSizes.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/ui/TextLayout.h"

namespace tarvel::bench_baseline {
namespace {

using ui::TextLayout;

std::size_t countLines(const TextLayout& layout, double width) {
    std::size_t lines = 0;
    for (std::size_t index = 0;;) {
        const std::size_t count = layout.suggestLineBreak(index, width);
        // A count of 0 ends the walk; at index 0 it means no lines at all.
        if (count == 0)
            return lines;
        ++lines;
        index += count;
    }
}

} // namespace

std::vector<ui::Size> baselineCandidateSizes(std::string_view text, const ui::Font& font, double padding) {
    const double lineHeight = font.lineHeight();
    const TextLayout layout(text, font);
    // Bisection measures its final width again and each round can return to its lower bound, so
    // repeats are looked up instead of laid out.
    std::map<int, std::size_t> measured; // width to lines, for this call
    const auto linesAt = [&](int width) {
        const auto found = measured.find(width);
        if (found != measured.end())
            return found->second;
        return measured[width] = countLines(layout, width);
    };
    const auto sizeFor = [&](int width, std::size_t lines) {
        // Rounding up comes before the padding, which is added to the height only: three lines of
        // 17.5 with padding 4 give 57.
        return ui::Size(width, std::ceil(lineHeight * static_cast<double>(lines)) + padding);
    };

    const std::size_t atStart = linesAt(150);
    std::vector<ui::Size> sizes{sizeFor(150, atStart)};
    // Reverses in place, so it may run only once, on the way out.
    const auto finished = [&] {
        std::reverse(sizes.begin(), sizes.end());
        return sizes;
    };

    // Estimates of the width k lines take, from the character count and the point size.
    struct Estimate {
        double high, low;
    };
    const double characters = static_cast<double>(layout.characterCount());
    const double pointSize = font.pointSize();
    // With 90 characters at 16 points, wide is 775 and narrow 693, so two lines are guessed at
    // between 346 and 388.
    const double wide = std::ceil((pointSize * 0.51 + 0.45) * characters);
    const double narrow = std::floor((pointSize * 0.51 - 0.45) * characters);
    std::map<std::size_t, Estimate> estimates;
    for (std::size_t k = 1; wide / static_cast<double>(k) > 170; ++k)
        estimates[k] = {std::ceil(wide / static_cast<double>(k)), std::floor(narrow / static_cast<double>(k))};

    if (atStart < 2)
        return finished();
    std::size_t target = atStart;
    int lower = 150;
    const int limit = static_cast<int>(std::floor(pointSize * 45));
    for (;;) {
        int upper = limit;
        // A limit not above the lower bound leaves nothing to search (point sizes under 3.34).
        if (upper <= lower)
            return finished();
        const auto estimate = estimates.find(target - 1);
        const bool hasEstimate = estimate != estimates.end();
        bool lowPending = hasEstimate;
        int probe = (upper + lower) / 2;
        if (hasEstimate && lower < estimate->second.high && estimate->second.high < limit)
            probe = static_cast<int>(estimate->second.high);
        int width = probe;
        std::size_t lines = 0;
        for (;;) {
            width = probe;
            lines = linesAt(width);
            if (upper == lower)
                break;
            // The lower bound has the target count. When the bounds are adjacent it must jump to
            // upper: with 150 and 151 the midpoint is 150 again, and the search would never end.
            if (lines == target)
                lower = upper - width == 1 ? upper : width;
            else
                upper = width;
            if (lowPending && lower < estimate->second.low && estimate->second.low < upper)
                probe = static_cast<int>(estimate->second.low);
            else
                probe = (upper + lower) / 2;
            lowPending = false;
        }
        // Even the limit needs as many lines, so no further size is added.
        if (lines == target)
            return finished();
        sizes.push_back(sizeFor(width, lines));
        target = lines;
        lower = width;
        if (lines < 2)
            return finished();
    }
}

} // namespace tarvel::bench_baseline
