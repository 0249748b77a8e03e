#include "platform/text/TextScanner.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace tarvel::platform {

namespace {

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAscii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

// Opening a break iterator loads its rules; cloning a ready one is cheap. ICU does not promise that cloning the same
// iterator from two threads at once is safe, so the clone is made under a lock.
UBreakIterator* cloneCharacterBreaks() {
    static std::mutex lock;
    static UBreakIterator* prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* made = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    if (!prototype)
        return nullptr;
    std::lock_guard<std::mutex> guard(lock);
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* clone = ubrk_clone(prototype, &status);
    return U_SUCCESS(status) ? clone : nullptr;
}

} // namespace

struct TextScanner::Breaks {
    UText* text = nullptr;
    UBreakIterator* iterator = nullptr;

    explicit Breaks(std::string_view source) {
        iterator = cloneCharacterBreaks();
        if (!iterator)
            return;
        UErrorCode status = U_ZERO_ERROR;
        text = utext_openUTF8(nullptr, source.data(), static_cast<int64_t>(source.size()), &status);
        if (U_SUCCESS(status))
            ubrk_setUText(iterator, text, &status);
        if (U_FAILURE(status)) {
            ubrk_close(iterator);
            iterator = nullptr;
        }
    }
    ~Breaks() {
        if (iterator)
            ubrk_close(iterator);
        if (text)
            utext_close(text);
    }
    Breaks(const Breaks&) = delete;
    Breaks& operator=(const Breaks&) = delete;
};

bool isWhitespaceScalar(char32_t scalar) {
    if (scalar < 0x80)
        return scalar == ' ' || (scalar >= 0x09 && scalar <= 0x0D);
    if (scalar == 0x85)
        return true;
    const auto type = u_charType(static_cast<UChar32>(scalar));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool hasPrefixIgnoringCase(std::string_view text, std::size_t position, std::string_view literal) {
    if (position > text.size() || text.size() - position < literal.size())
        return false;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (asciiLower(text[position + i]) != asciiLower(literal[i]))
            return false;
    }
    return true;
}

std::optional<std::size_t> findIgnoringCase(std::string_view text, std::size_t from, std::string_view literal) {
    if (literal.empty())
        return from <= text.size() ? std::optional<std::size_t>(from) : std::nullopt;
    const char first = asciiLower(literal[0]);
    const bool firstIsLetter = first >= 'a' && first <= 'z';
    for (std::size_t i = from; i < text.size() && text.size() - i >= literal.size();) {
        if (!firstIsLetter) {
            // memchr is many times faster than a byte loop, and the literals searched for mostly open with "<" or "&".
            const void* hit = std::memchr(text.data() + i, first, text.size() - i);
            if (!hit)
                return std::nullopt;
            i = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        }
        if (hasPrefixIgnoringCase(text, i, literal))
            return i;
        ++i;
    }
    return std::nullopt;
}

TextScanner::TextScanner(std::string_view text) : m_text(text) {
}

TextScanner::~TextScanner() = default;

std::size_t TextScanner::characterEnd(std::size_t position) const {
    const std::size_t size = m_text.size();
    if (position >= size)
        return size;
    if (position + 1 == size)
        return size;
    const char here = m_text[position];
    const char next = m_text[position + 1];
    // Two ASCII characters always have a boundary between them, except CR LF; only text with other scalars needs
    // the break rules.
    if (isAscii(here) && isAscii(next))
        return here == '\r' && next == '\n' ? position + 2 : position + 1;
    if (size > static_cast<std::size_t>(INT32_MAX)) // beyond what ICU's offsets reach: step by bytes
        return position + 1;
    if (!m_breaks)
        m_breaks = std::make_unique<Breaks>(m_text);
    if (m_breaks->iterator) {
        const int32_t end = ubrk_following(m_breaks->iterator, static_cast<int32_t>(position));
        if (end != UBRK_DONE && static_cast<std::size_t>(end) > position)
            return static_cast<std::size_t>(end);
    }
    // Without break rules, step by scalars.
    int32_t offset = static_cast<int32_t>(position);
    U8_FWD_1(m_text.data(), offset, static_cast<int32_t>(size));
    return static_cast<std::size_t>(offset);
}

bool TextScanner::isWhitespaceCharacter(std::size_t position, std::size_t end) const {
    if (position >= end)
        return false;
    int32_t offset = static_cast<int32_t>(position);
    while (static_cast<std::size_t>(offset) < end) {
        UChar32 scalar = 0;
        U8_NEXT(m_text.data(), offset, static_cast<int32_t>(end), scalar);
        if (scalar < 0 || !isWhitespaceScalar(static_cast<char32_t>(scalar)))
            return false;
    }
    return true;
}

std::optional<std::string_view> TextScanner::scanString(std::string_view literal) {
    if (isAtEnd() || !hasPrefix(literal))
        return std::nullopt;
    const std::size_t end = m_location + literal.size();
    // A literal that ends inside a character (a "/" carrying a combining mark) does not match it.
    if (end < m_text.size() && characterEnd(end - 1) != end)
        return std::nullopt;
    auto matched = m_text.substr(m_location, literal.size());
    m_location = end;
    return matched;
}

bool TextScanner::hasPrefix(std::string_view literal) const {
    return hasPrefixIgnoringCase(m_text, m_location, literal);
}

std::string_view TextScanner::scanWhitespace() {
    const std::size_t start = m_location;
    while (!isAtEnd()) {
        const std::size_t end = characterEnd(m_location);
        if (!isWhitespaceCharacter(m_location, end))
            break;
        m_location = end;
    }
    return m_text.substr(start, m_location - start);
}

std::string_view TextScanner::scanNonWhitespace() {
    const std::size_t start = m_location;
    while (!isAtEnd()) {
        const std::size_t end = characterEnd(m_location);
        if (isWhitespaceCharacter(m_location, end))
            break;
        m_location = end;
    }
    return m_text.substr(start, m_location - start);
}

std::optional<std::size_t> TextScanner::find(std::string_view literal) const {
    return findIgnoringCase(m_text, m_location, literal);
}

std::string_view TextScanner::trimmingWhitespace(std::string_view text) {
    TextScanner scanner(text);
    scanner.scanWhitespace();
    const std::size_t start = scanner.location();
    // A last byte that is an ASCII character other than white space ends a character that is not white space,
    // whatever it joins: only the start needs the walk (an article's whole body, most often).
    if (!text.empty() && isAscii(text.back()) && !isWhitespaceScalar(static_cast<unsigned char>(text.back())))
        return text.substr(start);
    std::size_t contentEnd = start;
    while (!scanner.isAtEnd()) {
        const std::size_t end = scanner.characterEnd(scanner.location());
        if (!scanner.isWhitespaceCharacter(scanner.location(), end))
            contentEnd = end;
        scanner.setLocation(end);
    }
    return text.substr(start, contentEnd - start);
}

std::string abbreviatedText(std::string_view text, std::size_t count) {
    TextScanner scanner(text);
    std::size_t end = 0;
    for (std::size_t taken = 0; taken < count && end < text.size(); ++taken)
        end = scanner.characterEnd(end);
    if (end >= text.size())
        return std::string(text);
    return std::string(TextScanner::trimmingWhitespace(text.substr(0, end))) + "\u2026";
}

} // namespace tarvel::platform
