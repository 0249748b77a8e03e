#include <gtest/gtest.h>

#include "web/PageText.h"

namespace tarvel {
namespace {

TEST(PageText, DropsControlCharactersAndCutsLongText) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"line\nbreak\ttab\x1b[31mred", "linebreaktab[31mred"},
        {"del\x7f and C1 \xc2\x85 gone", "del and C1  gone"},
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageText(c.in), c.out) << c.in;

    EXPECT_EQ(pageText("ééééé", 3), "ééé…") << "cut by code points, never inside one";
    EXPECT_EQ(pageText(std::string(10'000, 'a')).size(), 2000 + std::string("…").size());
}

TEST(PageText, RemovingPercentEncodingFailsOnBrokenEscapesAndNonUtf8) {
    EXPECT_EQ(removingPercentEncoding("https://a.example/caf%C3%A9%20b"), "https://a.example/café b");
    EXPECT_EQ(removingPercentEncoding("https://a.example/plain"), "https://a.example/plain");
    for (const char* broken : {"https://a.example/%E9", "https://a.example/%zz", "https://a.example/%4", "%00"})
        EXPECT_EQ(removingPercentEncoding(broken), std::nullopt) << broken;
}

} // namespace
} // namespace tarvel
