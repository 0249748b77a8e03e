/*
 * Builds sets of code points and applies them to UTF-8 text. Ranges enter a set through add, which
 * splits off the ASCII part and keeps the rest sorted and disjoint; inverted and contains depend
 * on that order. The text functions decode with decodeUTF8, and trimming also steps by whole
 * characters, so that a cut does not fall inside one.
 */
#include "platform/html/CharacterSet.h"

#include <algorithm>

#include <unicode/uset.h>

#include "platform/text/TextScanner.h"

namespace tarvel {

CharacterSet::CharacterSet(std::initializer_list<Range> ranges) {
    for (const auto& range : ranges)
        add(range);
}

CharacterSet CharacterSet::fromCharacters(std::string_view utf8) {
    CharacterSet set;
    for (std::size_t index = 0; index < utf8.size();) {
        char32_t c = platform::decodeUTF8(utf8, index);
        set.add({c, c});
    }
    return set;
}

CharacterSet CharacterSet::spaceSeparators() {
    CharacterSet set;
    UErrorCode status = U_ZERO_ERROR;
    USet* zs = uset_openEmpty();
    uset_applyIntPropertyValue(zs, UCHAR_GENERAL_CATEGORY_MASK, U_GC_ZS_MASK, &status);
    if (U_SUCCESS(status)) {
        for (int32_t item = 0, count = uset_getItemCount(zs); item < count; ++item) {
            UChar32 first = 0;
            UChar32 last = 0;
            // 0 means the item is a range; a string item answers its length and is passed over.
            if (uset_getItem(zs, item, &first, &last, nullptr, 0, &status) == 0)
                set.add({static_cast<char32_t>(first), static_cast<char32_t>(last)});
        }
    }
    uset_close(zs);
    return set;
}

CharacterSet CharacterSet::united(const CharacterSet& other) const {
    CharacterSet set = *this;
    set.m_ascii |= other.m_ascii;
    for (const auto& range : other.m_ranges)
        set.add(range);
    return set;
}

CharacterSet CharacterSet::inverted() const {
    CharacterSet set;
    set.m_ascii = ~m_ascii;
    // `next` is the first code point not yet decided. With ranges 85-85 and 2028-2029 (hex) the
    // gaps written are 80-84, 86-2027 and 202A-10FFFF.
    char32_t next = 0x80;
    for (const auto& range : m_ranges) {
        if (range.first > next)
            set.m_ranges.push_back({next, range.first - 1});
        next = range.last + 1;
    }
    // A last range that reaches 10FFFF leaves `next` at 110000, and then there is no tail to add.
    if (next <= 0x10FFFF)
        set.m_ranges.push_back({next, 0x10FFFF});
    return set;
}

bool CharacterSet::contains(char32_t codePoint) const {
    if (codePoint < 0x80)
        return m_ascii[codePoint];
    // Finds the first range that starts after the code point; since ranges do not overlap, the one
    // before it is the only one that can hold it.
    auto after = std::upper_bound(m_ranges.begin(), m_ranges.end(), codePoint,
                                  [](char32_t c, const Range& range) { return c < range.first; });
    return after != m_ranges.begin() && codePoint <= std::prev(after)->last;
}

std::vector<CharacterSet::Range> CharacterSet::ranges() const {
    std::vector<Range> all;
    for (char32_t c = 0; c < 0x80; ++c) {
        if (!m_ascii[c])
            continue;
        if (!all.empty() && all.back().last + 1 == c)
            all.back().last = c;
        else
            all.push_back({c, c});
    }
    all.insert(all.end(), m_ranges.begin(), m_ranges.end());
    return all;
}

void CharacterSet::add(Range range) {
    if (range.first > range.last)
        return;
    // Moves the ASCII part into the bitmap: 70-90 (hex) sets bits 70 to 7F and goes on as 80-90. A
    // range wholly in ASCII ends with `first` past `last`.
    for (; range.first < 0x80 && range.first <= range.last; ++range.first)
        m_ascii.set(range.first);
    if (range.first > range.last)
        return;
    m_ranges.push_back(range);
    std::sort(m_ranges.begin(), m_ranges.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
    std::vector<Range> merged;
    for (const auto& next : m_ranges) {
        // The + 1 joins ranges that merely touch: 80-84 and 85-85 become 80-85. The max keeps the
        // longer end when one range lies inside another.
        if (!merged.empty() && next.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, next.last);
        else
            merged.push_back(next);
    }
    m_ranges = std::move(merged);
}

bool containsOnlyCharacters(std::string_view text, const CharacterSet& set) {
    for (std::size_t index = 0; index < text.size();) {
        if (!set.contains(platform::decodeUTF8(text, index)))
            return false;
    }
    return true;
}

std::string_view trimmingCharacters(std::string_view text, const CharacterSet& set) {
    platform::TextScanner boundaries(text);
    auto member = [&](std::size_t index, std::size_t next) {
        return containsOnlyCharacters(text.substr(index, next - index), set);
    };
    std::size_t first = 0;
    while (first < text.size() && member(first, boundaries.characterEnd(first)))
        first = boundaries.characterEnd(first);
    if (first == text.size())
        return {};
    // From the back by bytes while they are ASCII, where no character spans two bytes but CR LF.
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    // A "\r" stops this loop, because it may belong to a CR LF whose "\n" was just dropped. The
    // pass below then decides: "a\r\n" with a set of only "\n" keeps all three bytes, as CR LF is
    // one character and its CR is no member.
    std::size_t last = text.size();
    while (last > first && byte(last - 1) < 0x80 && byte(last - 1) != '\r' && set.contains(byte(last - 1)))
        --last;
    if (last > first && byte(last - 1) < 0x80 && byte(last - 1) != '\r')
        return text.substr(first, last - first);
    // Starts over from the front; `last` ends up after the last character that is not a member.
    last = first;
    for (std::size_t index = first; index < text.size();) {
        std::size_t next = boundaries.characterEnd(index);
        if (!member(index, next))
            last = next;
        index = next;
    }
    return text.substr(first, last - first);
}

namespace platform {

// `index` must be below the text's size, as the lead byte is read unchecked.
char32_t decodeUTF8(std::string_view text, std::size_t& index) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(index);
    if (lead < 0x80) {
        ++index;
        return lead;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // The smallest value that needs this many bytes; a smaller one is an overlong form, so C0 80
    // is refused rather than read as zero.
    char32_t minimum = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
    if (length == 0 || lead > 0xF4 || index + length > text.size()) {
        ++index;
        return 0xFFFD;
    }
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char next = byte(index + k);
        // Passing just the lead byte lets the next one be read afresh: C3 41 gives U+FFFD, then
        // "A".
        if ((next & 0xC0) != 0x80) {
            ++index;
            return 0xFFFD;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++index;
        return 0xFFFD;
    }
    index += length;
    return c;
}

} // namespace platform
} // namespace tarvel
