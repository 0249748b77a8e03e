#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::platform {

// True for the whitespace-and-newline class: the space separators, line and paragraph separators, U+0009 to U+000D
// and U+0085.
bool isWhitespaceScalar(char32_t scalar);

// A cursor over UTF-8 text that steps by user-perceived characters (grapheme clusters): a space followed by a
// combining mark is one character, and not whitespace, because not all of its scalars are. Literals searched for are
// ASCII and matched without regard to ASCII letter case. Invalid UTF-8 is passed over byte by byte, never rejected.
// Thread: any; one scanner per call, over text that outlives it.
class TextScanner final {
public:
    explicit TextScanner(std::string_view text);
    ~TextScanner();
    TextScanner(const TextScanner&) = delete;
    TextScanner& operator=(const TextScanner&) = delete;

    std::string_view text() const { return m_text; }
    std::size_t location() const { return m_location; }
    void setLocation(std::size_t location) { m_location = location < m_text.size() ? location : m_text.size(); }
    bool isAtEnd() const { return m_location >= m_text.size(); }

    // On a match, moves past the literal and gives the text as written; the match must end on a character boundary.
    std::optional<std::string_view> scanString(std::string_view literal);
    bool hasPrefix(std::string_view literal) const;
    std::string_view scanWhitespace();                               // possibly empty
    std::string_view scanNonWhitespace();                            // possibly empty
    std::optional<std::size_t> find(std::string_view literal) const; // from the cursor on, case-blind

    // The end of the character that starts at `position`.
    std::size_t characterEnd(std::size_t position) const;
    bool isWhitespaceCharacter(std::size_t position, std::size_t end) const;

    // The text with whitespace characters removed from both ends.
    static std::string_view trimmingWhitespace(std::string_view text);

private:
    struct Breaks; // the ICU break iterator, made only when the text is not plain ASCII
    std::string_view m_text;
    std::size_t m_location = 0;
    mutable std::unique_ptr<Breaks> m_breaks;
};

// Whether `text` at `position` begins with the ASCII `literal`, ignoring ASCII letter case.
bool hasPrefixIgnoringCase(std::string_view text, std::size_t position, std::string_view literal);
// The first position at or after `from` where `literal` begins, ignoring ASCII letter case.
std::optional<std::size_t> findIgnoringCase(std::string_view text, std::size_t from, std::string_view literal);
// The text when it has at most `count` characters; else its first `count`, trimmed of whitespace at both ends and
// followed by "…": the summary rule of articles.
std::string abbreviatedText(std::string_view text, std::size_t count);

} // namespace tarvel::platform
