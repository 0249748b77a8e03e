/*
 * Checks the string helpers against inputs with known results: cuts at character boundaries,
 * digests, decimal and hexadecimal forms, and HTML escaping.
 */
#include <string>

#include <gtest/gtest.h>

#include "feeds/StringHelpers.h"

namespace tarvel {
namespace {

TEST(StringHelpers, CutsByUserPerceivedCharacters) {
    const std::string flag = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa"; // one flag, two scalars
    const std::string accented = "e\xcc\x81";                    // e and a combining acute accent
    struct Case {
        std::string text;
        std::size_t count;
        std::string truncated;
        std::string rest;
    };
    // The two results joined must give the text back. The flag is eight bytes yet counts as one
    // character: a count of 1 leaves the accented e, three bytes, and the x as the rest.
    const Case cases[] = {
        {"hello", 10, "hello", ""},
        {"hello", 5, "hello", ""},
        {"hello", 2, "he", "llo"},
        {"shortcut.next", 9, "shortcut.", "next"},
        {"abc", 3, "abc", ""},
        {flag + accented + "x", 1, flag, accented + "x"},
        {flag + accented + "x", 2, flag + accented, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.count));
        EXPECT_EQ(truncated(c.text, c.count), c.truncated);
        EXPECT_EQ(substring(c.text, c.count), c.rest);
    }
}

TEST(StringHelpers, DigestsAndHexadecimalForms) {
    EXPECT_EQ(md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5("example.com/feed"), "6bbded607c4acdd28fde8dbdbcd1b370") << "digest of the UTF-8 bytes";
    struct Case {
        const char* text;
        std::string hex16;
        std::int64_t value;
    };
    // Each text goes through both readings: "123" as decimal is 0x7b, and as hexadecimal is 291.
    // Text that is no decimal number in the signed 64-bit range comes back from hex16FromDecimal
    // unchanged, while hexIntegerValue gives 0 for what it can't read or hold, such as
    // 8000000000000000, one above the largest.
    const Case cases[] = {
        {"123", "000000000000007b", 291},
        {"-1", "ffffffffffffffff", -1},
        {"+7", "0000000000000007", 7},
        {"", "", 0},
        {"12a", "12a", 0x12a},
        {"9223372036854775808", "9223372036854775808", 0},
        {"7b", "7b", 123},
        {"7B", "7B", 123},
        {"0x7b", "0x7b", 0},
        {"8000000000000000", "001c6bf526340000", 0},
        {"--1", "--1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hex16FromDecimal(c.text), c.hex16);
        EXPECT_EQ(hexIntegerValue(c.text), c.value);
    }
}

TEST(StringHelpers, EscapesMarkupCharacters) {
    // The ampersands that the other replacements bring in must not be escaped again.
    EXPECT_EQ(escapingHTML(R"(<a href="x" title='y'>&</a>)"),
              "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
    EXPECT_EQ(escapingHTML("plain"), "plain");
}

} // namespace
} // namespace tarvel
