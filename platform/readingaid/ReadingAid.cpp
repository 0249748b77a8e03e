/*
 * Turns HTML or plain text into HTML in which the beginnings of words are bold, as an aid to
 * reading. `readingAidHTML` walks the source once and copies tags, comments, entities and verbatim
 * elements unchanged; the text between them goes to one `Bolder`, which finds words and characters
 * with ICU. `readingAidBoldLength` decides how much of a word is bold. The `Bolder` counts words
 * across the whole document, so the runs must reach it in reading order.
 */
#include "platform/readingaid/ReadingAid.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tarvel::platform {

namespace {

// The elements whose text is code or verbatim, left as it stands.
constexpr std::array<std::string_view, 4> kVerbatim = {"script", "style", "pre", "textarea"};

// Each input character is replaced at most once, so an "&" that was just written is not escaped
// again: "a<b" becomes "a&lt;b". Quotes stay, as the result is used as element text and not inside
// an attribute.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// Works byte by byte and keeps the length, so a position found in the result is valid in the
// original too. The cast to unsigned char is needed because `std::tolower` is undefined for
// negative values.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Holds the settings and break iterators for one document. Its iterators and word count change
// with each call, so an instance belongs to one document and one thread.
class Bolder {
public:
    explicit Bolder(const ReadingAidOptions& options)
        : m_fixation(std::clamp(options.fixation, 1, 5)), m_saccade(std::clamp(options.saccade, 1, 5)) {
        const int opacity = std::clamp(options.opacity, 80, 100);
        // Full opacity needs no style. Otherwise the fraction is cut to two decimals: 85 gives
        // "0.850000" and then "0.85".
        m_open = opacity == 100 ? "<b>" : "<b style=\"opacity:" + std::to_string(opacity / 100.0).substr(0, 4) + "\">";
        UErrorCode status = U_ZERO_ERROR;
        m_words.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            m_words.reset();
        // ICU calls return at once if the status they receive is already a failure, so it is
        // cleared before the second iterator is made.
        status = U_ZERO_ERROR;
        m_characters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            m_characters.reset();
    }

    // A run of text without entities.
    void text(std::string_view run, std::string& out) {
        // Without both iterators the text passes through unbolded, so an ICU failure costs the
        // emphasis and not the content.
        if (!m_words || !m_characters || run.empty()) {
            out += run;
            return;
        }
        const auto unicode =
            icu::UnicodeString::fromUTF8(icu::StringPiece(run.data(), static_cast<int32_t>(run.size())));
        // The iterator refers to the string without copying it, so `unicode` must stay alive and
        // unchanged during the loop. Positions count UTF-16 units, not bytes of `run`.
        m_words->setText(unicode);
        int32_t start = m_words->first();
        for (int32_t end = m_words->next(); end != icu::BreakIterator::DONE; start = end, end = m_words->next()) {
            const auto piece = unicode.tempSubStringBetween(start, end);
            const int32_t rule = m_words->getRuleStatus();
            // The range takes in letters, kana and ideographs. Spaces, punctuation and numbers
            // fall below it.
            const bool word = rule >= UBRK_WORD_LETTER && rule < UBRK_WORD_IDEO_LIMIT;
            // The index advances for words only, because the test for a word comes first. With a
            // saccade of 2, the words 0, 2, 4 and so on are bolded and the others copied.
            if (!word || m_wordIndex++ % m_saccade != 0) {
                piece.toUTF8String(out);
                continue;
            }
            // Counts characters as a reader sees them, so the split cannot part a letter from its
            // combining accent. The first pass counts, the second walks to the split: "reading" at
            // fixation 1 has 7 characters, 5 of them bold, and gives "<b>readi</b>ng".
            m_characters->setText(piece);
            int characters = 0;
            for (int32_t at = m_characters->next(); at != icu::BreakIterator::DONE; at = m_characters->next())
                ++characters;
            const int bold = readingAidBoldLength(characters, m_fixation);
            int32_t split = m_characters->first();
            for (int i = 0; i < bold; ++i)
                split = m_characters->next();
            out += m_open;
            piece.tempSubStringBetween(0, split).toUTF8String(out);
            out += "</b>";
            piece.tempSubStringBetween(split).toUTF8String(out);
        }
    }

private:
    int m_fixation;
    int m_saccade;
    std::string m_open;
    // Kept between calls, so the pattern of skipped words runs on across tags instead of starting
    // again in each run.
    long m_wordIndex = 0;
    std::unique_ptr<icu::BreakIterator> m_words;
    std::unique_ptr<icu::BreakIterator> m_characters;
};

// The end of the tag that starts at `at` (just past its '>'), skipping '>' inside quoted attribute values.
std::size_t tagEnd(std::string_view html, std::size_t at) {
    char quote = 0;
    for (std::size_t i = at + 1; i < html.size(); ++i) {
        const char ch = html[i];
        if (quote) {
            // Only the quote that opened the value closes it, so the apostrophe in title="it's"
            // does not count.
            if (ch == quote)
                quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '>') {
            return i + 1;
        }
    }
    // A tag or quoted value that is never closed extends to the end of the input.
    return html.size();
}

} // namespace

