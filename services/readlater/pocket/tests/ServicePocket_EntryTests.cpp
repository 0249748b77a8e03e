/*
 * Feeds literal JSON bodies to decodeBody with the from_json functions of the Pocket types and
 * checks what comes out, with no server and no store involved. The larger tests are tables: a case
 * holds the JSON and the expected values, and a loop decodes it under SCOPED_TRACE so that a
 * failure names its case. Three levels of failure are kept apart: a body that does not decode, a
 * list that fails inside a decoded body, and an entry that is dropped alone. The later tests look
 * at the accessors that turn the service's text fields into links, titles, dates and flags.
 */
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/support/SecondsSince1970.h"
#include "services/readlater/pocket/ServicePocket_Entry.h"
#include "services/readlater/pocket/ServicePocket_ItemList.h"
#include "services/readlater/pocket/ServicePocket_UserInfo.h"

namespace tarvel::services::pocket {
namespace {

// Flattens the decoder's result into an optional, so the reason for a failure is lost; tests that
// need only "decodes or not" use this.
std::optional<ServicePocket::Entry> entryOf(std::string_view json) {
    auto decoded = decodeBody(json, &ServicePocket::Entry::from_json);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// A wrong since or a missing complete fails the whole body, while a wrong list still gives an
// ItemList, with listError set and no valid entries. An absent, null or [] list is simply empty
// and sets no error. A sync depends on this difference: an empty listing is an answer, a failed
// one is not.
TEST(PocketItemList, AbsorbsLooseListsButTellsAFailedListFromAnEmptyOne) {
    struct Case {
        std::string_view name;
        std::string_view body;
        // When false, the two fields below are not checked, as there is no list to read them from.
        bool decodes;
        // Compared in order with the item_id values that validEntries() gives. In the case with
        // entries "7" and "8", "7" lacks its data and is dropped, so {"8"} is left and listError
        // stays empty.
        std::vector<std::string> validIds;
        bool listError;
    };
    const Case cases[] = {
        {"an empty list as []", R"({"status":1,"complete":1,"since":1700,"list":[]})", true, {}, false},
        {"no list", R"({"status":2,"complete":1,"since":1700})", true, {}, false},
        {"a null list", R"({"status":2,"complete":1,"since":1700,"list":null})", true, {}, false},
        {"a deletion of id and status alone",
         R"({"status":1,"complete":1,"since":1,"list":{
            "7":{"item_id":"7","status":"2"}}})",
         true,
         {"7"},
         false},
        {"an entry without its data that is no deletion is dropped",
         R"({"status":1,"complete":1,"since":1,"list":{
            "7":{"item_id":"7","status":"0"},
            "8":{"item_id":"8","status":"1","favorite":"0","time_added":"5","given_url":"https://a.org/"}}})",
         true,
         {"8"},
         false},
        {"a given_url that is no text makes the entry incomplete",
         R"({"status":1,"complete":1,"since":1,"list":{
            "7":{"item_id":"7","status":"0","favorite":"0","time_added":"5","given_url":5}}})",
         true,
         {},
         false},
        {"a numeric item_id fails the whole list",
         R"({"status":1,"complete":1,"since":1,"list":{
            "7":{"item_id":7,"status":"0","favorite":"0","time_added":"5","given_url":"https://a.org/"},
            "8":{"item_id":"8","status":"0","favorite":"0","time_added":"5","given_url":"https://a.org/"}}})",
         true,
         {},
         true},
        {"a list that is a non-empty array",
         R"({"status":1,"complete":1,"since":1,"list":[{"item_id":"7"}]})",
         true,
         {},
         true},
        {"a list that is text", R"({"status":1,"complete":1,"since":1,"list":"none"})", true, {}, true},
        {"since as text", R"({"status":1,"complete":1,"since":"1700","list":[]})", false, {}, false},
        {"no complete", R"({"status":1,"since":1700,"list":[]})", false, {}, false},
        {"no object", R"([])", false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = decodeBody(c.body, &ServicePocket::ItemList::from_json);
        ASSERT_EQ(list.has_value(), c.decodes);
        if (!list)
            continue;
        std::vector<std::string> ids;
        for (const auto& entry : list->validEntries())
            ids.push_back(entry.item_id);
        EXPECT_EQ(ids, c.validIds);
        EXPECT_EQ(list->listError.has_value(), c.listError);
    }
    // A complete of 0 does not stop the decoding, and since comes through as the number that was
    // sent.
    auto since =
        decodeBody(R"({"status":1,"complete":0,"since":1700000123,"list":[]})", &ServicePocket::ItemList::from_json);
    ASSERT_TRUE(since);
    EXPECT_EQ(since->since, 1700000123);
}

