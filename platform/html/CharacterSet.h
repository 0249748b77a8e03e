#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tarvel {

// An immutable set of Unicode code points: a bitmap for ASCII, sorted disjoint ranges for the rest, so a
// membership test in markup (nearly all ASCII) is one bit. Thread: any (immutable once built).
class CharacterSet final {
public:
    struct Range {
        char32_t first;
        char32_t last; // inclusive
        bool operator==(const Range&) const = default;
    };

    CharacterSet() = default;
    explicit CharacterSet(std::initializer_list<Range> ranges);
    static CharacterSet fromCharacters(std::string_view utf8); // every code point of the text
    static CharacterSet spaceSeparators();                     // Unicode category Zs

    CharacterSet united(const CharacterSet& other) const;
    CharacterSet inverted() const; // every other code point up to U+10FFFF
    bool contains(char32_t codePoint) const;
    std::vector<Range> ranges() const; // all members, ASCII included, merged and sorted

    bool operator==(const CharacterSet&) const = default;

private:
    void add(Range range);

    std::bitset<128> m_ascii;
    std::vector<Range> m_ranges; // above U+007F only
};

// True when every code point of the text is in the set (and for the empty text); stops at the first that is not.
bool containsOnlyCharacters(std::string_view text, const CharacterSet& set);

// The text without the characters at either end whose code points all belong to the set.
std::string_view trimmingCharacters(std::string_view text, const CharacterSet& set);

namespace platform {

// The code point that starts at `index`, which moves past it; a malformed sequence gives U+FFFD for one byte, so
// text from the network never stalls a scan.
char32_t decodeUTF8(std::string_view text, std::size_t& index);

} // namespace platform
} // namespace tarvel
