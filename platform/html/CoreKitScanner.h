#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/html/CharacterSet.h"
#include "platform/text/TextScanner.h"

namespace tarvel {

// A forward scanner over one string that answers the text it passes over. Positions are byte offsets into
// `string()` that always fall between user-perceived characters. Every match ignores letter case (simple Unicode case
// folding, no locale), whatever `caseSensitive` says: callers carry that flag and `charactersToBeSkipped` along, but
// the scans skip nothing. Each scan answers none at the end and then changes nothing.
// Thread: the caller's; the scanner is not copied or moved, because its character iterator points into its string.
class CoreKitScanner final {
public:
    explicit CoreKitScanner(std::string string);
    CoreKitScanner(const CoreKitScanner&) = delete;
    CoreKitScanner& operator=(const CoreKitScanner&) = delete;

    const std::string& string() const { return m_string; }
    std::size_t scanLocation() const { return m_scanLocation; }
    void setScanLocation(std::size_t location); // a position this scanner answered before
    std::size_t endIndex() const { return m_string.size(); }
    bool isAtEnd() const { return m_scanLocation >= endIndex(); }

    bool caseSensitive() const { return m_caseSensitive; }
    void setCaseSensitive(bool caseSensitive) { m_caseSensitive = caseSensitive; }
    const std::optional<CharacterSet>& charactersToBeSkipped() const { return m_charactersToBeSkipped; }
    void setCharactersToBeSkipped(std::optional<CharacterSet> set) { m_charactersToBeSkipped = std::move(set); }

    // The next characters when they equal `text` (as many characters as it has), in the scanned string's own case.
    std::optional<std::string> scanString(std::string_view text);
    // The text up to the first occurrence of `text`, or up to the end; "" when it occurs right here. An empty
    // `text` is never found.
    std::optional<std::string> scanUpToString(std::string_view text);
    // The text up to the first character whose code points all belong to the set, or up to the end.
    std::optional<std::string> scanUpToCharacters(const CharacterSet& set);

    // Where scanUpToString(text) would stop, without moving or copying: the end when `text` does not occur.
    std::size_t locationOf(std::string_view text) const;

    // The end of the character that starts at `index`.
    std::size_t nextCharacter(std::size_t index) const { return m_boundaries.characterEnd(index); }

private:
    // Where a case-insensitive match of `folded` starting at `from` ends, if it matches whole characters there.
    std::optional<std::size_t> matchAt(std::size_t from, std::u32string_view folded) const;

    // The last answer of each text searched for: a search from anywhere between `from` and `found` ends at `found`
    // too, so an "&" with no ";" after it, repeated over a page, costs one scan of the page rather than one each.
    struct Search {
        std::string text;
        std::size_t from;
        std::size_t found;
    };
    mutable std::vector<Search> m_searches;

    std::string m_string;
    platform::TextScanner m_boundaries{m_string}; // only for its character boundaries
    std::size_t m_scanLocation = 0;
    bool m_caseSensitive = false;
    std::optional<CharacterSet> m_charactersToBeSkipped;
};

} // namespace tarvel
