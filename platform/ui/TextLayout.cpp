#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <hb.h>
#include <pango/pangocairo.h>

#include "platform/support/Handle.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"

namespace tarvel::ui {
namespace {

using PangoContextRef = platform::Handle<PangoContext, g_object_unref>;

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// Pango takes valid UTF-8 without NUL characters only: NULs and invalid bytes become U+FFFD.
std::string sanitised(std::string_view text) {
    if (text.find('\0') == std::string_view::npos &&
        g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::string(text);
    std::string result;
    result.reserve(text.size() + 8);
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (p < end) {
        const gunichar scalar = *p == '\0' ? static_cast<gunichar>(-1) : g_utf8_get_char_validated(p, end - p);
        if (scalar == static_cast<gunichar>(-1) || scalar == static_cast<gunichar>(-2)) {
            result += kReplacement;
            ++p;
            continue;
        }
        const char* next = g_utf8_next_char(p);
        result.append(p, next);
        p = next;
    }
    return result;
}

bool isLineSeparator(gunichar scalar) {
    return scalar == '\n' || scalar == '\r' || scalar == 0x2028 || scalar == 0x2029 || scalar == 0x85 ||
           scalar == 0x0B || scalar == 0x0C;
}

// One line of text: hard line breaks inside read as spaces, so a single-paragraph layout shows no glyph for them.
std::string flattened(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (p < end) {
        const char* next = g_utf8_next_char(p);
        if (isLineSeparator(g_utf8_get_char(p)))
            result += ' ';
        else
            result.append(p, next);
        p = next;
    }
    return result;
}

int pangoWidth(double width) {
    if (!(width > 0))
        return 1; // one unit: every character on a line of its own
    if (width * PANGO_SCALE >= static_cast<double>(std::numeric_limits<int>::max()))
        return -1;
    return std::max(1, static_cast<int>(std::lround(width * PANGO_SCALE)));
}

double toPoints(int units) {
    return static_cast<double>(units) / PANGO_SCALE;
}

// What the bytes [start, end) of the line take of its width, in Pango units.
int rangeUnits(PangoLayoutLine* line, int start, int end) {
    int* ranges = nullptr;
    int count = 0;
    pango_layout_line_get_x_ranges(line, start, end, &ranges, &count);
    int units = 0;
    for (int i = 0; i < count; ++i)
        units += ranges[2 * i + 1] - ranges[2 * i];
    g_free(ranges);
    return units;
}

// What the white space ending a line takes of its width, in Pango units: drawn, but no part of what the line needs.
int trailingWhitespaceUnits(PangoLayoutLine* line, const char* text) {
    const int start = pango_layout_line_get_start_index(line);
    const int end = start + pango_layout_line_get_length(line);
    const char* trailing = text + end;
    while (trailing > text + start) {
        const char* previous = g_utf8_prev_char(trailing);
        if (!g_unichar_isspace(g_utf8_get_char(previous)))
            break;
        trailing = previous;
    }
    if (trailing == text + end)
        return 0;
    return rangeUnits(line, static_cast<int>(trailing - text), end);
}

// Scripts whose glyphs keep their advances when a line breaks between them: a break inside a run of another script
// may shape the line's end again into other glyphs.
bool keepsGlyphsAtBreaks(int script) {
    switch (script) {
    case PANGO_SCRIPT_COMMON:
    case PANGO_SCRIPT_LATIN:
    case PANGO_SCRIPT_GREEK:
    case PANGO_SCRIPT_CYRILLIC:
    case PANGO_SCRIPT_HAN:
    case PANGO_SCRIPT_HIRAGANA:
    case PANGO_SCRIPT_KATAKANA:
    case PANGO_SCRIPT_HANGUL:
        return true;
    default:
        return false;
    }
}

// Tabs take their width from where they fall, a soft hyphen shows only at a break, and the separators beside line
// feed and carriage return are breaks inside a paragraph that Pango's breaker treats apart.
bool breaksApart(gunichar scalar) {
    return scalar == '\t' || scalar == 0x0B || scalar == 0x0C || scalar == 0x85 || scalar == 0xAD || scalar == 0x2028 ||
           scalar == 0x2029;
}

} // namespace

// Read off the unwrapped layout, per character (and one entry for the text's end): its advance as the paragraph was
// shaped, summed from the text's start, and the break opportunity before it.
struct TextLayout::Breaks {
    enum Flag : std::uint8_t {
        lineBreak = 1, // a line may break before the character
        white = 2,     // Pango's white space, which hangs at a break after it
        joined = 4,    // ends a glyph cluster whose advance a break after it could change (kerning, ligatures)
    };
    struct Paragraph {
        int begin = 0, end = 0; // characters, the line break after it left out
    };
    std::vector<std::uint8_t> flags;
    std::vector<std::int64_t> before; // Pango units of the characters before each
    std::vector<Paragraph> paragraphs;
    std::int64_t mostChanged = 0; // the most a joined cluster's advance changes when shaped again
};

PangoContext* textMeasuringContext() {
    // Each thread measures with a context of its own font map.
    thread_local PangoContextRef context = [] {
        PangoContextRef made(pango_font_map_create_context(pango_cairo_font_map_get_default()));
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(made.get(), options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(made.get(), FALSE);
        return made;
    }();
    return context.get();
}

TextLayout::Line::Line(PangoLayout* owner, PangoLayoutLine* line)
    : m_owner(static_cast<PangoLayout*>(g_object_ref(owner))), m_line(pango_layout_line_ref(line)) {
    PangoRectangle logical{};
    pango_layout_line_get_extents(m_line, nullptr, &logical);
    m_width = toPoints(logical.width);
    if (const int units = trailingWhitespaceUnits(m_line, pango_layout_get_text(m_owner)))
        m_trailingWhitespace = std::min(m_width, toPoints(units));
}

TextLayout::Line::Line(Line&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_line(std::exchange(other.m_line, nullptr)),
      m_width(other.m_width), m_trailingWhitespace(other.m_trailingWhitespace) {
}

TextLayout::Line& TextLayout::Line::operator=(Line&& other) noexcept {
    std::swap(m_owner, other.m_owner);
    std::swap(m_line, other.m_line);
    m_width = other.m_width;
    m_trailingWhitespace = other.m_trailingWhitespace;
    return *this;
}

TextLayout::Line::~Line() {
    if (m_line)
        pango_layout_line_unref(m_line);
    if (m_owner)
        g_object_unref(m_owner);
}

double TextLayout::Line::penOffsetForFlush(double flushFactor, double flushWidth) const {
    const double offset = (flushWidth - (m_width - m_trailingWhitespace)) * std::clamp(flushFactor, 0.0, 1.0);
    return offset > 0 ? offset : 0;
}

void TextLayout::Line::draw(GraphicsContext& context, Point origin, const Color& color) const {
    cairo_t* cairo = context.cairo();
    cairo_save(cairo);
    context.setSourceColor(color);
    cairo_move_to(cairo, origin.x, origin.y);
    pango_cairo_show_layout_line(cairo, m_line);
    cairo_restore(cairo);
}

TextLayout::TextLayout(std::string_view text, const Font& font)
    : m_text(sanitised(text)), m_description(pango_font_description_copy(font.description())),
      m_layout(pango_layout_new(textMeasuringContext())) {
    const bool ascii =
        std::all_of(m_text.begin(), m_text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    if (ascii) {
        m_length = m_text.size();
    } else {
        m_unitBytes.reserve(m_text.size() + 1);
        const char* p = m_text.data();
        const char* end = m_text.data() + m_text.size();
        while (p < end) {
            const auto offset = static_cast<std::uint32_t>(p - m_text.data());
            m_unitBytes.push_back(offset);
            if (g_utf8_get_char(p) > 0xFFFF)
                m_unitBytes.push_back(offset); // the second unit of a surrogate pair
            p = g_utf8_next_char(p);
        }
        m_length = m_unitBytes.size();
        m_unitBytes.push_back(static_cast<std::uint32_t>(m_text.size()));
    }
    pango_layout_set_font_description(m_layout, m_description);
    pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(m_layout, m_text.data(), static_cast<int>(m_text.size()));
}

TextLayout::~TextLayout() {
    g_object_unref(m_layout);
    pango_font_description_free(m_description);
}

std::size_t TextLayout::byteOffset(std::size_t unit) const {
    if (unit >= m_length)
        return m_text.size();
    return m_unitBytes.empty() ? unit : m_unitBytes[unit];
}

std::size_t TextLayout::unitOffset(std::size_t byte) const {
    if (m_unitBytes.empty())
        return std::min(byte, m_length);
    const auto found = std::lower_bound(m_unitBytes.begin(), m_unitBytes.end(), static_cast<std::uint32_t>(byte));
    return std::min(static_cast<std::size_t>(found - m_unitBytes.begin()), m_length);
}

PangoLayout* TextLayout::newLayout(std::string_view text) const {
    PangoLayout* layout = pango_layout_new(textMeasuringContext());
    pango_layout_set_font_description(layout, m_description);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    return layout;
}

std::size_t TextLayout::characterCount() const {
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(m_layout, &count);
    std::size_t characters = 0;
    for (int i = 1; i < count; ++i)
        characters += attrs[i].is_cursor_position ? 1 : 0;
    return characters;
}

std::size_t TextLayout::nextCharacter(std::size_t unit) const {
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(m_layout, &count);
    const char* text = m_text.data();
    glong scalar = g_utf8_pointer_to_offset(text, text + byteOffset(unit)) + 1;
    while (scalar < count - 1 && !attrs[scalar].is_cursor_position)
        ++scalar;
    return std::max(unit + 1, unitOffset(static_cast<std::size_t>(g_utf8_offset_to_pointer(text, scalar) - text)));
}

void TextLayout::wrapAt(double width) const {
    const int units = pangoWidth(width);
    if (units == m_wrapWidth)
        return;
    m_wrapWidth = units;
    pango_layout_set_width(m_layout, units);
    m_lineStarts.clear();
    for (GSList* item = pango_layout_get_lines_readonly(m_layout); item; item = item->next) {
        const auto* line = static_cast<PangoLayoutLine*>(item->data);
        m_lineStarts.push_back(unitOffset(static_cast<std::size_t>(line->start_index)));
    }
    m_lineStarts.push_back(m_length);
}

std::size_t TextLayout::suggestLineBreak(std::size_t start, double width) const {
    if (start >= m_length)
        return 0;
    wrapAt(width);
    std::size_t next = 0;
    const auto found = std::lower_bound(m_lineStarts.begin(), m_lineStarts.end(), start);
    if (found != m_lineStarts.end() && *found == start) {
        const auto after = std::upper_bound(found, m_lineStarts.end(), start);
        next = after == m_lineStarts.end() ? m_length : *after;
    } else {
        // A start inside a line: the rest laid out on its own at the width.
        const std::size_t from = byteOffset(start);
        PangoLayout* rest = newLayout(std::string_view(m_text).substr(from));
        pango_layout_set_wrap(rest, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_width(rest, m_wrapWidth);
        PangoLayoutLine* second = pango_layout_get_line_readonly(rest, 1);
        next = second ? unitOffset(from + static_cast<std::size_t>(second->start_index)) : m_length;
        g_object_unref(rest);
    }
    if (next <= start)
        next = nextCharacter(start);
    return std::min(next, m_length) - start;
}

bool TextLayout::endsAtHardLineBreak(std::size_t start, std::size_t count) const {
    const std::size_t end = byteOffset(start + count);
    if (count == 0 || end == 0 || end <= byteOffset(start))
        return false;
    const char* last = g_utf8_find_prev_char(m_text.data(), m_text.data() + end);
    return last && isLineSeparator(g_utf8_get_char(last));
}

TextLayout::Line TextLayout::line(std::size_t start, std::size_t count) const {
    const std::size_t from = byteOffset(start);
    const std::size_t to = byteOffset(start + std::min(count, m_length - std::min(start, m_length)));
    std::string_view range = std::string_view(m_text).substr(from, to - from);
    while (!range.empty() && (range.back() == '\n' || range.back() == '\r'))
        range.remove_suffix(1);
    PangoLayout* layout = newLayout(flattened(range));
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    Line made(layout, pango_layout_get_line_readonly(layout, 0));
    g_object_unref(layout);
    return made;
}

std::optional<TextLayout::Line> TextLayout::truncatedLine(std::size_t start, double width,
                                                          Truncation truncation) const {
    if (!(width > 0))
        return std::nullopt;
    PangoLayout* layout = newLayout(flattened(std::string_view(m_text).substr(byteOffset(start))));
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_width(layout, pangoWidth(width));
    pango_layout_set_ellipsize(layout, truncation == Truncation::start    ? PANGO_ELLIPSIZE_START
                                       : truncation == Truncation::middle ? PANGO_ELLIPSIZE_MIDDLE
                                                                          : PANGO_ELLIPSIZE_END);
    std::optional<Line> made(Line(layout, pango_layout_get_line_readonly(layout, 0)));
    g_object_unref(layout);
    if (made->width() > width + 0.5)
        return std::nullopt; // not even "…" fits
    return made;
}

std::size_t TextLayout::lineCount(double width) const {
    if (m_length == 0)
        return 0;
    wrapAt(width);
    return static_cast<std::size_t>(pango_layout_get_line_count(m_layout));
}

double TextLayout::fittingWidth(double width) const {
    if (m_length == 0)
        return 0;
    wrapAt(width);
    int widest = 0;
    for (GSList* item = pango_layout_get_lines_readonly(m_layout); item; item = item->next) {
        auto* line = static_cast<PangoLayoutLine*>(item->data);
        PangoRectangle logical{};
        pango_layout_line_get_extents(line, nullptr, &logical);
        // Pango lets one white space hang at a break it wraps at and at the text's end, none before a hard line
        // break: a line needs the rest, or a narrower width breaks it otherwise.
        const auto* next = item->next ? static_cast<PangoLayoutLine*>(item->next->data) : nullptr;
        int hanging = 0;
        if (line->length > 0 && (!next || !next->is_paragraph_start)) {
            const int end = line->start_index + line->length;
            const int last = static_cast<int>(g_utf8_prev_char(m_text.data() + end) - m_text.data());
            if (g_unichar_isspace(g_utf8_get_char(m_text.data() + last)))
                hanging = rangeUnits(line, last, end);
        }
        widest = std::max(widest, logical.width - hanging);
    }
    return std::ceil(toPoints(widest));
}

TextLayout::DrawnLines TextLayout::drawLines(GraphicsContext& context, Rect rect, const Color& color,
                                             std::size_t maxLines, Alignment alignment) const {
    if (m_length == 0 || maxLines == 0)
        return {0, m_length != 0};
    wrapAt(rect.width());
    // Height and ellipsis only for this drawing: the wrapped lines the other queries read stay as they were. A
    // negative height would limit the lines of each paragraph, so a text of several paragraphs would run past the
    // last line; a height that ends halfway into the line after the last holds all paragraphs to maxLines.
    int height = -static_cast<int>(std::min<std::size_t>(maxLines, 100000));
    if (static_cast<std::size_t>(pango_layout_get_line_count(m_layout)) > maxLines) {
        PangoLayoutIter* line = pango_layout_get_iter(m_layout);
        for (std::size_t i = 0; i < maxLines; ++i)
            pango_layout_iter_next_line(line);
        int top = 0, bottom = 0;
        pango_layout_iter_get_line_yrange(line, &top, &bottom);
        pango_layout_iter_free(line);
        height = top + (bottom - top) / 2;
    }
    pango_layout_set_height(m_layout, height);
    pango_layout_set_ellipsize(m_layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_auto_dir(m_layout, alignment == Alignment::natural);
    pango_layout_set_alignment(m_layout, alignment == Alignment::center  ? PANGO_ALIGN_CENTER
                                         : alignment == Alignment::right ? PANGO_ALIGN_RIGHT
                                                                         : PANGO_ALIGN_LEFT);
    const DrawnLines drawn{static_cast<std::size_t>(pango_layout_get_line_count(m_layout)),
                           pango_layout_is_ellipsized(m_layout) != FALSE};
    cairo_t* cairo = context.cairo();
    cairo_save(cairo);
    context.setSourceColor(color);
    cairo_move_to(cairo, rect.minX(), rect.minY());
    pango_cairo_show_layout(cairo, m_layout);
    cairo_restore(cairo);
    pango_layout_set_height(m_layout, -1);
    pango_layout_set_ellipsize(m_layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_auto_dir(m_layout, TRUE);
    pango_layout_set_alignment(m_layout, PANGO_ALIGN_LEFT);
    return drawn;
}

double TextLayout::widestLineWidth() const {
    wrapAt(std::numeric_limits<double>::infinity());
    PangoRectangle logical{};
    pango_layout_get_extents(m_layout, nullptr, &logical);
    return toPoints(logical.width);
}

const TextLayout::Breaks* TextLayout::breaks() const {
    if (m_breaks)
        return m_breaks->flags.empty() ? nullptr : m_breaks.get();
    m_breaks = std::make_unique<Breaks>();
    // The breaker followed is Pango 1.50's; another version may decide otherwise.
    if (pango_version() < PANGO_VERSION_ENCODE(1, 50, 0) || pango_version() >= PANGO_VERSION_ENCODE(1, 51, 0))
        return nullptr;
    std::vector<std::uint32_t> charBytes; // the byte offset of each character, and of the end
    charBytes.reserve(m_text.size() + 1);
    for (const char* p = m_text.data(); p < m_text.data() + m_text.size(); p = g_utf8_next_char(p)) {
        if (breaksApart(g_utf8_get_char(p)))
            return nullptr;
        charBytes.push_back(static_cast<std::uint32_t>(p - m_text.data()));
    }
    charBytes.push_back(static_cast<std::uint32_t>(m_text.size()));
    const auto charAt = [&](int byte) {
        return static_cast<int>(std::lower_bound(charBytes.begin(), charBytes.end(), static_cast<std::uint32_t>(byte)) -
                                charBytes.begin());
    };
    const int chars = static_cast<int>(charBytes.size()) - 1;

    wrapAt(std::numeric_limits<double>::infinity());
    int attrCount = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(m_layout, &attrCount);
    if (attrCount != chars + 1)
        return nullptr;
    Breaks made;
    made.flags.resize(static_cast<std::size_t>(chars) + 1);
    for (int i = 0; i <= chars; ++i) {
        if (attrs[i].break_removes_preceding || (attrs[i].is_line_break && attrs[i].break_inserts_hyphen))
            return nullptr;
        auto& flag = made.flags[static_cast<std::size_t>(i)];
        flag = static_cast<std::uint8_t>((attrs[i].is_line_break ? Breaks::lineBreak : 0) |
                                         (attrs[i].is_white ? Breaks::white : 0));
    }

    std::vector<int> advances(static_cast<std::size_t>(chars), 0);
    std::vector<int> widths;
    bool first = true;
    for (GSList* item = pango_layout_get_lines_readonly(m_layout); item; item = item->next, first = false) {
        const auto* line = static_cast<PangoLayoutLine*>(item->data);
        if (!first && line->start_index >= static_cast<int>(m_text.size()))
            break; // the empty line after a final line break, which suggestLineBreak does not walk
        const Breaks::Paragraph paragraph{charAt(line->start_index), charAt(line->start_index + line->length)};
        made.paragraphs.push_back(paragraph);
        if (!line->runs)
            continue;
        if (line->runs->next)
            return nullptr; // several runs: the breaker would shape again where a run starts
        auto* run = static_cast<PangoGlyphItem*>(line->runs->data);
        const PangoItem* shaped = run->item;
        if (shaped->analysis.level % 2 != 0 || !keepsGlyphsAtBreaks(shaped->analysis.script) ||
            shaped->length != line->length)
            return nullptr;
        widths.assign(static_cast<std::size_t>(shaped->num_chars), 0);
        pango_glyph_item_get_logical_widths(run, m_text.data(), widths.data());
        std::copy(widths.begin(), widths.end(), advances.begin() + paragraph.begin);

        // A cluster before a break opportunity, not white space, whose advance is not its glyph's own: a kerning
        // pair or a ligature across the break, which a line ending there is shaped without.
        hb_font_t* font = pango_font_get_hb_font(shaped->analysis.font);
        const PangoGlyphString* glyphs = run->glyphs;
        for (int g = 0; g < glyphs->num_glyphs;) {
            const int cluster = glyphs->log_clusters[g];
            const PangoGlyphInfo& info = glyphs->glyphs[g];
            int next = g + 1, advance = info.geometry.width;
            std::int64_t own =
                (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) ? -1 : hb_font_get_glyph_h_advance(font, info.glyph);
            for (; next < glyphs->num_glyphs && glyphs->log_clusters[next] == cluster; ++next) {
                const PangoGlyphInfo& more = glyphs->glyphs[next];
                advance += more.geometry.width;
                own = own < 0 || (more.glyph & PANGO_GLYPH_UNKNOWN_FLAG)
                          ? -1
                          : own + hb_font_get_glyph_h_advance(font, more.glyph);
            }
            if (own < 0)
                return nullptr; // a missing glyph's box: its width when shaped again is not its glyph's
            const int end =
                next < glyphs->num_glyphs ? charAt(shaped->offset + glyphs->log_clusters[next]) : paragraph.end;
            if (end < chars && attrs[end].is_line_break && !attrs[end - 1].is_white && own != advance) {
                made.flags[static_cast<std::size_t>(end) - 1] |= Breaks::joined;
                made.mostChanged = std::max(made.mostChanged, std::abs(advance - own));
            }
            g = next;
        }
    }
    made.before.resize(static_cast<std::size_t>(chars) + 1);
    for (int i = 0; i < chars; ++i)
        made.before[static_cast<std::size_t>(i) + 1] =
            made.before[static_cast<std::size_t>(i)] + advances[static_cast<std::size_t>(i)];
    *m_breaks = std::move(made);
    return m_breaks.get();
}

std::optional<TextLayout::Wrap> TextLayout::wrapWithoutShaping(double width) const {
    if (m_length == 0)
        return Wrap{};
    const Breaks* read = breaks();
    if (!read)
        return std::nullopt;
    const auto& flags = read->flags;
    const auto& before = read->before;
    const int textEnd = static_cast<int>(flags.size()) - 1;
    const std::int64_t available = pangoWidth(width); // -1: unbounded
    const auto canBreak = [&](int at) {
        return at == textEnd || (flags[static_cast<std::size_t>(at)] & Breaks::lineBreak);
    };
    const auto isWhite = [&](int at) { return (flags[static_cast<std::size_t>(at)] & Breaks::white) != 0; };
    const auto isJoined = [&](int at) { return (flags[static_cast<std::size_t>(at)] & Breaks::joined) != 0; };
    const auto advance = [&](int from, int to) {
        return before[static_cast<std::size_t>(to)] - before[static_cast<std::size_t>(from)];
    };
    // What a break after the character takes off the line's width: white space there hangs.
    const auto hanging = [&](int from, int at) { return at > from && isWhite(at - 1) ? -advance(at - 1, at) : 0; };

    std::size_t lines = 0;
    std::int64_t widest = 0;
    for (const auto& paragraph : read->paragraphs) {
        if (paragraph.begin == paragraph.end)
            ++lines;
        for (int start = paragraph.begin; start < paragraph.end;) {
            ++lines;
            const int end = paragraph.end;
            // White space before a hard line break does not hang: the paragraph's end is no break opportunity.
            const std::int64_t rest = advance(start, end) + (canBreak(end) ? hanging(start, end) : 0);
            if (available < 0 || rest <= available || end - start == 1) {
                widest = std::max(widest, rest);
                break;
            }
            // The last opportunity whose line fits, or the first if none does; the walk stops once the line has
            // grown past both the width and the opportunity kept.
            int breakAt = end;
            std::int64_t kept = 0;
            for (int at = start; at <= end; ++at) {
                const std::int64_t grown = advance(start, at);
                const std::int64_t least = std::min(grown + hanging(start, at), grown);
                if (least > available && breakAt < end && (kept <= available || least > kept)) {
                    // An opportunity this far on may still fit once its line's end is shaped again.
                    for (; at < end && advance(start, at) - read->mostChanged <= available; ++at)
                        if (canBreak(at) && isJoined(at - 1))
                            return std::nullopt;
                    break;
                }
                if (at > start && canBreak(at)) {
                    // Pango measures a line ending there by its glyphs shaped again, which we do not know.
                    if (isJoined(at - 1) && grown + read->mostChanged > available)
                        return std::nullopt; // it might not fit
                    breakAt = at;
                    kept = grown + hanging(start, at);
                }
            }
            if (breakAt == end || kept > available)
                return std::nullopt; // a word longer than the line, broken inside it
            if (isJoined(breakAt - 1))
                return std::nullopt; // the line's own width is that of its end shaped again
            widest = std::max(widest, kept);
            start = breakAt;
        }
    }
    return Wrap{lines, std::ceil(static_cast<double>(widest) / PANGO_SCALE)};
}

TextLayout::Direction TextLayout::paragraphDirection(std::string_view text) {
    const std::string valid = sanitised(text);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS // Pango's own bidi lookup, kept beside its fribidi one
        const PangoDirection direction = pango_find_base_dir(valid.data(), static_cast<gint>(valid.size()));
    G_GNUC_END_IGNORE_DEPRECATIONS
    switch (direction) {
    case PANGO_DIRECTION_RTL:
    case PANGO_DIRECTION_TTB_RTL:
    case PANGO_DIRECTION_WEAK_RTL:
        return Direction::rightToLeft;
    case PANGO_DIRECTION_NEUTRAL:
        return Direction::neutral;
    default:
        return Direction::leftToRight;
    }
}

} // namespace tarvel::ui
