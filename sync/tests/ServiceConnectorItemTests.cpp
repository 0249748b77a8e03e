#include <string>

#include <gtest/gtest.h>

#include "platform/html/HTMLContent.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/testsupport/SyncTestItems.h"

namespace tarvel {
namespace {

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int index = 0; index < times; ++index)
        text += piece;
    return text;
}

TEST(ServiceConnectorItem, SummaryKeeps280CharactersAndCutsLongerTexts) {
    const std::string ellipsis = "\u2026";
    const std::string emoji = "\U0001F469\u200D\U0001F4BB"; // one character of three scalars
    const std::string combined = "e\u0301";                 // one character of two scalars
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> feedUrl;
        std::string summary;
    };
    const Case cases[] = {
        {"280 plain", repeated("a", 280), std::nullopt, repeated("a", 280)},
        {"281 plain", repeated("a", 281), std::nullopt, repeated("a", 280) + ellipsis},
        {"280 emoji", repeated(emoji, 280), std::nullopt, repeated(emoji, 280)},
        {"281 emoji", repeated(emoji, 281), std::nullopt, repeated(emoji, 280) + ellipsis},
        {"281 combined", repeated(combined, 281), std::nullopt, repeated(combined, 280) + ellipsis},
        {"blanks at the cut and the start", "  " + repeated("b", 270) + repeated(" \n", 20), std::nullopt,
         repeated("b", 270) + ellipsis},
        {"twitter", repeated("a", 400), "https://twitter.com/someone", repeated("a", 400)},
        {"twitter with www", repeated("a", 400), "http://www.twitter.com/x", repeated("a", 400)},
        {"mobile twitter", repeated("a", 281), "https://mobile.twitter.com/x", repeated("a", 280) + ellipsis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(itemSummary(c.text, c.feedUrl), c.summary);
    }
}

TEST(ServiceConnectorItem, PreparationGivesEveryRecordContentInOrder) {
    auto markup = std::make_shared<test::ItemRecord>("1");
    markup->html = "<p>Hello <b>world</b></p>";
    auto plain = std::make_shared<test::ItemRecord>("2");
    plain->text = "Line one";
    auto bare = std::make_shared<test::ItemRecord>("3");
    ServiceConnectorItems prepared;
    prepareItemsHTML({markup, plain, bare}, prepared);
    ASSERT_EQ(prepared.size(), 3u);
    EXPECT_EQ(prepared[0]->itemExtId(), "1");
    EXPECT_EQ(prepared[2]->itemExtId(), "3");
    for (const auto& record : prepared)
        ASSERT_NE(record->html_content, nullptr);
    EXPECT_EQ(prepared[0]->html_content->text(), "Hello world");
    EXPECT_EQ(prepared[1]->html_content->text(), "Line one");
    EXPECT_EQ(prepared[2]->html_content->text(), "");
    EXPECT_EQ(prepared[0]->html_title, nullptr);
}

} // namespace
} // namespace tarvel