// Status "2" marks a deletion, which is valid with nothing but its id and status. The other three
// fields are read as one group: here favorite is the number 1 and the other two are missing, so
// all three end up empty, and the entry is still valid because it is a deletion.
TEST(PocketEntry, ADeletionCarriesEmptyDataAndAnIncompleteEntryOtherwiseFails) {
    auto deletion = entryOf(R"({"item_id":"7","status":"2","favorite":1})");
    ASSERT_TRUE(deletion);
    EXPECT_TRUE(deletion->isValid);
    EXPECT_TRUE(deletion->isDeleted());
    EXPECT_EQ(deletion->favorite, "") << "one field of the group that is no text empties all three";
    EXPECT_EQ(deletion->time_added, "");
    EXPECT_EQ(deletion->given_url, "");

    // item_id and status must both be text. Missing, null or numeric, they fail the decoding
    // itself instead of giving an entry with isValid false.
    EXPECT_FALSE(entryOf(R"({"status":"0"})"));
    EXPECT_FALSE(entryOf(R"({"item_id":"7","status":null})"));
    EXPECT_FALSE(entryOf(R"({"item_id":"7","status":2})"));
}

// Every case shares the id, status, favorite and time in base and adds its own fields, so the
// checks on those shared values at the end of the loop hold for the whole table.
TEST(PocketEntry, MapsTheItemValues) {
    // Ends in a comma because the fields of a case are appended straight after it; a case with no
    // fields would give broken JSON.
    const std::string base = R"("item_id":"9","status":"0","favorite":"1","time_added":"1500000000",)";
    struct Case {
        std::string_view name;
        std::string fields;
        // resolved_url unless it is blank, else given_url.
        std::string link;
        std::string feed;
        // The given title, else the resolved one; blank text or a wrong type counts as no title.
        std::optional<std::string> title;
        // Set just when title is absent, and then it is the link itself, so an item has one of the
        // two.
        std::optional<std::string> fallbackTitle;
        // Absent and empty differ: authors without names give "", while an array or a name that is
        // a number gives no value at all. "Ann" and "Bo" give "Ann, Bo".
        std::optional<std::string> author;
    };
    const Case cases[] = {
        {"resolved_url of spaces falls back to given_url",
         R"("given_url":"https://www.example.com/a/b?c=1","resolved_url":"   ","given_title":"Given")",
         "https://www.example.com/a/b?c=1", "example.com", "Given", std::nullopt, std::nullopt},
        {"resolved_url wins, the same site whatever the path",
         R"("given_url":"http://t.co/x","resolved_url":"https://example.com/other","resolved_title":"Found")",
         "https://example.com/other", "example.com", "Found", std::nullopt, std::nullopt},
        {"an empty given title gives the resolved one",
         R"("given_url":"https://a.org/1","given_title":"","resolved_title":"Resolved")", "https://a.org/1", "a.org",
         "Resolved", std::nullopt, std::nullopt},
        {"blank titles give the URL as fallback",
         R"("given_url":"https://a.org/1","given_title":" ","resolved_title":"\n")", "https://a.org/1", "a.org",
         std::nullopt, "https://a.org/1", std::nullopt},
        {"titles of the wrong type are absent", R"("given_url":"https://a.org/1","given_title":3)", "https://a.org/1",
         "a.org", std::nullopt, "https://a.org/1", std::nullopt},
        {"authors joined", R"("given_url":"https://a.org/1","authors":{"1":{"name":"Ann"},"2":{"name":"Bo"}})",
         "https://a.org/1", "a.org", std::nullopt, "https://a.org/1", "Ann, Bo"},
        {"authors without names", R"("given_url":"https://a.org/1","authors":{"1":{"url":"x"},"2":{}})",
         "https://a.org/1", "a.org", std::nullopt, "https://a.org/1", ""},
        {"authors as an array are absent", R"("given_url":"https://a.org/1","authors":[])", "https://a.org/1", "a.org",
         std::nullopt, "https://a.org/1", std::nullopt},
        {"an author name that is no text fails the authors", R"("given_url":"https://a.org/1","authors":{
            "1":{"name":"Ann"},"2":{"name":4}})",
         "https://a.org/1", "a.org", std::nullopt, "https://a.org/1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = entryOf("{" + base + c.fields + "}");
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->isValid);
        EXPECT_EQ(entry->itemExtId(), "9");
        EXPECT_EQ(entry->link(), c.link);
        EXPECT_EQ(entry->feedExtId(), c.feed);
        EXPECT_EQ(entry->titleHTML(), c.title);
        EXPECT_EQ(entry->titleText(), c.fallbackTitle);
        EXPECT_EQ(entry->authorHTML(), c.author);
        EXPECT_EQ(entry->published(), 1500000000.0);
        EXPECT_TRUE(entry->isUnread());
        EXPECT_TRUE(entry->isStarred());
    }
}

