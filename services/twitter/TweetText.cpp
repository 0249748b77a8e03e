/*
 * Keeps a tweet's text as a list of pieces over one growing buffer, so that entities can be
 * replaced at the positions the service counts. text() splits the tweet into characters, cut() and
 * replace() rework the list, and written() joins the pieces and escapes the tweet's own. Cutting
 * comes first, then the replacements from the last start to the first, then what is appended. The
 * buffer is only added to, which keeps the offsets of earlier pieces valid.
 */
#include "services/twitter/TweetText.h"

#include <algorithm>

#include "platform/text/TextScanner.h"

namespace tarvel {

namespace {

// Example: "aé😀" has 1 + 2 + 4 = 7 bytes but counts 3.
std::int64_t scalarCount(std::string_view bytes) {
    // Valid UTF-8 (the JSON parser refuses anything else): every byte but a continuation byte starts a scalar.
    return std::count_if(bytes.begin(), bytes.end(),
                         [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; });
}

} // namespace

TweetText TweetText::text(std::string_view text) {
    TweetText result;
    result.m_buffer = std::string(text);
    result.appendCharacters(result.m_pieces, Piece{.offset = 0, .length = text.size(), .isText = true});
    return result;
}

TweetText TweetText::markup(std::string_view markup) {
    TweetText result;
    result.append(markup);
    return result;
}

// A character of several scalars, such as a flag made of two, stays one piece with scalars = 2, so
// it is never split while positions still count as the service does.
void TweetText::appendCharacters(std::vector<Piece>& out, const Piece& stretch) const {
    const std::string_view bytes = std::string_view(m_buffer).substr(stretch.offset, stretch.length);
    const platform::TextScanner scanner(bytes);
    for (std::size_t position = 0; position < bytes.size();) {
        const std::size_t end = scanner.characterEnd(position);
        out.push_back(Piece{.offset = stretch.offset + position,
                            .length = end - position,
                            .scalars = scalarCount(bytes.substr(position, end - position)),
                            .isText = stretch.isText,
                            .isCharacter = true});
        position = end;
    }
}

// With characters of 1, 2 and 1 scalars, end = 2 keeps the first two, which begin at 0 and 1, and
// drops the third at 3. An end past the text keeps everything, zero nothing.
void TweetText::cut(std::int64_t end) {
    std::int64_t position = 0;
    std::size_t kept = 0;
    for (; kept < m_pieces.size() && position < end; ++kept)
        position += m_pieces[kept].scalars;
    m_pieces.resize(kept);
}

// In "Hi #cat!" with start 3 and end 7, "#" becomes the markup, "cat" goes and "!" at 7 stays. A
// start at or past the end of the run changes nothing that is written.
void TweetText::replace(std::int64_t start, std::int64_t end, std::string_view markup) {
    // The offset is the buffer's size before the markup is added, so the piece must be made first.
    const Piece inserted{.offset = m_buffer.size(), .length = markup.size(), .scalars = scalarCount(markup)};
    m_buffer += markup;

    std::vector<Piece> out;
    out.reserve(m_pieces.size() + 1);
    std::int64_t position = 0;
    const auto walk = [&](const Piece& character) {
        if (position == start)
            out.push_back(inserted);
        else if (position < start || position >= end)
            out.push_back(character);
        position += character.scalars;
    };
    for (const auto& piece : m_pieces) {
        if (!piece.isCharacter) {
            // A stretch is kept whole unless start lies in it or it meets (start, end).
            const std::int64_t last = position + piece.scalars;
            const bool holdsStart = start >= position && start < last;
            // For start 3 and end 7, a stretch over 5 to 9 meets the range, since 5 < 7; one over
            // 7 to 12 does not, since 7 < 7 fails, and is kept whole.
            const bool meetsRange = std::max(start + 1, position) < std::min(end, last);
            if (!holdsStart && !meetsRange) {
                out.push_back(piece);
                position = last;
                continue;
            }
            // The characters inherit isText from their stretch, so split markup is still written
            // unescaped.
            std::vector<Piece> characters;
            appendCharacters(characters, piece);
            for (const auto& character : characters)
                walk(character);
            continue;
        }
        walk(piece);
    }
    m_pieces = std::move(out);
}

void TweetText::append(std::string_view markup) {
    m_pieces.push_back(Piece{.offset = m_buffer.size(), .length = markup.size(), .scalars = scalarCount(markup)});
    m_buffer += markup;
}

std::string TweetText::written() const {
    std::string out;
    out.reserve(m_buffer.size());
    for (const auto& piece : m_pieces) {
        const std::string_view bytes = std::string_view(m_buffer).substr(piece.offset, piece.length);
        if (!piece.isText) {
            out += bytes;
            continue;
        }
        for (const char byte : bytes) {
            if (byte == '<')
                out += "&lt;";
            else if (byte == '>')
                out += "&gt;";
            else
                out += byte;
        }
    }
    return out;
}

} // namespace tarvel
