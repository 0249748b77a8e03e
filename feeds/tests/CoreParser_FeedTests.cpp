/*
 * Checks the feed value from a document's text to the finished entries. decode() reads the JSON,
 * drops what it cannot read and counts the losses in a DecodeReport, while Newest decides which
 * entries stay once the cap is reached. complete() then fills in titles, addresses, images and
 * authors from what the document gave, and removes links with a script scheme. Most tests run a
 * table of cases and copy the feed or entry first, because complete() changes it in place.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feeds/CoreParser_Feed.h"

namespace tarvel {
namespace {

using ParsedFeed = CoreParser::Feed;
using Link = ParsedFeed::Link;

TEST(CoreParserFeed, AddKeepsOnlyEntriesWithAnIdAddressOrDate) {
    struct Case {
        const char* name;
        ParsedFeed::Entry entry;
        bool kept;
    };
    // Being present is enough for a date: "yesterday" keeps its entry although it names no day. An
    // id of nothing but white space counts as missing.
    const Case cases[] = {
        {"title only", {.title = "T"}, false},
        {"blank id", {.id = " \n\t"}, false},
        {"id", {.id = "1"}, true},
        {"address", {.url = "https://a.example/1"}, true},
        {"date", {.date_published = "yesterday"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedFeed feed("https://a.example/feed");
        auto entry = c.entry;
        // A foreign value, to show that add() overwrites it with the address of the feed the entry
        // joins.
        entry.tarvel_feed_url = "https://elsewhere.example/";
        feed.add(entry);
        ASSERT_TRUE(feed.items) << "items exists even when the entry is dropped";
        ASSERT_EQ(feed.items->size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(feed.items->front().tarvel_feed_url, "https://a.example/feed");
        }
    }

    ParsedFeed feed("https://a.example/feed");
    for (const char* id : {"1", "2", "3"})
        feed.add({.id = id});
    // Set after the entries were added, so the flag has to reach those already in the list.
    feed.setHashesExtId(true);
    for (const auto& entry : *feed.items)
        EXPECT_TRUE(entry.hashesExtId);
}

TEST(CoreParserFeed, DecodingKeepsWhatCanBeReadAndFailsOnlyWhatIsNoFeed) {
    struct Case {
        const char* json;
        bool decodes;
    };
    // null counts as absent, and a flag of the wrong type or a link without an address does not
    // fail the document. It fails when the top level is no object, when items is no list, or when
    // the text is cut short or empty.
    const Case cases[] = {
        {R"({"title": "T", "version": "1", "authors": [{"name": "A"}], "items": [{"id": "1", "tags": ["x"]}]})", true},
        {R"({"title": null, "items": null, "author": null})", true},
        {R"({"items": {"id": "1"}})", false},
        {R"({"links": [{"rel": "alternate"}]})", true},
        {R"({"hashesExtId": "yes"})", true},
        {R"([{"title": "T"}])", false},
        {R"({"title": "T")", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto feed = ParsedFeed::decode(std::string_view(c.json));
        EXPECT_EQ(feed.has_value(), c.decodes) << (feed ? "" : feed.error().message);
    }

    // Every item but the unreadable ones, each value as JSON Feed readers take it.
    ParsedFeed::DecodeReport report;
    // Six items, three of them kept. Numeric ids become text, 1 as "1" and 3.5 as "3.5", and an
    // author given as plain text becomes its name. The item with a timestamp in quotes, the bare
    // string and the item whose link has no address are skipped whole. 1e400 is too large for a
    // double, so only that timestamp is lost.
    auto feed = ParsedFeed::decode(std::string_view(R"({"title": 5, "author": "Jane", "items": [
        {"id": 1, "title": "numeric id"},
        {"id": "2", "timestamp": "1"},
        "not an item",
        {"id": 3.5, "author": "Jo", "timestamp": 1e400, "url": "https://a.example/3"},
        {"id": "4", "links": [{"rel": "alternate"}]},
        {"id": "5", "timestamp": -2.5E+400, "summary": "s\"1e400\""}
    ]})"),
                                   &report);
    ASSERT_TRUE(feed) << feed.error().message;
    EXPECT_FALSE(feed->title) << "a feed-level value of the wrong type loses that field";
    EXPECT_EQ(feed->author, ParsedFeed::Author{.name = "Jane"});
    ASSERT_TRUE(feed->items);
    ASSERT_EQ(feed->items->size(), 3u);
    EXPECT_EQ((*feed->items)[0].id, "1");
    EXPECT_EQ((*feed->items)[1].id, "3.5");
    EXPECT_EQ((*feed->items)[1].author, ParsedFeed::Author{.name = "Jo"});
    EXPECT_FALSE((*feed->items)[1].timestamp) << "a number out of range is missing, its item stays";
    EXPECT_EQ((*feed->items)[1].url, "https://a.example/3");
    EXPECT_EQ((*feed->items)[2].summary, "s\"1e400\"") << "text that spells a large number is text";
    EXPECT_EQ(report.skippedItems, 3u);
    // Only the feed's numeric title counts here; the two timestamps out of range are not reported
    // as dropped fields.
    EXPECT_EQ(report.droppedFields, 1u);
    ASSERT_TRUE(report.firstFault);
    // The index is the place in the document, not in the kept list: items[1] is the skipped item
    // with the id "2".
    EXPECT_NE(report.firstFault->find("items[1].timestamp"), std::string::npos) << *report.firstFault;
}

// The kept entries past the capacity: the newest by date, dated before undated, the earlier among equal or
// missing dates.
TEST(CoreParserFeed, TheEntryCapKeepsTheNewest) {
    struct Case {
        const char* name;
        std::vector<std::optional<double>> dates; // in document order
        std::vector<std::size_t> kept;            // document indexes, in document order
    };
    // With room for three, equal dates 2, 2, 2, 2, 3 refuse the fourth entry, and the 3 then
    // displaces the latest of the equal ones, which leaves 0, 1 and 4.
    const Case cases[] = {
        {"oldest first", {1, 2, 3, 4, 5}, {2, 3, 4}},
        {"newest first", {5, 4, 3, 2, 1}, {0, 1, 2}},
        {"mixed", {3, 9, 1, 7, 8}, {1, 3, 4}},
        {"equal dates keep the earlier", {2, 2, 2, 2, 3}, {0, 1, 4}},
        {"no dates keep the first", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {0, 1, 2}},
        {"dated before undated", {std::nullopt, 1, std::nullopt, 2, 3}, {1, 3, 4}},
        {"room for all", {1, 2}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // place() answers with the slot for an entry, or with nothing when the entry is refused.
        // While there is room the slot is the next free one; after that it is the slot of the
        // entry being displaced, which the caller must overwrite. For the dates 3, 9, 1, 7, 8 the
        // 7 takes slot 2 from the 1 and the 8 takes slot 0 from the 3, so held becomes 4, 1, 3.
        ParsedFeed::Newest newest(3);
        std::vector<std::size_t> held; // document index per position
        for (std::size_t index = 0; index < c.dates.size(); ++index) {
            if (const auto position = newest.place(c.dates[index])) {
                if (*position == held.size())
                    held.push_back(index);
                else
                    held[*position] = index;
            }
        }
        // Displacing leaves the slots out of order, so documentOrder() lists them as the document
        // had them: slots 1, 2, 0 in the example above, which gives 1, 3, 4.
        std::vector<std::size_t> kept;
        for (const auto position : newest.documentOrder())
            kept.push_back(held[position]);
        EXPECT_EQ(kept, c.kept);
        // Counts refused and displaced entries alike: two of the five in the mixed case, though
        // each of them had a slot for a while.
        EXPECT_EQ(newest.dropped(), c.dates.size() - c.kept.size());
    }
}

// What a document claims costs nothing: ignored keys build nothing, items past the cap are read past, and nesting
// past 256 levels stops the read at once.
TEST(CoreParserFeed, DecodingIsBoundedByTheDocumentNotByItsClaims) {
    std::string many = R"({"items":[)";
    for (std::size_t i = 0; i < ParsedFeed::kMaximumEntries + 5; ++i)
        many += R"({"id":")" + std::to_string(i) + R"(","tags":[[[]]]},)";
    // Turns the comma after the last item into the bracket that closes the list.
    many.back() = ']';
    many += ",\"ignored\":[" + std::string(10'000, '[') + "]}";
    auto feed = ParsedFeed::decode(std::string_view(many));
    ASSERT_FALSE(feed) << "the ignored value still nests too deep";

    // Cuts the text back to the closed item list, so that the same items can be read again
    // followed by a shallow ignored value.
    many.resize(many.find(",\"ignored\""));
    many += R"(,"ignored":[[{}],{"a":[1,2,3]}]})";
    ParsedFeed::DecodeReport report;
    feed = ParsedFeed::decode(std::string_view(many), &report);
    ASSERT_TRUE(feed) << feed.error().message;
    ASSERT_EQ(feed->items->size(), ParsedFeed::kMaximumEntries);
    // The items carry no dates, so the order in the document decides and the five at the end are
    // dropped.
    EXPECT_EQ(feed->items->back().id, std::to_string(ParsedFeed::kMaximumEntries - 1)) << "the first are kept";
    EXPECT_EQ(report.droppedItems, 5u);

    // One level past the limit, for arrays; the objects below go to 300 levels.
    const std::string deep = std::string(257, '[') + std::string(257, ']');
    const std::string deepObjects = [] {
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += R"({"title":)";
        return text + "1" + std::string(300, '}');
    }();
    for (const auto& document : {deep, deepObjects}) {
        auto refused = ParsedFeed::decode(std::string_view(document));
        ASSERT_FALSE(refused);
        // A list at the top level is no feed at any depth, so only the message shows that the
        // nesting was what stopped the read.
        EXPECT_NE(refused.error().message.find("deeper than 256"), std::string::npos) << refused.error().message;
    }
}

// An item past the cap is read aside within what is left of the value bound, and only a readable one takes a kept
// one's place.
TEST(CoreParserFeed, AnItemPastTheCapKeepsToTheValueBoundAndDisplacesOnlyWhenReadable) {
    // Fills the feed exactly to the cap, each item dated 2020. The comma at the end is left for
    // the one item that a case adds.
    std::string kept = R"({"items":[)";
    for (std::size_t i = 0; i < ParsedFeed::kMaximumEntries; ++i)
        kept += R"({"id":")" + std::to_string(i) + R"(","date_published":"2020-01-01T00:00:00Z"},)";
    std::string numbers = "[";
    for (int i = 0; i < 600'000; ++i)
        numbers += "1,";
    numbers.back() = ']';
    struct Case {
        const char* name;
        std::string aside;
        bool takesAPlace;
    };
    // Each added item is dated 2025 and so newer than everything kept. Its date alone would earn
    // it a place, which leaves the bound and its readability to decide.
    const Case cases[] = {
        {"newer and readable", R"({"id":"new","date_published":"2025-01-01T00:00:00Z"})", true},
        {"more values than the bound leaves",
         R"({"id":"new","date_published":"2025-01-01T00:00:00Z","links":)" + numbers + "}", false},
        {"unreadable", R"({"id":"new","date_published":"2025-01-01T00:00:00Z","links":[1]})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedFeed::DecodeReport report;
        const auto feed = ParsedFeed::decode(std::string_view(kept + c.aside + "]}"), &report);
        // An item that runs past the bound or cannot be read costs only itself; the document still
        // decodes.
        ASSERT_TRUE(feed) << feed.error().message;
        ASSERT_EQ(feed->items->size(), ParsedFeed::kMaximumEntries);
        EXPECT_EQ(report.skippedItems, 0u);
        // One item is lost in each case, either the added one or the one it displaces. An
        // unreadable item past the cap therefore counts as dropped, not as skipped.
        EXPECT_EQ(report.droppedItems, 1u);
        // The kept items stay in document order, so the added one can only be last. Among equal
        // dates the latest gives way, here the last item of the filled list.
        EXPECT_EQ(feed->items->back().id == "new", c.takesAPlace) << feed->items->back().id.value_or("");
    }
}

TEST(CoreParserFeed, EncodingAndDecodingKeepEveryField) {
    ParsedFeed feed("https://a.example/feed");
    feed.title = "T";
    feed.author = ParsedFeed::Author{.name = "N", .avatar = "https://a.example/n.png"};
    feed.links = std::vector<Link>{{.href = "https://a.example/", .rel = "alternate"}};
    feed.add({.id = "1", .timestamp = 1.5, .links = std::vector<Link>{{.href = "x", .type = "text/html"}}});
    // encode() returns a JSON object, which decode() takes directly, without a detour through
    // text.
    auto decoded = ParsedFeed::decode(feed.encode());
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, feed);
    EXPECT_FALSE(feed.encode().contains("description")) << "absent fields are left out";
}

TEST(CoreParserFeed, EntryCompletionDerivesAddressImageAndAuthor) {
    // A case that leaves out the values at its end expects those fields to stay empty.
    struct Case {
        const char* name;
        ParsedFeed::Entry entry;
        std::optional<std::string> url;
        std::optional<std::string> image;
        std::optional<std::string> author;
    };
    const Case cases[] = {
        {"an alternate link wins over the stored address",
         {.url = "https://own.example/",
          .links = std::vector<Link>{{"https://self.example/", {}, "self"}, {"https://alt.example/", {}, "alternate"}}},
         "https://alt.example/"},
        {"an alternate image link is address and image",
         {.links = std::vector<Link>{{"https://img.example/a.png", "image/png", "alternate"}}},
         "https://img.example/a.png",
         "https://img.example/a.png"},
        {"an http id", {.id = "https://id.example/1"}, "https://id.example/1"},
        {"an id that is no address", {.id = "tag:x,2024:1"}, std::nullopt},
        {"the first link whatever its relation",
         {.links = std::vector<Link>{{"https://first.example/", {}, "related"}, {"https://second.example/", {}, {}}}},
         "https://first.example/"},
        {"the name element of an author",
         {.id = "1", .author_html = "<NAME>Ann Author</NAME><email>ann@example.com</email>"},
         std::nullopt,
         std::nullopt,
         "Ann Author"},
        {"the text of an RSS author",
         {.id = "1", .author_html = "Bob <b>Builder</b>"},
         std::nullopt,
         std::nullopt,
         "Bob Builder"},
        {"an RSS address with the name after it",
         {.id = "1", .author_html = "ann@example.com (Ann Writer)"},
         std::nullopt,
         std::nullopt,
         "Ann Writer"},
        {"an RSS address alone",
         {.id = "1", .author_html = "ann@example.com"},
         std::nullopt,
         std::nullopt,
         "ann@example.com"},
        {"a name with a remark in brackets",
         {.id = "1", .author_html = "Ann Writer (editor)"},
         std::nullopt,
         std::nullopt,
         "Ann Writer (editor)"},
        {"an address with empty brackets",
         {.id = "1", .author_html = "ann@example.com ()"},
         std::nullopt,
         std::nullopt,
         "ann@example.com ()"},
        {"a name element that ends the text",
         {.id = "1", .author_html = "x<name>"},
         std::nullopt,
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = c.entry;
        entry.complete();
        EXPECT_EQ(entry.url, c.url);
        EXPECT_EQ(entry.image, c.image);
        // An entry without an author and an author without a name count as the same here.
        EXPECT_EQ(entry.author ? entry.author->name : std::nullopt, c.author);
    }
}

TEST(CoreParserFeed, FeedCompletionDerivesTitleHomePageAndAbsoluteAddresses) {
    struct Case {
        const char* name;
        ParsedFeed feed;
        std::optional<std::string> title;
        std::optional<std::string> homePage;
    };
    auto feedWith = [](std::optional<std::string> title, std::optional<std::string> titleHTML,
                       std::optional<std::string> home, std::optional<std::vector<Link>> links) {
        ParsedFeed feed("https://www.feed.example/rss");
        feed.title = std::move(title);
        feed.title_html = std::move(titleHTML);
        feed.home_page_url = std::move(home);
        feed.links = std::move(links);
        return feed;
    };
    const Case cases[] = {
        {"markup title", feedWith(" ", "<b>Bold</b>", std::nullopt, std::nullopt), "Bold", std::nullopt},
        {"home page host", feedWith(std::nullopt, std::nullopt, "https://www.site.example/blog/", std::nullopt),
         "site.example", "https://www.site.example/blog/"},
        {"own host", feedWith(std::nullopt, "  ", std::nullopt, std::nullopt), "feed.example", std::nullopt},
        {"alternate link",
         feedWith("T", std::nullopt, "https://old.example/",
                  std::vector<Link>{{"https://self.example/", {}, "self"}, {"https://alt.example/", {}, "alternate"}}),
         "T", "https://alt.example/"},
        {"first link without a home page",
         feedWith("T", std::nullopt, std::nullopt, std::vector<Link>{{"https://self.example/", {}, "self"}}), "T",
         "https://self.example/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto feed = c.feed;
        feed.complete();
        EXPECT_EQ(feed.title, c.title);
        EXPECT_EQ(feed.home_page_url, c.homePage);
    }

    ParsedFeed feed("https://site.example/rss");
    feed.home_page_url = "https://site.example/blog/";
    // One address of each form: from the root, relative, without a scheme, and absolute. "posts/2"
    // must not land below /blog/, so the path of the home page plays no part.
    for (const char* url : {"/posts/1", "posts/2", "//cdn.example/3", "https://other.example/4"})
        feed.add({.url = url});
    feed.complete();
    std::vector<std::string> urls;
    for (const auto& entry : *feed.items)
        urls.push_back(*entry.url);
    EXPECT_EQ(urls, (std::vector<std::string>{"https://site.example/posts/1", "https://site.example/posts/2",
                                              "https://cdn.example/3", "https://other.example/4"}));

    // A relative home link, as static site generators write it, resolves against the fetched address, and so do
    // the entries: the page's host is the document's.
    ParsedFeed relative("https://www.qemu.org/feed.xml");
    relative.links = std::vector<Link>{{.href = "/", .rel = "alternate"}};
    relative.add({.url = "/2025/08/26/qemu-10-1-0/"});
    relative.add({.url = "2024/post/"});
    // The entry that starts with a slash resolves from the root of the host, the other from the
    // directory of the address given here, which puts it below /redirected/.
    relative.complete("https://www.qemu.org/redirected/feed.xml");
    EXPECT_EQ(relative.home_page_url, "https://www.qemu.org/");
    EXPECT_EQ((*relative.items)[0].url, "https://www.qemu.org/2025/08/26/qemu-10-1-0/");
    EXPECT_EQ((*relative.items)[1].url, "https://www.qemu.org/redirected/2024/post/");
}

// A scheme a browser finds once it drops tabs, line breaks and leading controls is a scheme: such links, site links
// and pictures go like any other script address, with or without a document to resolve against.
TEST(CoreParserFeed, ALinkIsJudgedByTheSchemeABrowserReads) {
    // The empty address is the case with nothing to resolve against; the expected results are the
    // same.
    for (const char* document : {"https://site.example/feed.json", ""}) {
        SCOPED_TRACE(document);
        ParsedFeed feed(document);
        feed.home_page_url = "java\nscript:alert(1)";
        feed.icon = "\x01javascript:alert(1)";
        // One trick for each field: a tab inside the scheme, a control character before it, a
        // no-break space before it, and a data address split by a tab. The last is also refused
        // because it holds a page, whereas the picture in the second entry may stay a data
        // address.
        feed.add({.url = "java\tscript:alert(1)",
                  .external_url = "\x01javascript:alert(1)",
                  .image = "\xC2\xA0javascript:alert(1)",
                  .banner_image = "da\tta:text/html,x"});
        feed.add(
            {.url = "https://site.example/2", .external_url = "  HTTPS://other.example/", .image = "data:image/png,x"});
        feed.complete(document);
        EXPECT_EQ(feed.home_page_url, std::nullopt);
        EXPECT_EQ(feed.icon, std::nullopt);
        const auto& first = (*feed.items)[0];
        EXPECT_EQ(first.url, std::nullopt);
        EXPECT_EQ(first.external_url, std::nullopt);
        EXPECT_EQ(first.image, std::nullopt);
        EXPECT_EQ(first.banner_image, std::nullopt);
        const auto& second = (*feed.items)[1];
        EXPECT_EQ(second.url, "https://site.example/2");
        // A link that passes is kept as written, with its leading spaces and capitals; they are
        // only ignored while its scheme is judged.
        EXPECT_EQ(second.external_url, "  HTTPS://other.example/");
        EXPECT_EQ(second.image, "data:image/png,x");
    }
}

TEST(CoreParserFeed, ADiscoveredFeedIsTitledByItsLinkOrHost) {
    // The link's text becomes the title once the blanks around it are gone, and the last argument
    // sets hashesExtId.
    auto titled =
        ParsedFeed::discovered("  News  ", "https://www.news.example/feed", "https://www.news.example/", true);
    EXPECT_EQ(titled.title, "News");
    EXPECT_EQ(titled.tarvel_url, "https://www.news.example/feed");
    EXPECT_EQ(titled.home_page_url, "https://www.news.example/");
    EXPECT_TRUE(titled.hashesExtId);
    EXPECT_EQ(ParsedFeed::discovered(" ", "https://www.news.example/feed", std::nullopt, false).title, "news.example");
}

} // namespace
} // namespace tarvel
