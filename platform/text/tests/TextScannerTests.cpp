#include <gtest/gtest.h>

#include "platform/text/TextScanner.h"

namespace tarvel::platform {
namespace {

TEST(TextScanner, StepsByUserPerceivedCharacters) {
    // "e" with a combining acute, a flag of two regional indicators, CR LF, and an emoji with a skin tone.
    const std::string_view text = "e\u0301\U0001F1E9\U0001F1EA\r\n\U0001F44D\U0001F3FD.";
    TextScanner scanner(text);
    std::vector<std::string_view> characters;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = scanner.characterEnd(at);
        characters.push_back(text.substr(at, end - at));
        at = end;
    }
    EXPECT_EQ(characters,
              (std::vector<std::string_view>{"e\u0301", "\U0001F1E9\U0001F1EA", "\r\n", "\U0001F44D\U0001F3FD", "."}));
}

TEST(TextScanner, CountsACharacterAsWhitespaceOnlyWhenAllOfItIs) {
    EXPECT_EQ(TextScanner::trimmingWhitespace(" \t\u00A0\u2028x y\u3000\r\n"), "x y");
    EXPECT_EQ(TextScanner::trimmingWhitespace("x \u0301"), "x \u0301");
    EXPECT_EQ(TextScanner::trimmingWhitespace(" \n "), "");
    EXPECT_EQ(TextScanner::trimmingWhitespace("\u00A0\u0600a"), "\u0600a"); // a prepended sign joins the last letter
    EXPECT_EQ(TextScanner::trimmingWhitespace("a b\u00A0"), "a b");
    TextScanner scanner("  \u0301word rest");
    EXPECT_EQ(scanner.scanWhitespace(), " "); // the second space carries the mark
    EXPECT_EQ(scanner.scanNonWhitespace(), " \u0301word");
    EXPECT_EQ(scanner.scanWhitespace(), " ");
    EXPECT_EQ(scanner.scanNonWhitespace(), "rest");
    EXPECT_TRUE(scanner.isAtEnd());
}

TEST(TextScanner, MatchesLiteralsWithoutRegardToCase) {
    TextScanner scanner("HTTP://a");
    EXPECT_FALSE(scanner.scanString("https://"));
    EXPECT_EQ(scanner.scanString("http://"), "HTTP://");
    EXPECT_EQ(scanner.location(), 7u);
    TextScanner marked("http:/\u0301/");
    EXPECT_FALSE(marked.scanString("http:/")); // its "/" is a different character
    EXPECT_EQ(findIgnoringCase("a <LiNk", 0, "<link"), 2u);
    EXPECT_EQ(findIgnoringCase("a <lin", 0, "<link"), std::nullopt);
}

TEST(TextScanner, PassesOverInvalidUTF8) {
    const std::string_view text = "a\xff\xfe b\xc3";
    TextScanner scanner(text);
    EXPECT_EQ(scanner.scanNonWhitespace(), "a\xff\xfe");
    EXPECT_EQ(scanner.scanWhitespace(), " ");
    EXPECT_EQ(scanner.scanNonWhitespace(), "b\xc3");
    EXPECT_TRUE(scanner.isAtEnd());
}

} // namespace
} // namespace tarvel::platform
