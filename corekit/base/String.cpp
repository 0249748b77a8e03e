/*
 * Wraps plain text into lines with a TextLayout, then draws those lines, measures their height or
 * proposes sizes for them. Both drawing methods turn the rectangle's height into a number of
 * lines, then walk the text by index: they ask the layout for a break, place the line by its
 * alignment and step the baseline down by a fixed line height. Measuring and drawing share one
 * line-height rule, so a measured height holds the lines it was measured for. The size search
 * keeps its measurements in a map that lives for one call. The trait icons go through the same
 * drawing path, which needs a current graphics context.
 */
#include "corekit/base/String.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "corekit/base/BackingScale.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ImageContext.h"
#include "corekit/base/ImageDrawing.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"

namespace tarvel::corekit {
namespace {

using ui::TextLayout;

// A line-height multiple counts from a default spacing of 1.2 em, and scales the unrounded line, not the rounded one.
constexpr double kLineSpacingDivisor = 1.2;

// The answer is a whole number in both cases, which keeps stacked baselines on whole points. With
// ascender and descender adding up to 18, no multiple gives 18, while a multiple of 1.5 gives 18 /
// 1.2 * 1.5 = 22.5, so 23.
double lineHeight(const ui::Font& font, std::optional<double> multiple) {
    const double raw = font.ascender() + font.descender();
    return multiple ? std::ceil(raw / kLineSpacingDivisor * *multiple) : std::ceil(raw);
}

// round(height / line height), halves away from zero; a quotient that is not a number (or not above 0) allows
// none, an unbounded one as many as the text has.
std::size_t allowedLines(double height, double lineHeight) {
    // Rounding lets a last line in that fits at least by half: a height of 50 with lines of 20
    // gives 2.5 and so 3 lines, while 49 gives 2.
    const double quotient = height / lineHeight;
    if (!(quotient > 0))
        return 0;
    // Converting a double too large for size_t is undefined, so huge and infinite quotients leave
    // before the cast.
    if (quotient > 1e9)
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(std::round(quotient));
}

// Advances by each suggested break until the layout suggests 0, its sign that no text is left.
// With an infinite width nothing wraps, so the count is that of the paragraphs.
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

// Settles natural before flushFactor sees it; justified passes through and is then set flush left.
TextAlignment resolved(TextAlignment alignment, std::string_view text) {
    return alignment == TextAlignment::natural ? String::languageDirection(text) : alignment;
}

double flushFactor(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::center:
        return 0.5;
    case TextAlignment::right:
        return 1;
    default:
        return 0;
    }
}

ui::Rect withHeight(ui::Rect rect, double height) {
    return {rect.origin.x, rect.origin.y, rect.size.width, height};
}

} // namespace

String::Traits String::Traits::stored(const platform::UserDefaults& defaults) {
    Traits traits;
    if (defaults.hasValue(kArticleTitleWeightKey))
        traits.weight = defaults.doubleValue(kArticleTitleWeightKey);
    const auto alignment = defaults.integer(kArticleTitleAlignmentKey);
    // The upper bound relies on natural being the highest enumerator: 0 to 4 are cast, while -1 or
    // 5 leave the default in place.
    if (alignment >= 0 && alignment <= static_cast<std::int64_t>(TextAlignment::natural))
        traits.alignment = static_cast<TextAlignment>(alignment);
    traits.transform = defaults.boolValue(kArticleTitleUppercasedKey) ? Transform::uppercase : Transform::none;
    return traits;
}

void String::Traits::store(platform::UserDefaults& defaults) const {
    defaults.set(weight, kArticleTitleWeightKey);
    defaults.set(static_cast<std::int64_t>(alignment), kArticleTitleAlignmentKey);
    defaults.set(transform == Transform::uppercase, kArticleTitleUppercasedKey);
}

AttributedString String::attributedString(std::string_view text, std::shared_ptr<const ui::Font> font,
                                          std::optional<ui::Color> color, TextAlignment alignment,
                                          std::optional<LineBreakMode> lineBreakMode) {
    AttributedString attributed{std::string(text), std::move(font), color, std::nullopt};
    // The alignment is kept as given, so natural gets a paragraph style of its own and is not
    // resolved from the text here.
    if (alignment != TextAlignment::left || lineBreakMode)
        attributed.paragraphStyle = AttributedString::ParagraphStyle{alignment, lineBreakMode};
    return attributed;
}

std::unique_ptr<TextLayout> String::typesetter(std::string_view text, const ui::Font& font) {
    return std::make_unique<TextLayout>(text, font);
}

