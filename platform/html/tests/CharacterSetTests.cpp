/*
 * Exercises CharacterSet through membership queries at and just beyond the edges of what each set
 * was built from, and containsOnlyCharacters, which checks whole strings against such a set.
 */
#include <gtest/gtest.h>

#include "platform/html/CharacterSet.h"

namespace tarvel {
namespace {

TEST(CharacterSet, MembershipAcrossASCIIAndRanges) {
    CharacterSet set = CharacterSet::fromCharacters("<&\xE2\x80\xA8").united(CharacterSet{{0x2000, 0x200A}});
    for (char32_t member : {U'<', U'&', U'\u2028', U'\u2000', U'\u2005', U'\u200A'})
        EXPECT_TRUE(set.contains(member)) << static_cast<unsigned>(member);
    // U+1FFF and U+200B sit one step outside the range 0x2000 to 0x200A, whose two ends are both
    // members, and U+2029 directly follows the single member U+2028.
    for (char32_t outsider : {U'a', U'>', U'\u1FFF', U'\u200B', U'\u2029', U'\U0001F600'})
        EXPECT_FALSE(set.contains(outsider)) << static_cast<unsigned>(outsider);
}

TEST(CharacterSet, SpaceSeparatorsAreCategoryZs) {
    CharacterSet zs = CharacterSet::spaceSeparators();
    for (char32_t member : {U' ', U'\u00A0', U'\u1680', U'\u2009', U'\u202F', U'\u3000'})
        EXPECT_TRUE(zs.contains(member)) << static_cast<unsigned>(member);
    // Tab and line feed are white space but control characters, so they are not in Zs.
    for (char32_t outsider : {U'\t', U'\n', U'\u200B', U'x'})
        EXPECT_FALSE(zs.contains(outsider)) << static_cast<unsigned>(outsider);
}

TEST(CharacterSet, ContainsOnlyCharactersTestsEveryCodePoint) {
    CharacterSet white = CharacterSet::fromCharacters(" \t");
    EXPECT_TRUE(containsOnlyCharacters("", white));
    EXPECT_TRUE(containsOnlyCharacters(" \t ", white));
    EXPECT_FALSE(containsOnlyCharacters(" \xCC\x81", white)); // space + combining acute
    EXPECT_FALSE(containsOnlyCharacters("\xFF", white));      // malformed bytes are U+FFFD, not members
}

} // namespace
} // namespace tarvel