int readingAidBoldLength(int characters, int fixation) {
    if (characters <= 0)
        return 0;
    // Fixation 1 bolds about two thirds of a word, each step a tenth less, down to a quarter at 5.
    const double share = 0.65 - 0.1 * (std::clamp(fixation, 1, 5) - 1);
    // Rounds up, so a word of one character is bold at every fixation. Subtracting 1e-9 stops a
    // product that floating point leaves just above a whole number from gaining a character: 20
    // characters at fixation 4 are 20 * 0.35, which is to give 7 and not 8.
    return std::clamp(static_cast<int>(std::ceil(characters * share - 1e-9)), 1, characters);
}

std::string readingAidHTML(std::string_view input, const ReadingAidOptions& options, bool isText) {
    // Escaped text contains no tags, so plain text can take the same path as HTML. `html` is a
    // view into `source`, which therefore has to live until the end.
    const std::string source = isText ? escaped(input) : std::string(input);
    const std::string_view html = source;
    Bolder bolder(options);
    std::string out;
    out.reserve(html.size() + html.size() / 4);
    std::size_t at = 0;
    while (at < html.size()) {
        const char ch = html[at];
        if (ch == '<') {
            // Tested before tags, because a comment may contain ">" and unpaired quotes that would
            // mislead `tagEnd`. An unclosed comment is copied to the end.
            if (html.substr(at, 4) == "<!--") {
                const auto close = html.find("-->", at + 4);
                const auto end = close == std::string_view::npos ? html.size() : close + 3;
                out += html.substr(at, end - at);
                at = end;
                continue;
            }
            const auto end = tagEnd(html, at);
            const auto tag = html.substr(at, end - at);
            out += tag;
            at = end;
            // An opening verbatim element is copied through to its closing tag.
            std::size_t nameEnd = 1;
            // In a closing tag the "/" stops this at once, so the name is empty and matches no
            // verbatim element.
            while (nameEnd < tag.size() && std::isalnum(static_cast<unsigned char>(tag[nameEnd])))
                ++nameEnd;
            const auto name = lowered(tag.substr(1, nameEnd - 1));
            if (std::find(kVerbatim.begin(), kVerbatim.end(), name) != kVerbatim.end() && !tag.ends_with("/>")) {
                // The search is done in a lowered copy, so "</SCRIPT" is found too. Copying stops
                // in front of the closing tag, which the next round handles like any other tag;
                // without one, the rest is copied.
                const auto closing = lowered(html.substr(at)).find("</" + name);
                const auto stop = closing == std::string::npos ? html.size() : at + closing;
                out += html.substr(at, stop - at);
                at = stop;
            }
            continue;
        }
        if (ch == '&') {
            const auto semicolon = html.find(';', at);
            const auto next = html.find_first_of("<& \t\n", at + 1);
            // Counts as an entity only if the semicolon comes before a space, a line break, "<" or
            // another "&". "&amp;" is copied whole, while the "&" in "fish & chips; peas" is
            // treated as text.
            if (semicolon != std::string_view::npos && (next == std::string_view::npos || semicolon < next)) {
                out += html.substr(at, semicolon + 1 - at);
                at = semicolon + 1;
                continue;
            }
        }
        // A bare "&" begins the run, so the search starts behind it; otherwise it would find the
        // same "&", the run would be empty and the loop would not advance. Runs also end at
        // entities, so "caf&eacute;s" reaches the `Bolder` as two words, "caf" and "s".
        const auto stop = html.find_first_of("<&", at + (ch == '&' ? 1 : 0));
        const auto end = stop == std::string_view::npos ? html.size() : stop;
        bolder.text(html.substr(at, end - at), out);
        at = end;
    }
    return out;
}

} // namespace tarvel::platform
