#include "bench/BaselineCandidateSizes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "platform/ui/TextLayout.h"

namespace tarvel::bench_baseline {
namespace {

using ui::TextLayout;

std::size_t countLines(const TextLayout& layout, double width) {
    std::size_t lines = 0;
    for (std::size_t index = 0;;) {
        const std::size_t count = layout.suggestLineBreak(index, width);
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
    std::map<int, std::size_t> measured; // width to lines, for this call
    const auto linesAt = [&](int width) {
        const auto found = measured.find(width);
        if (found != measured.end())
            return found->second;
        return measured[width] = countLines(layout, width);
    };
    const auto sizeFor = [&](int width, std::size_t lines) {
        return ui::Size(width, std::ceil(lineHeight * static_cast<double>(lines)) + padding);
    };

    const std::size_t atStart = linesAt(150);
    std::vector<ui::Size> sizes{sizeFor(150, atStart)};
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
        if (lines == target)
            return finished();
        sizes.push_back(sizeFor(width, lines));
        target = lines;
        lower = width;
        if (lines < 2)
            return finished();
    }
}

std::vector<ui::Size> laidOutCandidateSizes(std::string_view text, const ui::Font& font, double padding) {
    const double lineHeight = font.lineHeight();
    const TextLayout layout(text, font);
    // Each width laid out once: its lines, and the narrowest width those same lines still fit.
    struct Measured {
        std::size_t lines = 0;
        int fits = 0;
    };
    std::map<int, Measured> measured;
    const auto at = [&](int width) -> const Measured& {
        auto found = measured.find(width);
        if (found == measured.end())
            found =
                measured
                    .emplace(width, Measured{countLines(layout, width), static_cast<int>(layout.fittingWidth(width))})
                    .first;
        return found->second;
    };
    const auto sizeFor = [&](int width, std::size_t lines) {
        return ui::Size(width, std::ceil(lineHeight * static_cast<double>(lines)) + padding);
    };

    // The text unwrapped, laid out first: its paragraphs are its lines at every width from its widest one up, its
    // width sets each round's first guess, and a text of one paragraph well inside the narrowest width, with no
    // white space at its end that might hang over it, takes one line there without laying it out again.
    constexpr double kUnwrapped = std::numeric_limits<double>::infinity();
    const double natural = layout.fittingWidth(kUnwrapped);
    const std::size_t paragraphs = countLines(layout, kUnwrapped);
    if (natural > 0)
        measured.emplace(static_cast<int>(natural), Measured{paragraphs, static_cast<int>(natural)});
    const std::string& laidOut = layout.text();
    const unsigned char last = laidOut.empty() ? 0 : static_cast<unsigned char>(laidOut.back());
    const bool cannotHang = last > ' ' && last < 0x80;
    const std::size_t atStart = natural <= 149 && cannotHang && paragraphs == 1 ? 1 : at(150).lines;
    std::vector<ui::Size> sizes{sizeFor(150, atStart)};
    const auto finished = [&] {
        std::reverse(sizes.begin(), sizes.end());
        return sizes;
    };
    if (atStart < 2)
        return finished();

    const double pointSize = font.pointSize();
    const int limit = static_cast<int>(std::floor(pointSize * 45));
    std::size_t target = atStart;
    int lower = 150; // lays the text out in target lines
    // Each round finds the narrowest width above lower that takes fewer lines than target. A width that does tells
    // how far down the same lines still fit (Pango breaks a line only where it would not fit), so the search jumps
    // there and tries the width below; a width that still takes target lines moves lower up. Bisection takes over
    // when the jumps stop narrowing.
    for (;;) {
        if (limit <= lower) // a limit not above the lower bound leaves nothing to search (point sizes under 3.34)
            return finished();
        int upper = 0; // the narrowest width known to take fewer lines; none yet
        const double rows = static_cast<double>(target - 1);
        int probe = static_cast<int>(std::ceil(natural / rows + (rows > 1 ? pointSize : 0)));
        if (probe <= lower)
            probe = lower + 1;
        probe = std::min(probe, limit);
        int steps = 0; // tries below an upper that could not jump
        for (;;) {
            const Measured& found = at(probe);
            if (found.lines < target) {
                upper = probe;
                const bool jumped = found.fits > lower && found.fits < upper;
                if (jumped) // the same lines, not laid out again
                    upper = measured.emplace(found.fits, Measured{found.lines, found.fits}).first->first;
                if (upper == lower + 1)
                    break;
                probe = jumped || ++steps <= 2 ? upper - 1 : lower + (upper - lower) / 2;
            } else {
                lower = probe;
                if (upper == 0) {
                    if (lower >= limit)
                        return finished();
                    probe = std::min(limit, lower + std::max(8, lower / 8));
                } else if (upper == lower + 1) {
                    break;
                } else {
                    probe = lower + (upper - lower) / 2;
                }
            }
        }
        const std::size_t lines = at(upper).lines;
        sizes.push_back(sizeFor(upper, lines));
        target = lines;
        lower = upper;
        if (lines < 2)
            return finished();
    }
}

} // namespace tarvel::bench_baseline
