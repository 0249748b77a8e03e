/*
 * Feeds JSON bodies to services::decodeBody with the from_json of each record type, and checks
 * both which bodies are refused and what the accessors make of the accepted ones. Most item tests
 * start from one valid body built by itemList(), with at most one member changed, so a refusal can
 * be traced to that member. The thumbnail test goes one step further and passes decoded items
 * through prepareItemsHTML.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/support/SecondsSince1970.h"
#include "services/feedwrangler/ServiceFeedWrangler_Entry.h"
#include "services/feedwrangler/ServiceFeedWrangler_Subscription.h"
#include "sync/ServiceConnectorItem.h"

namespace tarvel {
namespace {

using Entry = ServiceFeedWrangler::Entry;
using EntryList = ServiceFeedWrangler::EntryList;

// One item of "feed_items/get" as the service writes it, with `member` replaced (or removed when empty).
std::string itemList(const std::string& member = "", const std::string& value = "") {
    services::JSON item = services::JSON::parse(R"({"feed_item_id": 81, "published_at": 150, "created_at": 150,
        "version_key": 3, "updated_at": 151, "url": "https://example.org/a", "title": "A &amp; B", "starred": false,
        "read": true, "author": "Ann", "body": "<p>Text <img src=\"https://example.org/i.png\"></p>", "feed_id": 7,
        "feed_name": "Seven"})");
    // Without a member name the valid body goes out as it is.
    if (!member.empty()) {
        // The value is parsed as JSON, so a string has to bring its own quotes: "5" sets a number,
        // while "\"7\"" sets a string. An empty value could not be parsed and therefore stands for
        // removal.
        if (value.empty())
            item.erase(member);
        else
            item[member] = services::JSON::parse(value);
    }
    return services::JSON{{"count", 1}, {"feed_items", {item}}, {"error", nullptr}, {"result", "success"}}.dump();
}

// The decoder does not convert between types: a flag has to be a JSON boolean and an id a whole
// number.
TEST(FeedWranglerEntry, DecodesTheServicesItemAndRefusesLooseTypes) {
    auto list = services::decodeBody(itemList(), &EntryList::from_json);
    ASSERT_TRUE(list) << list.error().detail;
    ASSERT_EQ(list->feed_items->size(), 1u);
    const auto& entry = list->feed_items->front();
    // Ids are numbers in the body but strings from the accessors, 81 becoming "81".
    EXPECT_EQ(entry.itemExtId(), "81");
    EXPECT_EQ(entry.feedExtId(), "7");
    EXPECT_EQ(entry.published(), 150.0);
    EXPECT_EQ(entry.link(), "https://example.org/a");
    // The entity stays encoded, since title and author are handed over as HTML. That is why the
    // text accessors checked below have nothing to give.
    EXPECT_EQ(entry.titleHTML(), "A &amp; B");
    EXPECT_EQ(entry.authorHTML(), "Ann");
    EXPECT_FALSE(entry.titleText() || entry.authorText() || entry.contentText());

    struct Case {
        const char* member;
        const char* value; // "" removes the member
    };
    // Covers numbers in place of booleans, missing and null flags, a missing or quoted time, a
    // fractional or quoted id, and a title that is not a string.
    const Case refused[] = {
        {"read", "0"},
        {"read", "1"},
        {"starred", "1"},
        {"read", ""},
        {"starred", "null"},
        {"published_at", ""},
        {"published_at", "\"150\""},
        {"feed_item_id", "2.5"},
        {"feed_id", "\"7\""},
        {"title", "5"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.member) + " = " + c.value);
        EXPECT_FALSE(services::decodeBody(itemList(c.member, c.value), &EntryList::from_json))
            << "one bad item fails the whole list";
    }
    // A null title is accepted, unlike a null flag or a numeric title in the cases above.
    EXPECT_TRUE(services::decodeBody(itemList("title", "null"), &EntryList::from_json));
    // A body without feed_items still decodes, and items() then gives an empty list, so callers
    // need not test for the missing member.
    auto empty = services::decodeBody(R"({"result": "success"})", &EntryList::from_json);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->items().empty());
}

TEST(FeedWranglerEntry, APublicationTimeAheadOfTheClockIsNow) {
    Entry entry;
    // 86400 seconds put the item one day ahead.
    entry.published_at = platform::secondsSince1970() + 86400;
    // The clock moves on during the test, so the result is held between a reading taken before the
    // call and one taken after it, instead of being compared with a single value.
    const double before = platform::secondsSince1970();
    const double published = entry.published();
    EXPECT_GE(published, before);
    EXPECT_LE(published, platform::secondsSince1970());
}

TEST(FeedWranglerEntry, TheThumbnailIsTheFirstImageOfTheParsedBody) {
    auto list = services::decodeBody(itemList(), &EntryList::from_json);
    ASSERT_TRUE(list);
    // The empty value removes "body", giving an item with no image to find.
    auto withoutBody = services::decodeBody(itemList("body", ""), &EntryList::from_json);
    ASSERT_TRUE(withoutBody);
    ServiceConnectorItems prepared;
    // Both calls append to the same vector: index 0 is the item with a body, index 1 the one
    // without.
    prepareItemsHTML(list->items(), prepared);
    prepareItemsHTML(withoutBody->items(), prepared);
    ASSERT_EQ(prepared.size(), 2u);
    ASSERT_TRUE(prepared[0]->thumbnail());
    // Only the host and file name are looked for, so the check does not depend on the exact form
    // in which the address is kept.
    EXPECT_NE(prepared[0]->thumbnail()->find("example.org/i.png"), std::string::npos);
    EXPECT_EQ(prepared[1]->thumbnail(), std::nullopt);
}

TEST(FeedWranglerRecords, SubscriptionsStreamsAndIdLists) {
    // The second feed has no title and an address that cannot be split into scheme and host.
    // Neither may fail the list.
    auto feeds = services::decodeBody(
        R"({"feeds": [{"feed_id": 1, "title": "One", "feed_url": "https://one.example/x/feed.xml", "site_url": null},
                      {"feed_id": 2, "feed_url": "not an address"}], "error": null, "result": "success"})",
        &ServiceFeedWrangler::SubscriptionList::from_json);
    ASSERT_TRUE(feeds) << feeds.error().detail;
    ASSERT_EQ(feeds->feeds->size(), 2u);
    // This is the single "feed" member, separate from the "feeds" list, and this body does not
    // have it.
    EXPECT_FALSE(feeds->feed);
    ServiceFeedWrangler::SubscriptionRole one((*feeds->feeds)[0]);
    EXPECT_EQ(one.extId(), "1");
    EXPECT_EQ(one.link(), "https://one.example") << "scheme and host of the feed's address, without its path";
    ServiceFeedWrangler::SubscriptionRole two((*feeds->feeds)[1]);
    // A missing title reads as an empty string, while a link that cannot be derived is absent.
    EXPECT_EQ(two.title(), "");
    EXPECT_EQ(two.link(), std::nullopt);

    auto noFeeds = services::decodeBody(R"({"result": "success"})", &ServiceFeedWrangler::SubscriptionList::from_json);
    ASSERT_TRUE(noFeeds);
    EXPECT_FALSE(noFeeds->feeds) << "absent, for the sync to judge";

    // A stream needs both its id and its title. In the second body stream 5 has no title, and that
    // fails the list although stream 4 is complete.
    EXPECT_TRUE(services::decodeBody(R"({"streams": [{"stream_id": 4, "title": "Tech"}]})",
                                     &ServiceFeedWrangler::SearchList::from_json));
    EXPECT_FALSE(services::decodeBody(R"({"streams": [{"stream_id": 4, "title": "Tech"}, {"stream_id": 5}]})",
                                      &ServiceFeedWrangler::SearchList::from_json));

    // 9007199254740993 is 2 to the power of 53 plus 1, which a double cannot hold; read through
    // one it would come out as 9007199254740992. The second entry also shows that published_at is
    // not needed here.
    auto ids = services::decodeBody(R"({"feed_items": [{"feed_item_id": 30, "published_at": 1},
                                                       {"feed_item_id": 9007199254740993}]})",
                                    &ServiceFeedWrangler::FeedItemIdList::from_json);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->ids(), (std::vector<std::string>{"30", "9007199254740993"}));
    // An id in quotes is refused here just as in a full item.
    EXPECT_FALSE(services::decodeBody(R"({"feed_items": [{"feed_item_id": "30"}]})",
                                      &ServiceFeedWrangler::FeedItemIdList::from_json));
}

} // namespace
} // namespace tarvel