double String::height(std::string_view text, const ui::Font& font, double width,
                      std::optional<double> lineHeightMultiple) {
    if (text.empty())
        return 0;
    const TextLayout layout(text, font);
    // Given this height and the same font, width and multiple, draw has room for all the lines: 3
    // lines of 20 measure 60, and 60 / 20 allows 3 again.
    return std::ceil(static_cast<double>(countLines(layout, width)) * lineHeight(font, lineHeightMultiple));
}

ui::Rect String::draw(std::string_view text, ui::Rect rect, const ui::Font& font, std::optional<ui::Color> color,
                      std::optional<std::size_t> maxLines, std::optional<double> lineHeightMultiple,
                      TextAlignment alignment, Truncation truncation) {
    ui::GraphicsContext* context = ui::GraphicsContext::current();
    if (!context)
        return withHeight(rect, 0);
    alignment = resolved(alignment, text);
    const TextLayout layout(text, font);
    const double baseHeight = lineHeight(font, std::nullopt);
    const double height = lineHeight(font, lineHeightMultiple);
    // Space added by a multiple is split evenly above and below the glyphs. With y 10, ascender
    // 14, a plain line of 18 and a multiplied one of 24, the baseline is 10 + 14 + 3 = 27.
    double baseline = rect.origin.y + font.ascender() + (height - baseHeight) / 2;
    std::size_t allowed = allowedLines(rect.size.height, height);
    // maxLines can lower what the rectangle allows but not raise it; 0 draws nothing.
    if (maxLines)
        allowed = std::min(allowed, *maxLines);
    if (allowed == 0)
        return withHeight(rect, 0);

    const ui::Color ink = color.value_or(ui::Color::black());
    const double width = rect.size.width;
    // Rounding once is enough: the line height added after each line is whole, so later baselines
    // stay whole too.
    baseline = std::round(baseline);
    double penOffset = 0, used = 0;
    for (std::size_t index = 0, drawn = 0; index < layout.length() && drawn < allowed; ++drawn) {
        const std::size_t count = layout.suggestLineBreak(index, width);
        std::optional<TextLayout::Line> line;
        // Truncation needs three things at once: this is the last line allowed, text remains after
        // it, and the line was not ended by a hard break.
        if (drawn + 1 == allowed && index + count < layout.length() && !layout.endsAtHardLineBreak(index, count)) {
            line = layout.truncatedLine(index, width, truncation);
            // The truncated line stands for all the remaining text, so the index moves to the end
            // and the loop stops. If the layout gave none, the plain line below is drawn instead.
            if (line)
                index = layout.length();
        }
        if (!line) {
            line = layout.line(index, count);
            index += count;
        }
        penOffset = line->penOffsetForFlush(flushFactor(alignment), width);
        line->draw(*context, {rect.origin.x + penOffset, baseline}, ink);
        used += height;
        baseline += height;
    }

    ui::Rect result = withHeight(rect, std::ceil(used));
    // With one line allowed, by height or by maxLines, penOffset belongs to that line; with more
    // it would be just the last line's and say nothing about the others.
    if (allowed == 1 && penOffset > 0) {
        const double inset = std::floor(penOffset);
        if (alignment == TextAlignment::center) {
            result.origin.x += inset;
            result.size.width -= 2 * inset;
        } else if (alignment == TextAlignment::right) {
            result.origin.x += inset;
            result.size.width -= inset;
        }
    }
    return result;
}

ui::Rect String::draw(std::string_view text, ui::Rect rect, const ui::Font& firstFont, const ui::Color& firstColor,
                      const ui::Font& font, const ui::Color& color, TextAlignment alignment) {
    ui::GraphicsContext* context = ui::GraphicsContext::current();
    if (!context)
        return withHeight(rect, 0);
    alignment = resolved(alignment, text);
    // Two layouts of the same text share one index: breaks are taken from the first font alone, so
    // a given index and count name the same stretch of text in both.
    const TextLayout first(text, firstFont);
    const TextLayout rest(text, font);
    const double height = lineHeight(firstFont, std::nullopt);
    const std::size_t allowed = allowedLines(rect.size.height, height);
    if (allowed == 0)
        return withHeight(rect, 0);

    const double width = rect.size.width;
    double baseline = rect.origin.y + firstFont.ascender();
    double used = 0;
    for (std::size_t index = 0, drawn = 0; index < first.length() && drawn < allowed; ++drawn) {
        const std::size_t count = first.suggestLineBreak(index, width);
        std::optional<TextLayout::Line> firstLine, restLine;
        if (drawn + 1 == allowed && index + count < first.length() && !first.endsAtHardLineBreak(index, count)) {
            firstLine = first.truncatedLine(index, width, Truncation::end);
            if (firstLine) {
                // Each font truncates for itself, since the ellipsis may fall elsewhere in the
                // other one. Where the second font gives no truncated line, its plain line over
                // the same range steps in, so restLine is set whenever firstLine is.
                restLine = rest.truncatedLine(index, width, Truncation::end);
                if (!restLine)
                    restLine = rest.line(index, count);
                index = first.length();
            }
        }
        if (!firstLine) {
            firstLine = first.line(index, count);
            restLine = rest.line(index, count);
            index += count;
        }
        const double x = rect.origin.x + firstLine->penOffsetForFlush(flushFactor(alignment), width);
        if (drawn == 0)
            firstLine->draw(*context, {x, baseline}, firstColor);
        else
            restLine->draw(*context, {x, baseline}, color);
        used += height;
        baseline += height;
    }
    return withHeight(rect, std::ceil(used));
}

