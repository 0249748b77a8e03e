/*
 * Pins down placeholder filling, decimal grouping and the fallback to the key by comparing results
 * with literal strings.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Localization.h"

namespace tarvel::platform {
namespace {

TEST(Localization, FillsThePlaceholderLiterallyOnce) {
    struct Case {
        std::string_view format;
        std::string_view text;
        std::string_view filled;
    };
    const Case cases[] = {
        {"%@ unread items", "1,234", "1,234 unread items"},
        {"%@ in %@", "News", "News in %@"},                   // only the first
        {"%@ in Tech", "100%@ %s %n", "100%@ %s %n in Tech"}, // stored text is never a format
        {"All Items", "x", "All Items"},
    };
    for (const auto& c : cases) {
        // Names the format in a failure message, which would otherwise not tell which row of the
        // table failed.
        SCOPED_TRACE(c.format);
        EXPECT_EQ(fillingPlaceholder(c.format, c.text), c.filled);
    }
}

TEST(Localization, FillsTwoPlaceholdersInTurnLiterally) {
    EXPECT_EQ(fillingPlaceholders("Open \"%@\" in %@", "https://a.example/?q=%@", "Browser"),
              "Open \"https://a.example/?q=%@\" in Browser"); // the first text's "%@" is not the second's place
    // With one placeholder the second text is dropped; with none, both are.
    EXPECT_EQ(fillingPlaceholders("Open %@", "x", "y"), "Open x");
    EXPECT_EQ(fillingPlaceholders("Open", "x", "y"), "Open");
}

TEST(Localization, FormatsDecimalsInTheLocalesStyle) {
    setFormattingLocale("en_US");
    EXPECT_EQ(localizedDecimal(1234), "1,234");
    EXPECT_EQ(localizedDecimal(-1234567), "-1,234,567");
    setFormattingLocale("de_DE");
    EXPECT_EQ(localizedDecimal(1234), "1.234");
    // localizedDecimal() takes no locale, so the choice is state that outlives the call; left at
    // de_DE, it could change the separators that later tests in this process see.
    setFormattingLocale("en_US");
}

TEST(Localization, AnUntranslatedTextIsItsOwnKey) {
    EXPECT_EQ(localizedString("No unread items"), "No unread items");
}

} // namespace
} // namespace tarvel::platform
