/*
 * Checks how raw JSON bodies become the connector's records, with no account or server involved.
 * decodeBody takes an object and decodeListBody an array, each given the from_json of the record
 * wanted, and the result is either the whole value or a failure. Most bodies are put together from
 * the bookmark helper, which writes one well-formed bookmark with at most one key altered, so that
 * a refusal can be put down to that key. The later tests read the decoded records as feed items,
 * folders, errors and users.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/readlater/instapaper/ServiceInstapaper_Records.h"

namespace tarvel::services::instapaper {
namespace {

using Bookmark = ServiceInstapaper::Bookmark;
using BookmarkList = ServiceInstapaper::BookmarkList;

// A bookmark as the service writes it, with one key replaced (or removed, for a null replacement of "drop").
std::string bookmark(std::string_view id, std::string_view url, std::string_view replaced = {},
                     std::string_view with = {}) {
    // The id is written as a JSON number, so the text passed in has to be numeric: std::stoll
    // throws on anything else.
    JSON value = {{"type", "bookmark"}, {"bookmark_id", std::stoll(std::string(id))},
                  {"url", url},         {"title", "A title"},
                  {"description", ""},  {"time", 1700000000.5},
                  {"starred", "0"},     {"private_source", ""},
                  {"hash", "Hq2x"},     {"progress", 0}};
    if (!replaced.empty()) {
        // A replacement is parsed as JSON text, so the caller picks the type: 1700000000 becomes a
        // number, while the same digits inside quotes become a string. The word drop is not valid
        // JSON, so it can't clash with a real replacement.
        if (with == "drop")
            value.erase(std::string(replaced));
        else
            value[std::string(replaced)] = JSON::parse(with);
    }
    return value.dump();
}

TEST(InstapaperRecords, BookmarkListsDecodeWholeOrNotAtAll) {
    struct Case {
        const char* name;
        std::string body;
        bool decodes;
        std::optional<std::size_t> bookmarks; // none: no "bookmarks"
        std::optional<std::size_t> deleteIds;
    };
    const std::string good = bookmark("11", "https://www.example.com/a");
    // The quoted time sits next to a well-formed bookmark to show that one bad element takes the
    // good ones down with it. The other refusals need only the bad element.
    const Case cases[] = {
        {"an integer time is a number",
         R"({"bookmarks":[)" + good + "," + bookmark("12", "https://example.com/b", "time", "1700000000") +
             R"(],"delete_ids":[3,4],"user":{"type":"user"}})",
         true, 2, 2},
        {"a quoted time fails the whole list",
         R"({"bookmarks":[)" + good + "," + bookmark("12", "https://a.net/", "time", R"("1700000000")") + "]}",
         false,
         {},
         {}},
        {"a missing title",
         R"({"bookmarks":[)" + bookmark("12", "https://a.net/", "title", "drop") + "]}",
         false,
         {},
         {}},
        {"a null hash", R"({"bookmarks":[)" + bookmark("12", "https://a.net/", "hash", "null") + "]}", false, {}, {}},
        {"starred as a number",
         R"({"bookmarks":[)" + bookmark("12", "https://a.net/", "starred", "1") + "]}",
         false,
         {},
         {}},
        {"a quoted bookmark id",
         R"({"bookmarks":[)" + bookmark("12", "https://a.net/", "bookmark_id", R"("12")") + "]}",
         false,
         {},
         {}},
        {"a quoted delete id", R"({"delete_ids":["3"]})", false, {}, {}},
        {"neither list", R"({"user":{}})", true, std::nullopt, std::nullopt},
        {"null lists", R"({"bookmarks":null,"delete_ids":null})", true, std::nullopt, std::nullopt},
        {"an empty list", R"({"bookmarks":[]})", true, 0, std::nullopt},
        {"an array, not an object", "[" + good + "]", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ASSERT leaves the whole test, not just this case, so the cases after a mismatch
        // don't run.
        auto list = decodeBody(c.body, &BookmarkList::from_json);
        ASSERT_EQ(list.has_value(), c.decodes) << (list ? "" : list.error().detail);
        // Refused bodies stop here, so the counts in their rows are not compared.
        if (!list)
            continue;
        // Absent and empty are kept apart: null or a missing key gives no list at all, while []
        // gives a list of size 0. Comparing optionals keeps that difference, which comparing plain
        // sizes would lose.
        EXPECT_EQ(list->bookmarks ? std::optional(list->bookmarks->size()) : std::nullopt, c.bookmarks);
        EXPECT_EQ(list->delete_ids ? std::optional(list->delete_ids->size()) : std::nullopt, c.deleteIds);
        // items() has to work without a bookmarks list too, and then gives no items.
        EXPECT_EQ(list->items().size(), c.bookmarks.value_or(0));
    }
}

TEST(InstapaperRecords, ABookmarkAsAnItemOfItsSite) {
    auto list = decodeBody(R"({"bookmarks":[)" + bookmark("4021", "https://www.example.com/2024/a?x=1") + "," +
                               bookmark("4022", "http://example.com/other") + "]}",
                           &BookmarkList::from_json);
    ASSERT_TRUE(list) << list.error().detail;
    const auto items = list->items();
    ASSERT_EQ(items.size(), 2u);
    // The numeric id 4021 turns into text here, the form in which items are looked up in the
    // store.
    EXPECT_EQ(items[0]->itemExtId(), "4021");
    EXPECT_EQ(items[0]->feedExtId(), "example.com");
    EXPECT_EQ(items[1]->feedExtId(), "example.com") << "one feed per site, whatever the path and scheme";
    // The fraction of a second survives, so the time must not pass through an integer on its way.
    EXPECT_DOUBLE_EQ(items[0]->published(), 1700000000.5);
    EXPECT_EQ(items[0]->link(), "https://www.example.com/2024/a?x=1");
    EXPECT_EQ(items[0]->titleText(), "A title");
    EXPECT_EQ(items[0]->contentHTML(), std::nullopt) << "the text comes later";
    EXPECT_EQ(items[0]->authorText(), std::nullopt);

    ServiceConnectorItems prepared;
    // Both items are prepared although neither has content yet; an item without text must not be
    // dropped at this step.
    prepareItemsHTML(items, prepared);
    ASSERT_EQ(prepared.size(), 2u);
    EXPECT_EQ(prepared[0]->thumbnail(), std::nullopt) << "no text, no image";
}

TEST(InstapaperRecords, FoldersErrorsAndUsers) {
    using Tagging = ServiceInstapaper::Tagging;
    auto folders =
        decodeListBody(R"([{"type":"folder","folder_id":88,"title":"Work","display_title":"Work","position":1}])",
                       &Tagging::from_json);
    ASSERT_TRUE(folders);
    ASSERT_EQ(folders->size(), 1u);
    EXPECT_EQ((*folders)[0].folder_id, 88);
    // The external id is the folder's name, not 88. That is why a renamed folder turns up as a new
    // tag in a sync.
    EXPECT_EQ((*folders)[0].extId(), "Work");
    EXPECT_FALSE(decodeListBody(R"([{"type":"folder","folder_id":88,"title":"W","display_title":"W"},
                                    {"type":"folder","folder_id":89,"title":"X"}])",
                                &Tagging::from_json))
        << "a folder without display_title fails the whole array";
    // Ids are as strict for folders as for bookmarks: a quoted 88 is refused, not converted.
    EXPECT_FALSE(
        decodeListBody(R"([{"type":"folder","folder_id":"88","title":"W","display_title":"W"}])", &Tagging::from_json));

    using Err = ServiceInstapaper::Err;
    // Err::first takes the undecoded body and gives the first element as an error, or nothing if
    // there is none to read.
    auto error = Err::first(R"([{"type":"error","error_code":1040,"message":"Rate-limit exceeded"}])");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error_code, 1040);
    EXPECT_EQ(error->message, "Rate-limit exceeded");
    // The message is optional while the code alone is enough, so whoever shows the error needs a
    // fallback for a missing text.
    auto partial = Err::first(R"([{"error_code":1550}])");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->message, std::nullopt);
    EXPECT_FALSE(Err::first(R"([{"error_code":"1550"}])")) << "a key of the wrong type fails the element";
    // An empty array and a body that isn't JSON both give nothing, so any answer can be handed to
    // Err::first without checking its form first.
    EXPECT_FALSE(Err::first("[]"));
    EXPECT_FALSE(Err::first("<html>"));

    using UserInfo = ServiceInstapaper::UserInfo;
    auto users = decodeListBody(R"([{"type":"user","user_id":54321,"username":"a@b.c"}])", &UserInfo::from_json);
    ASSERT_TRUE(users);
    EXPECT_EQ((*users)[0].user_id, 54321);
    // Decoding as users succeeds even for an error answer, so success alone doesn't prove that
    // there is a user: user_id has to be checked as well.
    auto errorAsUsers = decodeListBody(R"([{"type":"error","error_code":1040,"message":"x"}])", &UserInfo::from_json);
    ASSERT_TRUE(errorAsUsers) << "an error array is a user array without a user id";
    EXPECT_EQ((*errorAsUsers)[0].user_id, std::nullopt);
}

} // namespace
} // namespace tarvel::services::instapaper
