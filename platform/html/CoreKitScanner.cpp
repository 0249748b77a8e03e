#include "platform/html/CoreKitScanner.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "platform/support/Check.h"

namespace tarvel {
namespace {

// The HTML parse looks for a handful of texts (";", ">", "-->", "</script>", ...); more are searched afresh.
constexpr std::size_t kRememberedSearches = 8;

char32_t fold(char32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

std::u32string folded(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size();)
        out.push_back(fold(platform::decodeUTF8(text, index)));
    return out;
}

std::size_t characterCount(std::string_view text) {
    platform::TextScanner boundaries(text);
    std::size_t count = 0;
    for (std::size_t index = 0; index < text.size(); index = boundaries.characterEnd(index))
        ++count;
    return count;
}

} // namespace

CoreKitScanner::CoreKitScanner(std::string string) : m_string(std::move(string)) {
}

void CoreKitScanner::setScanLocation(std::size_t location) {
    TARVEL_CHECK(location <= endIndex());
    m_scanLocation = location;
}

std::optional<std::string> CoreKitScanner::scanString(std::string_view text) {
    if (isAtEnd())
        return std::nullopt;
    // Markup literals are ASCII: compare bytes, and settle only the rare non-ASCII byte (which might fold to ASCII,
    // like the Kelvin sign) the long way.
    bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c != '\r' && (c & 0x80) == 0; });
    if (plain && !text.empty()) {
        std::size_t k = 0;
        for (; k < text.size() && m_scanLocation + k < endIndex(); ++k) {
            auto byte = static_cast<unsigned char>(m_string[m_scanLocation + k]);
            if (byte >= 0x80 || fold(byte) != fold(static_cast<unsigned char>(text[k])))
                break;
        }
        std::size_t stop = m_scanLocation + k;
        if (k < text.size() && (stop >= endIndex() || static_cast<unsigned char>(m_string[stop]) < 0x80))
            return std::nullopt;
        if (k == text.size() && nextCharacter(stop - 1) == stop) {
            m_scanLocation = stop;
            return m_string.substr(stop - k, k);
        }
    }
    // Take as many characters as `text` has, then compare them folded, so "ß" never half-matches "ss".
    std::size_t end = m_scanLocation;
    for (std::size_t count = characterCount(text); count > 0 && end < endIndex(); --count)
        end = nextCharacter(end);
    std::string_view taken = std::string_view(m_string).substr(m_scanLocation, end - m_scanLocation);
    if (folded(taken) != folded(text))
        return std::nullopt;
    m_scanLocation = end;
    return std::string(taken);
}

std::optional<std::size_t> CoreKitScanner::matchAt(std::size_t from, std::u32string_view pattern) const {
    std::size_t index = from;
    for (char32_t expected : pattern) {
        if (index >= endIndex())
            return std::nullopt;
        if (fold(platform::decodeUTF8(m_string, index)) != expected)
            return std::nullopt;
    }
    // The match must end between characters: "<" does not match the start of "<" + a combining mark.
    std::size_t boundary = from;
    while (boundary < index)
        boundary = nextCharacter(boundary);
    if (boundary != index)
        return std::nullopt;
    return index;
}

std::size_t CoreKitScanner::locationOf(std::string_view text) const {
    std::size_t start = m_scanLocation;
    for (const auto& search : m_searches) {
        if (search.text == text && search.from <= start && start <= search.found)
            return search.found;
    }
    std::size_t found = endIndex();
    if (!text.empty()) {
        std::u32string pattern = folded(text);
        char32_t first = pattern.front();
        for (std::size_t index = start; index < endIndex(); index = nextCharacter(index)) {
            auto byte = static_cast<unsigned char>(m_string[index]);
            // Markup is nearly all ASCII: an ASCII byte that does not fold to the first pattern code point can be
            // passed without decoding (a non-ASCII byte might still fold to it, like the Kelvin sign to "k").
            if (byte < 0x80 && fold(byte) != first)
                continue;
            if (matchAt(index, pattern)) {
                found = index;
                break;
            }
        }
    }
    auto search = std::find_if(m_searches.begin(), m_searches.end(), [&](const Search& s) { return s.text == text; });
    if (search != m_searches.end())
        *search = {std::string(text), start, found};
    else if (m_searches.size() < kRememberedSearches)
        m_searches.push_back({std::string(text), start, found});
    return found;
}

std::optional<std::string> CoreKitScanner::scanUpToString(std::string_view text) {
    if (isAtEnd())
        return std::nullopt;
    std::size_t start = m_scanLocation;
    m_scanLocation = locationOf(text);
    return m_string.substr(start, m_scanLocation - start);
}

std::optional<std::string> CoreKitScanner::scanUpToCharacters(const CharacterSet& set) {
    if (isAtEnd())
        return std::nullopt;
    std::size_t start = m_scanLocation;
    std::size_t index = start;
    while (index < endIndex()) {
        std::size_t next = nextCharacter(index);
        auto byte = static_cast<unsigned char>(m_string[index]);
        bool member = next == index + 1 && byte < 0x80
                          ? set.contains(byte)
                          : containsOnlyCharacters(std::string_view(m_string).substr(index, next - index), set);
        if (member)
            break;
        index = next;
    }
    m_scanLocation = index;
    return m_string.substr(start, index - start);
}

} // namespace tarvel
