// The row's default drawing: the image column, the header line, the title and the text in layouts A, B and C.
#include <cmath>

#include "corekit/base/BackingScale.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/TextTransform.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "platform/text/TextScanner.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"

namespace tarvel::corekit::tables {

namespace {

// None, or only white space and line breaks.
bool isBlank(const std::optional<std::string>& string) {
    // The test for null comes first, so callers may dereference the string whenever this returns
    // false.
    return !string || platform::TextScanner::trimmingWhitespace(*string).empty();
}

// Maps the row's numeric alignment; 0, 3 and unknown values all end up left.
ui::TextLayout::Alignment layoutAlignment(int alignment) {
    switch (alignment) {
    case 1:
        return ui::TextLayout::Alignment::center;
    case 2:
        return ui::TextLayout::Alignment::right;
    case 4:
        return ui::TextLayout::Alignment::natural;
    default:
        return ui::TextLayout::Alignment::left;
    }
}

// Every newline character separates; empty parts count.
std::vector<std::string> splitAtNewlines(const std::string& text) {
    // Starting with one part means that an empty text still yields one empty line, and "a\n\nb"
    // yields "a", "" and "b".
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '\n')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

} // namespace

// Finds or makes the layout for a text and font, so that counting lines and then drawing them lays
// the text out once. Fonts are matched by address and not owned here, so an entry must not be kept
// beyond the pass. The returned reference survives growth of the list, because each layout sits in
// its own allocation, but not a clear.
ui::TextLayout& CoreTableViewCell::passLayout(const std::string& string, const ui::Font& font) {
    for (auto& known : m_passLayouts)
        if (known.font == &font && known.layout->text() == string)
            return *known.layout;
    m_passLayouts.push_back({&font, std::make_unique<ui::TextLayout>(string, font)});
    return *m_passLayouts.back().layout;
}

std::size_t CoreTableViewCell::lineCount(const std::string& string, const ui::Font& font, double width) {
    const std::size_t count = passLayout(string, font).lineCount(width);
    // Outside a pass nobody else would empty the list, so the entry goes at once; the count has
    // already been copied out.
    if (!m_inLayoutPass)
        m_passLayouts.clear();
    return count;
}

// Draws as many lines as the height holds, rounded to the nearest whole number so that small
// fractions in a height don't cost a line. With a line height of 17, a height of 26 gives two
// lines, 25 gives one and 8 gives none. The returned rectangle keeps the given origin and width,
// but its height covers just the lines drawn.
CoreTableViewCell::DrawnString CoreTableViewCell::drawString(const std::string& string, ui::Rect rect,
                                                             const ui::Font& font, const ui::Color& color,
                                                             int alignment) {
    auto* context = ui::GraphicsContext::current();
    const double lineHeight = font.lineHeight();
    const double fitting = lineHeight > 0 ? std::round(rect.height() / lineHeight) : 0;
    ui::TextLayout::DrawnLines drawn;
    if (context && fitting >= 1)
        drawn = passLayout(string, font)
                    .drawLines(*context, rect, color, static_cast<std::size_t>(fitting), layoutAlignment(alignment));
    if (!m_inLayoutPass)
        m_passLayouts.clear();
    // Gathers over the whole pass: one cut string is enough to set it, and only the start of the
    // next pass clears it.
    m_cutText = m_cutText || drawn.truncated;
    return {ui::Rect(rect.minX(), rect.minY(), rect.width(), static_cast<double>(drawn.count) * lineHeight),
            drawn.truncated};
}

// The hooks.

void CoreTableViewCell::drawContent(ui::Rect /*dirtyRect*/) {
    layoutText();
}

ui::Rect CoreTableViewCell::drawTitle(const std::string& title, ui::Rect rect) {
    return drawString(title, rect, *titleFont(), titleColor(), m_textAlignment).rect;
}

ui::Rect CoreTableViewCell::drawHeaderLeading(const std::string& header, ui::Rect rect) {
    const std::string shown = uppercasesHeaderLeading() ? transformed(header, TextTransform::uppercase) : header;
    return drawString(shown, rect, *headerLeadingFont(), headerLeadingColor(), 0).rect;
}

ui::Rect CoreTableViewCell::drawHeaderTrailing(const std::string& header, fonts::FontRef font,
                                               std::optional<ui::Color> color, ui::Rect rect) {
    // Null selects the row's own trailing font; layoutText relies on this.
    if (!font)
        font = headerTrailingFont();
    drawString(header, rect, *font, color.value_or(headerTrailingColor()), 2);
    // The text is drawn right-aligned in the full rectangle, but the result covers only the part
    // in use, so that the leading header can be given the rest. For a text 41.3 wide in a
    // rectangle from 10 to 210, the result starts at 168 and is 42 wide.
    const double measured = std::ceil(std::min(ui::TextLayout(header, *font).widestLineWidth(), rect.width()));
    return ui::Rect(rect.maxX() - measured, rect.minY(), measured, rect.height());
}

void CoreTableViewCell::drawImage(const ui::Image& image, std::optional<ui::Color> /*backgroundColor*/, ui::Rect rect) {
    corekit::drawImage(image, rect, ImageAlignment::center, ImageAlignment::center, imageColor());
}

void CoreTableViewCell::drawImagePlaceholder(ui::Rect rect) {
    auto* context = ui::GraphicsContext::current();
    if (!context)
        return;
    ui::Path path;
    path.addRoundedRect(rect, 2, 2);
    // Saving and restoring keeps the placeholder's fill colour from leaking into later drawing.
    context->save();
    context->setFillColor(ui::Color::grey(0, 0.05));
    context->fillPath(path);
    context->restore();
}

// The pass.

void CoreTableViewCell::layoutText() {
    // Takes the image column off the width, draws the texts in one of three layouts, and draws the
    // image last, since its height depends on where the first text line landed. While the flag is
    // set, lineCount and drawString share their layouts; it must be cleared again at the end.
    m_inLayoutPass = true;
    m_passLayouts.clear();
    m_cutText = false;
    const ui::Rect b = bounds();
    const ui::Rect r = contentRect(b);
    const double x = r.minX();
    double y = r.minY(), w = r.width(), h = r.height();
    const ui::Size s = imageSize();
    double tx = x;
    // One non-zero dimension is enough to reserve the column, whether or not there is an image.
    // With a width of 300, an image 24 wide and a spacing of 8, the text starts 32 further right
    // and has 268 left.
    if (s.width != 0 || s.height != 0) {
        tx = x + s.width + imageSpacing();
        w -= s.width + imageSpacing();
    }

    // These three tell the image which line to align with. Each text drawn below may overwrite
    // them, so the last writer wins: in layout A the title, else the leading header, else the
    // trailing one. Layout C leaves them alone, and its image is centred in the row.
    bool centred = true;
    fonts::FontRef firstFont = titleFont();
    std::optional<ui::Rect> firstRect;
    const fonts::FontRef title = titleFont(), text = textFont();
    const double titleLine = title->lineHeight(), textLine = text->lineHeight();

    if (wrapsTitle()) { // A: header line, wrapping title, text below
        const bool hasHeader = m_headerLeading || m_headerTrailing;
        const std::size_t titleLines = isBlank(m_title) ? 0 : lineCount(*m_title, *title, w);
        if (hasHeader) {
            const fonts::FontRef leadingFont = headerLeadingFont(), trailingFont = headerTrailingFont();
            const double hh = leadingFont->lineHeight();
            double trailingWidth = 0;
            if (m_headerTrailing) {
                const ui::Rect line = stackedTextRect({trailingFont}, std::nullopt, ui::Rect(tx, y, w, hh));
                const ui::Rect used = drawHeaderTrailing(*m_headerTrailing, nullptr, std::nullopt, line);
                // The trailing header is drawn first because its measured width limits the leading
                // one. A width of 42 takes 46 with the gap, leaving 222 of 268.
                trailingWidth = used.width() > 0 ? used.width() + 4 : 0;
                centred = false;
                firstFont = trailingFont;
                firstRect = line;
            }
            if (m_headerLeading) {
                const ui::Rect line(tx, y, w - trailingWidth, hh);
                drawHeaderLeading(*m_headerLeading, line);
                centred = false;
                firstFont = leadingFont;
                firstRect = line;
            }
            y += hh;
            h -= hh;
        }
        if (!isBlank(m_title)) {
            // The title gets all its counted lines, even when they need more than the height left;
            // h can then become negative.
            const double th = titleLine * static_cast<double>(titleLines);
            drawTitle(*m_title, ui::Rect(tx, y, w, th));
            centred = false;
            firstFont = title;
            firstRect = ui::Rect(tx, y, w, titleLine);
            y += th;
            h -= th;
        }
        // Cut to whole lines of the text's own font: lines of the title's font would cut its last line through.
        if (!isBlank(m_text) && textLine > 0) {
            // For example, 50 points with a line height of 16 leave 48, three lines. Less than one
            // line, or a negative rest, gives zero or below and the text is left out.
            const double fitting = h - std::fmod(h, textLine);
            if (fitting > 0)
                drawString(*m_text, ui::Rect(tx, y, w, fitting), *text, textColor(), m_textAlignment);
        }
    } else if (showsTextLines()) { // B: one title line and as many text lines as fit
        int n = isBlank(m_text) ? 0 : static_cast<int>(lineCount(*m_text, *text, w));
        const double limit = b.maxY() - contentInsets().bottom;
        ui::Rect block;
        for (;;) {
            block = stackedTextRect({title, text}, std::vector<int>{1, n}, ui::Rect(tx, y, w, h));
            // Drops one text line per turn until the block ends above the bottom inset. The test
            // for zero ends the loop even when the title line alone doesn't fit.
            if (block.maxY() <= limit || n == 0)
                break;
            --n;
        }
        centred = false;
        firstFont = title;
        // Set even without a title, so the image then aligns with the block's first line, measured
        // with the title's font.
        firstRect = ui::Rect(block.minX(), block.minY(), block.width(), titleLine);
        double ty = block.minY(), bh = block.height();
        // Without a title the text starts at the top of the block and takes over the title's line
        // as well.
        if (m_title) {
            drawTitle(*m_title, ui::Rect(block.minX(), block.minY(), block.width(), titleLine));
            ty += titleLine;
            bh -= titleLine;
        }
        if (m_text) {
            if (wrapsText()) {
                drawString(*m_text, ui::Rect(block.minX(), ty, block.width(), bh), *text, textColor(), m_textAlignment);
            } else {
                double lineY = ty;
                // Without wrapping, each part gets a rectangle one line high and is cut on its
                // own; an empty part still moves the next one down.
                for (const std::string& part : splitAtNewlines(*m_text)) {
                    drawString(part, ui::Rect(block.minX(), lineY, block.width(), textLine), *text, textColor(),
                               m_textAlignment);
                    lineY += textLine;
                }
            }
        }
    } else if (!isBlank(m_title)) { // C: a title line, and a text line under it when there is a text
        // A row with a blank title never gets here, so in this layout its text isn't drawn either.
        if (!isBlank(m_text)) {
            const ui::Rect block = stackedTextRect({title, text}, std::nullopt, ui::Rect(tx, y, w, h));
            drawTitle(*m_title, ui::Rect(block.minX(), block.minY(), block.width(), titleLine));
            drawString(*m_text, ui::Rect(block.minX(), block.minY() + titleLine, block.width(), textLine), *text,
                       textColor(), m_textAlignment);
        } else {
            drawTitle(*m_title, stackedTextRect({title}, std::nullopt, ui::Rect(tx, y, w, h)));
        }
    }

    if (s.width != 0 || s.height != 0) {
        double imageY;
        if (centred || !firstRect) {
            imageY = std::floor((b.height() - s.height) * 0.5);
        } else {
            const ui::Font& f = *firstFont;
            // Centres the image on the capitals of the first line: top of the line plus ascender
            // minus cap height is where capitals begin. With a line at 10, ascender 14, cap height
            // 10 and an image 24 high, that is 14 - 7 = 7.
            const double v = firstRect->minY() + f.ascender() - f.capHeight() + (f.capHeight() - s.height) * 0.5;
            const double scale = currentBackingScale();
            // Rounded to device pixels, not points, to keep the image sharp: at scale 2, 7.2
            // becomes 7.
            imageY = std::round(v * scale) / scale;
        }
        const ui::Rect imageRect(x, imageY, s.width, s.height);
        // An image without width counts as none, and the placeholder fills the same slot.
        if (m_image && m_image->size().width > 0)
            drawImage(*m_image, backgroundColor(), imageRect);
        else
            drawImagePlaceholder(imageRect);
    }
    // The entries hold bare font addresses, so they must go before the fonts held by this method
    // do.
    m_passLayouts.clear();
    m_inLayoutPass = false;
}

} // namespace tarvel::corekit::tables
