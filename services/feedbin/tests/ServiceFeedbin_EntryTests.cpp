/*
 * Checks how a Feedbin entry is decoded from JSON, what it offers as an article, how its date text
 * converts to microseconds and back, and how its HTML is prepared. Most cases are table rows that
 * patch the minimal record from entryJSON, so that a row differs from a valid entry just in the
 * keys it names. The last test takes a recorded page through decodeArray and prepareItemsHTML to
 * the parsed text.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/html/HTMLContent.h"
#include "platform/support/SecondsSince1970.h"
#include "services/feedbin/ServiceFeedbin_Entry.h"
#include "services/feedbin/testsupport/FeedbinServer.h"

namespace tarvel {
namespace {

using Entry = ServiceFeedbin::Entry;

// The smallest entry the service may send, with `extra` merged over it (null removes a key).
nlohmann::json entryJSON(const nlohmann::json& extra = nlohmann::json::object()) {
    // Each of these four keys is required: the decoding table drops them one at a time and expects
    // a failure.
    nlohmann::json entry = {{"id", 2077},
                            {"feed_id", 135},
                            {"published", "2013-02-03T01:00:19.000000Z"},
                            {"created_at", "2013-02-04T01:00:19.127893Z"}};
    // The merge goes into nested objects, and a null drops its key at any depth, so such a row
    // yields an entry without the key, not one holding a null.
    entry.merge_patch(extra);
    return entry;
}

// Strictness concerns keys and types, not what the text says. A published value of "yesterday"
// still decodes, because the string is parsed later, when publishedDate is asked for. Unknown keys
// are passed over, while a known optional key with the wrong type fails the entry.
TEST(ServiceFeedbinEntry, DecodesStrictly) {
    struct EntryDecodeCase {
        const char* name;
        nlohmann::json json;
        bool decodes;
    };
    const EntryDecodeCase cases[] = {
        {"the smallest entry", entryJSON(), true},
        {"no id", entryJSON({{"id", nullptr}}), false},
        {"id as text", entryJSON({{"id", "2077"}}), false},
        {"no feed_id", entryJSON({{"feed_id", nullptr}}), false},
        {"no published", entryJSON({{"published", nullptr}}), false},
        {"published as a number", entryJSON({{"published", 1360000000}}), false},
        {"a published the format does not match", entryJSON({{"published", "yesterday"}}), true},
        {"no created_at", entryJSON({{"created_at", nullptr}}), false},
        {"title as a number", entryJSON({{"title", 5}}), false},
        {"images as text", entryJSON({{"images", "https://i.example/a.jpg"}}), false},
        {"an original_url that is a number", entryJSON({{"images", {{"original_url", 3}}}}), false},
        {"a width of 640", entryJSON({{"images", {{"size_1", {{"width", 640}}}}}}), true},
        {"a width of 640.5", entryJSON({{"images", {{"size_1", {{"width", 640.5}}}}}}), true},
        {"a width as text", entryJSON({{"images", {{"size_1", {{"width", "640"}}}}}}), false},
        {"unknown keys", entryJSON({{"extracted_content_url", "x"}, {"enclosure", {{"length", 1}}}}), true},
        {"an html_title that is no content record", entryJSON({{"html_title", "text"}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Entry::from_json(c.json).has_value(), c.decodes);
        // One bad entry fails its page.
        EXPECT_EQ(services::decodeArray(nlohmann::json::array({entryJSON(), c.json}), &Entry::from_json).has_value(),
                  c.decodes);
    }
    // Widths and heights may come as integers or fractions and are both read as doubles, so 304
    // becomes 304.0.
    const auto wide = Entry::from_json(entryJSON({{"images", {{"size_1", {{"width", 640.5}, {"height", 304}}}}}}));
    ASSERT_TRUE(wide);
    EXPECT_DOUBLE_EQ(*wide->images->size_1->width, 640.5);
    EXPECT_DOUBLE_EQ(*wide->images->size_1->height, 304.0);
}

// The thumbnail comes from images.original_url alone. An entry that has just a size_1 version with
// a cdn_url offers none.
TEST(ServiceFeedbinEntry, OffersTheArticleWithItsIdsLinkAndThumbnail) {
    struct EntryItemCase {
        const char* name;
        nlohmann::json extra;
        std::string itemId;
        std::string feedId;
        std::optional<std::string> thumbnail;
    };
    // Ids leave the entry as decimal text. The ones above 2^32 guard against narrowing:
    // 4294967297123 cut to 32 bits would turn into 1123.
    const EntryItemCase cases[] = {
        {"no images", nlohmann::json::object(), "2077", "135", std::nullopt},
        {"images null", {{"images", nullptr}}, "2077", "135", std::nullopt},
        {"an original_url of null", {{"images", {{"original_url", nullptr}}}}, "2077", "135", std::nullopt},
        {"only a further version",
         {{"images", {{"size_1", {{"cdn_url", "https://cdn.example/a.jpg"}}}}}},
         "2077",
         "135",
         std::nullopt},
        {"an original_url",
         {{"images", {{"original_url", "https://i.example/a.jpg"}}}},
         "2077",
         "135",
         "https://i.example/a.jpg"},
        {"ids above 2^32",
         {{"id", 4294967297123LL}, {"feed_id", 5000000047LL}},
         "4294967297123",
         "5000000047",
         std::nullopt},
        {"the largest id", {{"id", INT64_MAX}}, "9223372036854775807", "135", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = Entry::from_json(entryJSON(c.extra));
        ASSERT_TRUE(entry) << entry.error().detail;
        EXPECT_EQ(entry->itemExtId(), c.itemId);
        EXPECT_EQ(entry->feedExtId(), c.feedId);
        EXPECT_EQ(entry->thumbnail(), c.thumbnail);
    }
    // One more than INT64_MAX. The JSON library holds it as an unsigned number, and decoding has
    // to refuse it, since a plain conversion would wrap to a negative id.
    EXPECT_FALSE(Entry::from_json(entryJSON({{"id", 9223372036854775808ULL}}))) << "beyond int64";

    auto entry = Entry::from_json(
        entryJSON({{"url", "https://a.example/post"}, {"title", "A &amp; B"}, {"author", "Ann"}, {"content", "<p>x"}}));
    ASSERT_TRUE(entry);
    // The strings come out through the HTML accessors with "&amp;" still encoded. The plain text
    // accessors stay empty, so the same words are not offered in two forms.
    EXPECT_EQ(entry->link(), "https://a.example/post");
    EXPECT_EQ(entry->titleHTML(), "A &amp; B");
    EXPECT_EQ(entry->authorHTML(), "Ann");
    EXPECT_EQ(entry->contentHTML(), "<p>x");
    EXPECT_EQ(entry->titleText(), std::nullopt);
    EXPECT_EQ(entry->contentText(), std::nullopt);
    // Seconds since 1970 for the default published value, 2013-02-03T01:00:19 UTC. The default
    // created_at lies a day later, so a mix-up of the two would fail here.
    EXPECT_DOUBLE_EQ(entry->published(), 1359853219.0);
}

TEST(ServiceFeedbinEntry, DatesReadInUTCToTheMicrosecondOrAsNow) {
    struct EntryDateCase {
        const char* text;
        std::optional<std::int64_t> microseconds;
    };
    // The accepted form has two-digit fields, six fraction digits and a closing Z.
    // "2013-2-19T15:33:38.4490470Z" drops a digit from the month and adds one to the fraction, so
    // it has the right 27 characters and a check of length alone would let it through. 2024-02-29
    // passes as a leap day, 2023-02-29 does not.
    const EntryDateCase cases[] = {
        {"2013-02-19T15:33:38.449047Z", 1361288018449047},
        {"2013-02-02T14:07:33.000000Z", 1359814053000000},
        {"1970-01-01T00:00:00.000000Z", 0},
        {"1969-12-31T23:59:59.999999Z", -1},
        {"2024-02-29T23:59:59.999999Z", 1709251199999999},
        {"2023-02-29T00:00:00.000000Z", std::nullopt},
        {"2013-02-19T24:00:00.000000Z", std::nullopt},
        {"2013-02-19T15:60:00.000000Z", std::nullopt},
        {"2013-02-19T15:33:38.449Z", std::nullopt},
        {"2013-02-19T15:33:38.4490470Z", std::nullopt},
        {"2013-02-19T15:33:38.449047", std::nullopt},
        {"2013-02-19T15:33:38.449047+00:00", std::nullopt},
        {"2013-02-19 15:33:38.449047Z", std::nullopt},
        {"2013-2-19T15:33:38.4490470Z", std::nullopt},
        {"2013-02-19T15:33:38.44904xZ", std::nullopt},
        {"Tue, 19 Feb 2013 15:33:38 GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The value is a whole number of microseconds, so the comparison is exact. The last moment
        // of 1969 gives -1.
        EXPECT_EQ(ServiceFeedbin::parseEntryDate(c.text), c.microseconds);
        if (c.microseconds) {
            EXPECT_EQ(ServiceFeedbin::formatEntryDate(*c.microseconds), c.text) << "formatted back";
        }
    }
    // -86400000001 is one day and one microsecond before 1970, that is
    // 1969-12-30T23:59:59.999999Z. Splitting a negative value into days and fractions has to round
    // down; rounding towards zero would land on the wrong day.
    for (const std::int64_t microseconds :
         {std::int64_t{1}, std::int64_t{1361288018449047}, std::int64_t{-86400000001}})
        EXPECT_EQ(ServiceFeedbin::parseEntryDate(ServiceFeedbin::formatEntryDate(microseconds)), microseconds);

    const auto exact = Entry::from_json(entryJSON({{"published", "2013-02-19T15:33:38.449047Z"}}));
    EXPECT_DOUBLE_EQ(exact->publishedDate(), 1361288018.449047);
    const auto garbled = Entry::from_json(entryJSON({{"published", "2013-02-19T15:33:38Z"}}));
    ASSERT_TRUE(garbled);
    // This published value lacks its fraction, so it cannot be parsed and reads as the current
    // time. The clock is taken before and after, because the exact moment cannot be known.
    const double before = platform::secondsSince1970();
    const double read = garbled->publishedDate();
    EXPECT_GE(read, before);
    EXPECT_LE(read, platform::secondsSince1970());
}

TEST(ServiceFeedbinEntry, ARecordedPageDecodesAndPreparesWithItsLinkAsBase) {
    const auto page = services::decodeArray(test::FeedbinServer::document("entries.json"), &Entry::from_json);
    ASSERT_TRUE(page) << page.error().detail;
    ASSERT_EQ(page->size(), 3u);
    const auto& first = (*page)[0];
    // The recorded entry carries both an original_url and a size_1 version, and the original is
    // the one offered.
    EXPECT_EQ(first.thumbnail(), "https://harbour.example.com/img/pier.jpg");
    EXPECT_EQ(first.images->size_1->cdn_url, "https://images.example.net/pier-542x304.jpg");
    EXPECT_EQ((*page)[1].thumbnail(), std::nullopt);
    EXPECT_EQ((*page)[2].itemExtId(), "4294967297123");
    EXPECT_EQ((*page)[2].thumbnail(), std::nullopt);

    ServiceConnectorItems prepared;
    // The results keep the order of the entries passed in, and the checks below rely on that.
    prepareItemsHTML({std::make_shared<Entry>(first), std::make_shared<Entry>((*page)[1])}, prepared);
    ASSERT_EQ(prepared.size(), 2u);
    ASSERT_NE(prepared[0]->html_title, nullptr);
    // The prepared title is parsed, so its text holds a plain ampersand, unlike titleHTML, which
    // keeps the entity.
    EXPECT_EQ(prepared[0]->html_title->text(), "Low tide & the new pier");
    ASSERT_NE(prepared[0]->html_content, nullptr);
    // The entry's link travels with the content as its address, the base for relative references
    // inside it.
    EXPECT_EQ(prepared[0]->html_content->url(), "https://harbour.example.com/2013/02/pier");
    // A missing title leaves a null pointer, whereas missing content still gives a record, so code
    // that reads html_title needs a null check.
    EXPECT_EQ(prepared[1]->html_title, nullptr);
    ASSERT_NE(prepared[1]->html_content, nullptr) << "no content: built from empty text";
    EXPECT_EQ(prepared[1]->html_content->text(), "");

    // A prepared record written in the keyed form reads back with its parsed parts.
    auto reread = Entry::from_json(entryJSON({{"html_content", prepared[0]->html_content->encode()}}));
    ASSERT_TRUE(reread) << reread.error().detail;
    ASSERT_NE(reread->html_content, nullptr);
    // Comparing the markup, not the parsed text, shows that encoding loses none of it.
    EXPECT_EQ(reread->html_content->html(), prepared[0]->html_content->html());
}

} // namespace
} // namespace tarvel