// The flags are compared as text, so the number 1 in is_article does not make an article.
// has_image counts at "2" but not at "1", whereas has_video counts at both. The first case
// therefore is an article and no image although it sends has_image "1".
TEST(PocketEntry, ReadsContentTypesAndTagsAsSent) {
    struct Case {
        std::string fields;
        bool article, image, video;
        // No value when the tags are an empty array, or when one tag lacks its name:
        // {"a":{"tag":"a"},"b":{}} loses "a" as well.
        std::optional<std::vector<std::string>> tags;
    };
    const Case cases[] = {
        {R"("is_article":"1","has_image":"1","has_video":"0","tags":{"a":{"tag":"a"},"b":{"tag":"b"}})", true, false,
         false, std::vector<std::string>{"a", "b"}},
        {R"("is_article":"0","has_image":"2","has_video":"1","tags":[])", false, true, true, std::nullopt},
        {R"("is_article":1,"has_image":2,"has_video":"2","tags":{"a":{"tag":"a"},"b":{}})", false, false, true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        auto entry =
            entryOf(R"({"item_id":"1","status":"1","favorite":"0","time_added":"1","given_url":"https://a.org/",)" +
                    c.fields + "}");
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->isUnread());
        EXPECT_FALSE(entry->isStarred());
        EXPECT_EQ(entry->isArticle(), c.article);
        EXPECT_EQ(entry->isImage(), c.image);
        EXPECT_EQ(entry->isVideo(), c.video);
        // Checked apart from the names because taggings() gives an empty list both for absent tags
        // and for none, which would hide the difference.
        EXPECT_EQ(entry->tags.has_value(), c.tags.has_value());
        std::vector<std::string> names;
        for (const auto& tagging : entry->taggings())
            names.push_back(tagging.tag);
        EXPECT_EQ(names, c.tags.value_or(std::vector<std::string>{}));
    }
}

// The text must be a finite decimal from its first character to its last: "12.5" gives 12.5, but "
// 12", "12abc", "1e999" (beyond the range of a double) and "nan" all give the current time.
TEST(PocketEntry, PublishedIsTheWholeTextAsADecimalElseNow) {
    struct Case {
        std::string_view text;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"1500000000", 1500000000.0}, {"12.5", 12.5},          {"", std::nullopt},    {" 12", std::nullopt},
        {"12abc", std::nullopt},      {"1e999", std::nullopt}, {"nan", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Built directly instead of decoded, so that time_added reaches published() exactly as
        // written in the table.
        ServicePocket::Entry entry;
        entry.time_added = std::string(c.text);
        // Read before the call and compared with a second reading after it: the fallback must lie
        // between the two, which needs no fixed clock.
        const auto before = platform::secondsSince1970();
        const auto published = entry.published();
        if (c.seconds) {
            EXPECT_EQ(published, *c.seconds);
        } else {
            EXPECT_GE(published, before);
            EXPECT_LE(published, platform::secondsSince1970());
        }
    }
}

// A missing member leaves its field without a value and the body still decodes; a member of
// another type, such as a numeric username, fails the whole body, even with a good access_token
// beside it.
TEST(PocketUserInfo, ReadsOptionalTextAndRefusesOtherTypes) {
    auto info = decodeBody(R"({"username":"ann","access_token":"t"})", &ServicePocket::UserInfo::from_json);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->username, "ann");
    EXPECT_EQ(info->access_token, "t");
    auto partial = decodeBody(R"({"username":"ann"})", &ServicePocket::UserInfo::from_json);
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->access_token);
    EXPECT_FALSE(decodeBody(R"({"username":5,"access_token":"t"})", &ServicePocket::UserInfo::from_json));

    // FullContent keeps the same rule: an article of false is refused and not taken as "no
    // article".
    auto text = decodeBody(R"({"article":"<p>x</p>","title":"T"})", &ServicePocket::FullContent::from_json);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->article, "<p>x</p>");
    EXPECT_FALSE(decodeBody(R"({"article":false})", &ServicePocket::FullContent::from_json));
}

} // namespace
} // namespace tarvel::services::pocket