// Starts at width 150 and works towards fewer lines, adding for each line count it reaches the
// narrowest width found for it. It stops at one line or at a width limit drawn from the point
// size.
std::vector<ui::Size> String::candidateSizes(std::string_view text, const ui::Font& font, double padding,
                                             LineBreaking breaking) {
    const double lineHeight = font.lineHeight();
    const TextLayout layout(text, font);
    // Each width measured once: its lines, and the narrowest width those same lines still fit. The lines are broken
    // from the advances of the first layout where that gives Pango's breaks, else laid out again at the width.
    struct Measured {
        std::size_t lines = 0;
        int fits = 0;
    };
    // References into a std::map survive later insertions; the search below relies on this when it
    // holds a measurement while adding another.
    std::map<int, Measured> measured;
    const auto at = [&](int width) -> const Measured& {
        auto found = measured.find(width);
        if (found == measured.end()) {
            const auto wrap =
                breaking == LineBreaking::fromFirstLayout ? layout.wrapWithoutShaping(width) : std::nullopt;
            found = measured
                        .emplace(width, wrap ? Measured{wrap->lines, static_cast<int>(wrap->fittingWidth)}
                                             : Measured{countLines(layout, width),
                                                        static_cast<int>(layout.fittingWidth(width))})
                        .first;
        }
        return found->second;
    };
    // Rounds the height of the whole block rather than of each line, then adds the padding
    // unrounded: 3 lines of 17.4 are 52.2, so 53, and a padding of 10 makes 63.
    const auto sizeFor = [&](int width, std::size_t lines) {
        return ui::Size(width, std::ceil(lineHeight * static_cast<double>(lines)) + padding);
    };

    // The text unwrapped, laid out first: its paragraphs are its lines at every width from its widest one up, its
    // width sets each round's first guess, and a text of one paragraph well inside the narrowest width, with no
    // white space at its end that might hang over it, takes one line there without laying it out again.
    constexpr double kUnwrapped = std::numeric_limits<double>::infinity();
    const double natural = layout.fittingWidth(kUnwrapped);
    const std::size_t paragraphs = countLines(layout, kUnwrapped);
    // Filed under its own width, so a probe or jump that lands there needs no new layout.
    if (natural > 0)
        measured.emplace(static_cast<int>(natural), Measured{paragraphs, static_cast<int>(natural)});
    const std::string& laidOut = layout.text();
    const unsigned char last = laidOut.empty() ? 0 : static_cast<unsigned char>(laidOut.back());
    // Above the space excludes ASCII white space and control characters; below 0x80 excludes the
    // bytes of multi-byte UTF-8 characters, some of which are white space too.
    const bool cannotHang = last > ' ' && last < 0x80;
    const std::size_t atStart = natural <= 149 && cannotHang && paragraphs == 1 ? 1 : at(150).lines;
    std::vector<ui::Size> sizes{sizeFor(150, atStart)};
    // Sizes are gathered from narrow to wide, so each way out reverses them to put the widest
    // first.
    const auto finished = [&] {
        std::reverse(sizes.begin(), sizes.end());
        return sizes;
    };
    if (atStart < 2)
        return finished();

    const double pointSize = font.pointSize();
    // A 17-point font stops the search at 765 points.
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
        // The target is at least 2 here, so the division is by 1 or more. The guess shares the
        // unwrapped width among one line fewer, plus a point size for the room wrapping wastes at
        // line ends: 600 over 3 rows at 17 points gives 217. A single row wastes none and gets the
        // bare 600.
        int probe = static_cast<int>(std::ceil(natural / rows + (rows > 1 ? pointSize : 0)));
        if (probe <= lower)
            probe = lower + 1;
        // As the limit is above lower, the probe stays above lower and at most at the limit.
        probe = std::min(probe, limit);
        int steps = 0; // tries below an upper that could not jump
        for (;;) {
            const Measured& found = at(probe);
            if (found.lines < target) {
                upper = probe;
                const bool jumped = found.fits > lower && found.fits < upper;
                // The key is the fitting width itself; if that width was measured before, emplace
                // keeps the old entry and still yields its key.
                if (jumped) // the same lines, not laid out again
                    upper = measured.emplace(found.fits, Measured{found.lines, found.fits}).first->first;
                // lower takes too many lines and upper few enough, so once they are neighbours
                // upper is the answer.
                if (upper == lower + 1)
                    break;
                // After a jump, or the first two tries without one, the next width down is tried;
                // from the third on the gap is halved. With lower 150 and upper 300 that is 299,
                // 298 and so on, or 225. Either way the probe stays strictly between the two
                // bounds.
                probe = jumped || ++steps <= 2 ? upper - 1 : lower + (upper - lower) / 2;
            } else {
                lower = probe;
                if (upper == 0) {
                    if (lower >= limit)
                        return finished();
                    // With no upper bound yet, the probe grows by an eighth and at least 8 points:
                    // from 150 it goes to 168.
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
        // Taking the count actually found, not target - 1, copes with widths that drop several
        // lines at once. It falls in each round, so the outer loop ends.
        target = lines;
        lower = upper;
        if (lines < 2)
            return finished();
    }
}

TextAlignment String::languageDirection(std::string_view text) {
    return TextLayout::paragraphDirection(text) == TextLayout::Direction::rightToLeft ? TextAlignment::right
                                                                                      : TextAlignment::left;
}

namespace {

struct Bar {
    double y, width, indent; // the indent of the centred form
};
// Each indent is half of what the bar lacks to 16, so 12 gives 2 and 8 gives 4. The bars reach
// from 5 to 19, leaving 5 points above and below in a height of 24.
constexpr Bar kAlignmentBars[] = {{5, 16, 0}, {9, 12, 2}, {13, 16, 0}, {17, 8, 4}};

void drawAlignmentBars(ui::GraphicsContext& context, bool centred) {
    const ui::Rect clip = context.clipBoundingBox();
    // Centres the 16-point block in the clip box: a width of 32 puts it 8 points in.
    const double x0 = clip.origin.x + (clip.size.width - 16) / 2;
    ui::Path bars;
    for (const auto& bar : kAlignmentBars)
        bars.addRoundedRect(ui::Rect(x0 + (centred ? bar.indent : 0), clip.origin.y + bar.y, bar.width, 2), 1, 1);
    context.save();
    context.setFillColor(ui::Color::black());
    context.fillPath(bars);
    context.restore();
}

} // namespace

void String::drawLeftAlignmentIcon(ui::GraphicsContext& context) {
    drawAlignmentBars(context, false);
}

void String::drawCenterAlignmentIcon(ui::GraphicsContext& context) {
    drawAlignmentBars(context, true);
}

void String::drawTraitIcon(ui::GraphicsContext& context, std::string_view text, double weight) {
    fonts::FontRef font;
    {
        // The lock covers the cache lookup alone and is released before any drawing.
        std::lock_guard lock(fonts::fontCacheLock());
        font = fonts::cachedSystemFont(15, weight, false);
    }
    // draw takes no context and uses the current one, so the given context has to be made current
    // first.
    ui::CurrentGraphicsContext current(context);
    draw(text, stackedTextRect({font}, std::nullopt, context.clipBoundingBox()), *font, ui::Color::black(),
         std::nullopt, std::nullopt, TextAlignment::center, Truncation::end);
}

ui::ImageRef String::traitIcon(std::string_view text, double weight) {
    return makeImage(ui::Size(32, 24), currentBackingScale(),
                     [&](ui::GraphicsContext& context) { drawTraitIcon(context, text, weight); });
}

ui::ImageRef String::boldTraitIcon() {
    return traitIcon("B", ui::FontWeight::black);
}

ui::ImageRef String::plainTraitIcon() {
    return traitIcon("Abc", ui::FontWeight::medium);
}

ui::ImageRef String::uppercaseTraitIcon() {
    return traitIcon("ABC", ui::FontWeight::medium);
}

} // namespace tarvel::corekit
