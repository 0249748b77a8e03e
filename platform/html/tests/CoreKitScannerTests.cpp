#include <gtest/gtest.h>

#include "platform/html/CoreKitScanner.h"

namespace tarvel {
namespace {

const CharacterSet kWhite = CharacterSet::fromCharacters(" \t\n");

TEST(CoreKitScanner, ScanStringIgnoresCaseAndAnswersTheScannedText) {
    CoreKitScanner scanner("<P>text");
    EXPECT_EQ(scanner.scanString("<p>"), "<P>");
    EXPECT_EQ(scanner.scanLocation(), 3u);
    EXPECT_EQ(scanner.scanString("TEXT and more"), std::nullopt); // longer than the rest
    EXPECT_EQ(scanner.scanLocation(), 3u);
    EXPECT_EQ(scanner.scanString("x"), std::nullopt);
    EXPECT_EQ(scanner.scanString("TEXT"), "text");
    EXPECT_TRUE(scanner.isAtEnd());
    EXPECT_EQ(scanner.scanString("t"), std::nullopt);
}

TEST(CoreKitScanner, ScanUpToStringStopsBeforeTheMatchOrRunsToTheEnd) {
    CoreKitScanner scanner("abc</A>def");
    EXPECT_EQ(scanner.scanUpToString("</a>"), "abc");
    EXPECT_EQ(scanner.scanUpToString("</a>"), ""); // the match starts right here
    EXPECT_EQ(scanner.scanString("</a>"), "</A>");
    EXPECT_EQ(scanner.scanUpToString("</b>"), "def");
    EXPECT_TRUE(scanner.isAtEnd());
    EXPECT_EQ(scanner.scanUpToString("</b>"), std::nullopt);

    CoreKitScanner empty("rest");
    EXPECT_EQ(empty.scanUpToString(""), "rest"); // an empty argument is never found
}

TEST(CoreKitScanner, ScanUpToCharactersStopsAtTheFirstMember) {
    CoreKitScanner scanner("  x");
    EXPECT_EQ(scanner.scanUpToCharacters(kWhite), "");
    EXPECT_EQ(scanner.scanLocation(), 0u);

    CoreKitScanner words("ab cd");
    EXPECT_EQ(words.scanUpToCharacters(kWhite), "ab");
    EXPECT_EQ(words.scanString(" "), " ");
    EXPECT_EQ(words.scanUpToCharacters(kWhite), "cd");
    EXPECT_EQ(words.scanUpToCharacters(kWhite), std::nullopt);
}

TEST(CoreKitScanner, WorksOnWholeCharacters) {
    // " " + U+0301 is one character whose second code point is no white space, so the scan passes it.
    CoreKitScanner marks("a \xCC\x81"
                         "b c");
    EXPECT_EQ(marks.scanUpToCharacters(kWhite), "a \xCC\x81"
                                                "b");

    // "<" followed by a combining mark is not the character "<".
    CoreKitScanner tag("x<\xCC\x81y<z");
    EXPECT_EQ(tag.scanUpToString("<"), "x<\xCC\x81y");
    EXPECT_EQ(tag.scanString("<z"), "<z");

    // Case folding reaches beyond ASCII, and positions stay on character boundaries.
    CoreKitScanner umlaut("\xC3\x84pfel \xC3\x96L");
    EXPECT_EQ(umlaut.scanString("\xC3\xA4PFEL"), "\xC3\x84pfel");
    EXPECT_EQ(umlaut.scanUpToString("\xC3\xB6l"), " ");
    EXPECT_EQ(umlaut.scanLocation(), 7u);

    // CR LF is one character: scanning for "\n" does not stop inside it.
    CoreKitScanner lines("a\r\nb\n");
    EXPECT_EQ(lines.scanUpToString("\n"), "a\r\nb");
}

TEST(CoreKitScanner, EveryScanOfTheEmptyStringAnswersNone) {
    CoreKitScanner scanner("");
    EXPECT_EQ(scanner.scanString("a"), std::nullopt);
    EXPECT_EQ(scanner.scanString(""), std::nullopt);
    EXPECT_EQ(scanner.scanUpToString("a"), std::nullopt);
    EXPECT_EQ(scanner.scanUpToCharacters(kWhite), std::nullopt);
}

TEST(CoreKitScanner, MalformedUTF8NeitherStallsNorCrashes) {
    CoreKitScanner scanner(std::string("a\xFF\xC3<b>\xE2\x82", 8));
    EXPECT_EQ(scanner.scanUpToString("<B>"), std::string("a\xFF\xC3", 3));
    EXPECT_EQ(scanner.scanString("<b>"), "<b>");
    EXPECT_EQ(scanner.scanUpToString("z"), std::string("\xE2\x82", 2));
    EXPECT_TRUE(scanner.isAtEnd());
}

} // namespace
} // namespace tarvel
