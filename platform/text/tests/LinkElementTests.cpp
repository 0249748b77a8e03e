/*
 * Checks how link and meta tags are read from a page and how its icons are chosen and ordered. The
 * tests follow the path of the data: first the attributes of a single tag, then the search for
 * tags in a whole page, then the filtered and sorted icon list. Addresses are resolved against one
 * base, and the page tests compare only the resulting hrefs, in order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/LinkElement.h"

namespace tarvel {
namespace {

// No slash at the end, so the relative "img/i.png" shows that one is put in when the two are
// joined.
constexpr std::string_view kBase = "https://example.org";

using Size = LinkElement::Size;

// A tag needs both a rel and an href to give an element; a tile image meta tag supplies them as
// "icon" and its content. Of two hrefs the later wins. References in an address stay undecoded, as
// "/a&amp;b.ico" shows. Sizes with a zero or negative side are dropped, and a list that begins
// with "any" gives none.
TEST(LinkElement, ReadsTheAttributesOfOneTag) {
    const struct {
        std::string_view tag;
        std::optional<LinkElement> element;
    } cases[] = {
        {"rel='icon' href='/favicon.ico'", LinkElement{"icon", {}, "https://example.org/favicon.ico"}},
        {"href='//cdn.example.net/i.png' rel='icon'", LinkElement{"icon", {}, "https://cdn.example.net/i.png"}},
        {"rel='icon' href='img/i.png'", LinkElement{"icon", {}, "https://example.org/img/i.png"}},
        {"rel='icon' href='https://other.example/i.png'", LinkElement{"icon", {}, "https://other.example/i.png"}},
        {"rel=icon href=/f.ico", LinkElement{"icon", {}, "https://example.org/f.ico"}},
        {"REL='icon' HREF='/f.ico'", LinkElement{"icon", {}, "https://example.org/f.ico"}},
        {"rel=\"Shortcut Icon\" href=\"/a&amp;b.ico\"",
         LinkElement{"Shortcut Icon", {}, "https://example.org/a&amp;b.ico"}},
        {"rel ='icon' href='/f.ico'", std::nullopt}, // the name is "rel "
        {"rel='icon' href='/a.ico' href='/b.ico'", LinkElement{"icon", {}, "https://example.org/b.ico"}},
        {"rel='icon' href=''", LinkElement{"icon", {}, "https://example.org/"}}, // an empty value is a value
        {"rel='icon' href=", std::nullopt},
        {"rel='icon' href='", std::nullopt},
        {"rel='icon' href='/open", LinkElement{"icon", {}, "https://example.org/open"}},
        {"rel='icon'", std::nullopt},
        {"href='/f.ico'", std::nullopt},
        {"name='MSApplication-TileImage' content='/tile.png'", LinkElement{"icon", {}, "https://example.org/tile.png"}},
        {"name='msapplication-TileImage' content='  '", std::nullopt},
        {"property='og:image' content='/x.png'", std::nullopt},
        {"rel='icon' sizes='16x16 32X32' href='/i.png'",
         LinkElement{"icon", {Size{16, 16}, Size{32, 32}}, "https://example.org/i.png"}},
        {"rel='icon' sizes='any' href='/i.png'", LinkElement{"icon", {}, "https://example.org/i.png"}},
        {"rel='icon' sizes='0x16' href='/i.png'", LinkElement{"icon", {}, "https://example.org/i.png"}},
        {"rel='icon' sizes='16x16 48' href='/i.png'", LinkElement{"icon", {Size{16, 16}}, "https://example.org/i.png"}},
        {"rel='icon' sizes='any 16x16' href='/i.png'", LinkElement{"icon", {}, "https://example.org/i.png"}},
        {"rel='icon' sizes='-1x5 +24x24' href='/i.png'",
         LinkElement{"icon", {Size{24, 24}}, "https://example.org/i.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // Compares the optionals themselves, so a row without an element fails if the tag yields
        // one.
        EXPECT_EQ(LinkElement::fromTag(c.tag, kBase), c.element);
    }
}

// Keeps the order of the elements, which the tests below rely on to check sorting.
std::vector<std::string> hrefs(const std::vector<LinkElement>& elements) {
    std::vector<std::string> result;
    for (const auto& element : elements)
        result.push_back(element.href);
    return result;
}

// Tags are found by simple text rules. Letter case is ignored, "<metadata" counts because it
// begins with "<meta", and the first ">" ends a tag even inside quotes, which cuts "/a>b.ico" to
// "/a". An unclosed comment hides nothing after it, and the end of the page closes the last tag.
TEST(LinkElement, FindsTheTagsOutsideComments) {
    const std::string page = "<html><head>\n"
                             "<!-- <link rel='icon' href='/commented.ico'> -->\n"
                             "<LINK rel='icon' href='/upper.ico'>\n"
                             "<Meta name='msapplication-TileImage' content='/tile.png'>\n"
                             "<link\n  rel='icon'\n  href='/multiline.ico'\n>\n"
                             "<metadata x=1 rel='icon' href='/prefix.ico'>\n"
                             "<link rel='icon' href='/a>b.ico'>\n"
                             "<!-- open\n<link rel='icon' href='/after-open.ico'>\n"
                             "<link rel='icon' href='/unclosed.ico'";
    EXPECT_EQ(hrefs(linkElements(page, kBase)),
              (std::vector<std::string>{"https://example.org/upper.ico", "https://example.org/tile.png",
                                        "https://example.org/multiline.ico", "https://example.org/prefix.ico",
                                        "https://example.org/a", "https://example.org/after-open.ico",
                                        "https://example.org/unclosed.ico"}));
    EXPECT_TRUE(linkElements("", kBase).empty());
    // A "<link" with nothing after it has no attributes, so it gives no element.
    EXPECT_TRUE(linkElements("<p>no tags</p><link", kBase).empty());
}

// Stylesheets, og:image and the capitalised "Shortcut Icon" are left out, so rel is matched with
// its letter case. "shortcut icon" comes first although it stands later in the page, then the
// other icons without a size, then rising widths. "/b.png" counts as 32, its first size: taken as
// 16 it would tie with "/m.svg" and, standing earlier in the page, come before it.
TEST(LinkElement, OrdersIconsByTheirFirstWidth) {
    const std::string page = "<link rel='icon' href='/a.ico'>"
                             "<link rel='stylesheet' href='/style.css'>"
                             "<link rel='apple-touch-icon' sizes='180x180' href='/t.png'>"
                             "<meta property='og:image' content='/og.png'>"
                             "<link rel='icon' sizes='32x32 16x16' href='/b.png'>"
                             "<link rel='Shortcut Icon' href='/upper.ico'>"
                             "<link rel='shortcut icon' href='/s.ico'>"
                             "<link rel='apple-touch-icon-precomposed' href='/p.png'>"
                             "<link rel='mask-icon' sizes='16x16' href='/m.svg'>";
    EXPECT_EQ(hrefs(iconLinks(page, kBase)),
              (std::vector<std::string>{"https://example.org/s.ico", "https://example.org/a.ico",
                                        "https://example.org/p.png", "https://example.org/m.svg",
                                        "https://example.org/b.png", "https://example.org/t.png"}));
}

// The widths are all 32 and only the heights differ, so sorting by height would put "/3.png"
// first. Equal widths must keep page order, which calls for a stable sort.
TEST(LinkElement, KeepsDocumentOrderBetweenEqualIcons) {
    const std::string page = "<link rel='icon' sizes='32x32' href='/1.png'>"
                             "<link rel='icon' sizes='32x64' href='/2.png'>"
                             "<link rel='icon' sizes='32x16' href='/3.png'>";
    EXPECT_EQ(hrefs(iconLinks(page, kBase)),
              (std::vector<std::string>{"https://example.org/1.png", "https://example.org/2.png",
                                        "https://example.org/3.png"}));
}

} // namespace
} // namespace tarvel
