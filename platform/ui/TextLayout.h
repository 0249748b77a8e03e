#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoLayoutLine PangoLayoutLine;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoContext PangoContext;

namespace tarvel::ui {

class Font;
class GraphicsContext;

// The context the toolkit measures text with, one per thread: unhinted metrics keep widths the same at every
// scale, so a measured height does not depend on the screen. Owned by the thread.
PangoContext* textMeasuringContext();

// Plain text in one font laid out with Pango: the typesetter of the toolkit's self-drawing views. The text is set as
// text, never as markup, so titles and names from data show their angle brackets. Indices and counts are UTF-16
// units, as the callers count; Pango's byte offsets stay inside. Lines break between words, inside a word only when
// it alone is too wide, and at every hard line break. Measuring is resolution independent (no hinted metrics), so a
// text breaks the same on any screen. Thread: any, one layout per thread at a time.
class TextLayout final {
public:
    enum class Truncation { start, end, middle };
    // Natural follows the paragraph's direction; the others hold whatever the direction.
    enum class Alignment { left, center, right, natural };
    enum class Direction { leftToRight, rightToLeft, neutral };

    // One laid-out line: drawn at a baseline, measured without its trailing white space for flush alignment.
    class Line final {
    public:
        Line(Line&&) noexcept;
        Line& operator=(Line&&) noexcept;
        ~Line();

        double width() const { return m_width; } // with trailing white space
        double trailingWhitespaceWidth() const { return m_trailingWhitespace; }
        // Where a line flushed by the factor (0 left, 0.5 centred, 1 right) starts inside the width: never below 0.
        double penOffsetForFlush(double flushFactor, double flushWidth) const;
        // The line's left end at x, its baseline at y, in the colour (times the context's alpha).
        void draw(GraphicsContext& context, Point origin, const Color& color) const;

    private:
        friend class TextLayout;
        Line(PangoLayout* owner, PangoLayoutLine* line); // takes a reference to each
        PangoLayout* m_owner;
        PangoLayoutLine* m_line;
        double m_width = 0;
        double m_trailingWhitespace = 0;
    };

    TextLayout(std::string_view text, const Font& font); // invalid UTF-8 and NUL characters become U+FFFD
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    const std::string& text() const { return m_text; } // the text as laid out (UTF-8)
    std::size_t length() const { return m_length; }    // in UTF-16 units
    std::size_t characterCount() const;                // characters as the user sees them

    // How many units from start go on a line of the width, the hard line break ending it included; 0 only at the
    // end of the text. Always at least one character, so a width of 0 or below (or not a number) still advances.
    std::size_t suggestLineBreak(std::size_t start, double width) const;
    // Whether the units [start, start + count) end with a hard line break (line feed, carriage return, vertical tab,
    // form feed, U+0085, U+2028, U+2029: where Pango must break).
    bool endsAtHardLineBreak(std::size_t start, std::size_t count) const;
    // The units [start, start + count) on one line, a hard line break at their end left out.
    Line line(std::size_t start, std::size_t count) const;
    // The text from start to its end on one line cut to the width with "…" (hard line breaks inside read as
    // spaces); absent when not even the ellipsis fits.
    std::optional<Line> truncatedLine(std::size_t start, double width, Truncation truncation) const;
    // The lines the text wraps into at the width: Pango's own count of the layout drawLines draws, so counted and
    // drawn breaks agree. 0 for an empty text.
    std::size_t lineCount(double width) const;
    // The narrowest whole-point width the lines the text wraps into at the width still fit: their widest without the
    // white space that hangs over its end (one, at a break Pango wraps at or at the text's end; none before a hard
    // line break), rounded up. At no width from it up to the given one do the lines break otherwise. 0 for an empty
    // text.
    double fittingWidth(double width) const;
    // Draws the text wrapped at the rectangle's width from its top left corner, at most maxLines (none for 0), the
    // last one ending in "…" when text remains. Answers how many lines were drawn and whether text was left out.
    struct DrawnLines {
        std::size_t count = 0;
        bool truncated = false;
    };
    DrawnLines drawLines(GraphicsContext& context, Rect rect, const Color& color, std::size_t maxLines,
                         Alignment alignment = Alignment::left) const;
    // The widest line with no width limit: the text breaks at its hard line breaks only.
    double widestLineWidth() const;

    // The lines the text wraps into at the width, counted as suggestLineBreak walks them (a line break ending the
    // text opens no line), and their fittingWidth, worked out from the advances and break opportunities of the
    // unwrapped layout without shaping the text again: the way Pango's breaker decides, which measures a paragraph's
    // remaining text by the advances it was first shaped with. Absent where the result could differ from Pango's own
    // layout: with a Pango other than 1.50, whose breaker this follows; a text with a paragraph of more than one run
    // (fonts, scripts or directions changing), right to left, tabs, separators other than line feeds and carriage
    // returns, soft hyphens, or a script outside those whose glyphs do not change at a break; and at a width that needs
    // a word broken inside (Pango may add a hyphen) or a line ending where a kerning pair or ligature spans the break.
    struct Wrap {
        std::size_t lines = 0;
        double fittingWidth = 0;
    };
    std::optional<Wrap> wrapWithoutShaping(double width) const;

    // The paragraph direction the first strongly directional character gives; neutral without one.
    static Direction paragraphDirection(std::string_view text);

private:
    std::size_t byteOffset(std::size_t unit) const;
    std::size_t unitOffset(std::size_t byte) const;
    PangoLayout* newLayout(std::string_view text) const;
    void wrapAt(double width) const;
    std::size_t nextCharacter(std::size_t unit) const;
    struct Breaks; // what wrapWithoutShaping reads of the unwrapped layout
    const Breaks* breaks() const;

    std::string m_text;
    PangoFontDescription* m_description; // a copy: the layout may outlive the font
    std::size_t m_length = 0;
    std::vector<std::uint32_t> m_unitBytes;        // byte offset of each UTF-16 unit, and of the end; empty for ASCII
    PangoLayout* m_layout;                         // the whole text, wrapped at m_wrapWidth
    mutable int m_wrapWidth = -2;                  // Pango units; -1 unwrapped, -2 not laid out yet
    mutable std::vector<std::size_t> m_lineStarts; // UTF-16 starts of the wrapped lines, and the text's length
    mutable std::unique_ptr<Breaks> m_breaks;      // read at the first wrapWithoutShaping
};

} // namespace tarvel::ui
