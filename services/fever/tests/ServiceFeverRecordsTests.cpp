/*
 * Checks how answers of the Fever API become records, without a server or a store. An answer
 * passes two steps: checkedAnswer judges its auth and replaces broken bytes, then decodeBody
 * parses the text and hands it to a record's from_json. The tests take these steps singly or one
 * after the other, on literal bodies and on recorded ones. IntOrString runs through both, since it
 * reads the ids and flags of the records as well as auth itself.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/fever/ServiceFever.h"
#include "services/fever/ServiceFever_Entry.h"
#include "services/fever/ServiceFever_Feeds.h"
#include "services/fever/ServiceFever_IntOrString.h"
#include "services/fever/ServiceFever_MarkAsRead.h"
#include "services/fever/tests/FeverServer.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/ServiceError.h"

namespace tarvel::services::fever {
namespace {

using nlohmann::json;

// Text that is no JSON and a from_json that fails both come back as an error in the Result, so the
// tests can look at its detail instead of catching exceptions.
template <typename Record> Result<Record> decoded(const std::string& body) {
    return services::decodeBody(body, [](const json& value) { return Record::from_json(value); });
}

TEST(FeverIntOrString, ReadsEveryFormAndOnlyANonZeroValueAuthenticates) {
    // One JSON value with its two readings, and whether it would pass as auth.
    struct Case {
        const char* value; // as JSON
        std::int64_t intValue;
        const char* stringValue;
        bool authenticates;
    };
    // A string counts only if the whole of it is a decimal number with an optional sign, or
    // lower-case true or false. Otherwise the number is 0 and the text is kept, so "5x" gives 0
    // and "5x". Null, lists, objects, fractions and plain numbers beyond the signed 64-bit range
    // give 0 and "0". 42.0 has no fraction left and reads as 42.
    const Case cases[] = {
        {"1", 1, "1", true},
        {R"("1")", 1, "1", true},
        {"true", 1, "1", true},
        {R"("true")", 1, "1", true},
        {"0", 0, "0", false},
        {R"("0")", 0, "0", false},
        {"false", 0, "0", false},
        {R"("false")", 0, "0", false},
        {"null", 0, "0", false},
        {R"("yes")", 0, "yes", false},
        {"2.5", 0, "0", false},
        {"[]", 0, "0", false},
        {"[1]", 0, "0", false},
        {R"({"auth":1})", 0, "0", false},
        {R"("")", 0, "", false},
        {"42", 42, "42", true},
        {"42.0", 42, "42", true},
        {R"("42")", 42, "42", true},
        {R"("-7")", -7, "-7", true},
        {R"("+5")", 5, "+5", true},
        {R"(" 5")", 0, " 5", false},
        {R"("5x")", 0, "5x", false},
        {R"("TRUE")", 0, "TRUE", false},
        {"1797484243656405", 1797484243656405, "1797484243656405", true},
        {R"("9223372036854775807")", 9223372036854775807, "9223372036854775807", true},
        {R"("9223372036854775808")", 0, "9223372036854775808", false},
        {"18446744073709551615", 0, "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto value = ServiceFever::IntOrString::decode(json::parse(c.value));
        EXPECT_EQ(value.intValue, c.intValue);
        EXPECT_EQ(value.stringValue, c.stringValue);

        // The same literal is set in as auth, which ties the check to the number read above: -7 is
        // not zero and passes, "yes" reads as 0 and fails.
        const auto answer =
            ServiceFever::checkedAnswer(std::string(R"({"api_version":3,"auth":)") + c.value + "}", std::nullopt);
        if (c.authenticates) {
            EXPECT_TRUE(answer.has_value());
        } else {
            ASSERT_FALSE(answer.has_value());
            EXPECT_TRUE(isUnableToSignInError(answer.error())) << answer.error().message;
            EXPECT_EQ(answer.error().message, "Unable to sign in.");
        }
    }
}

TEST(FeverAnswerCheck, AnAnswerWithoutAReadableAuthFailsWithItsStatusOrAsUnreadable) {
    // Nothing, a page, an object without auth, a list around the object, and JSON cut off inside a
    // key. The last one shows that an auth already read at the front does not save a broken body.
    for (const char* body :
         {"", "<html>Fever</html>", R"({"api_version":3})", R"([{"auth":1}])", R"({"auth":1,"ite)"}) {
        SCOPED_TRACE(body);
        const auto answer = ServiceFever::checkedAnswer(std::string(body), std::nullopt);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().domain, kDecodingErrorDomain);
        // A failing status explains more than "unreadable", so it replaces the decoding error; 403
        // is turned further into the sign-in error.
        EXPECT_EQ(ServiceFever::checkedAnswer(std::string(body), std::nullopt, 502).error(), httpStatusError(502));
        EXPECT_TRUE(isUnableToSignInError(ServiceFever::checkedAnswer(std::string(body), std::nullopt, 403).error()));
    }
    // No body, no error and no status leave nothing to tell the person, so the failure is a silent
    // one. A status alone is enough to make it an HTTP error.
    EXPECT_TRUE(isSilentFailure(ServiceFever::checkedAnswer(std::nullopt, std::nullopt).error()));
    EXPECT_EQ(ServiceFever::checkedAnswer(std::nullopt, std::nullopt, 503).error(), httpStatusError(503));
    // A readable auth outranks the status, so a 500 with auth 1 is a success.
    EXPECT_TRUE(ServiceFever::checkedAnswer(std::string(R"({"auth":1})"), std::nullopt, 500).has_value());
    const auto transport = serviceError("The network connection was lost.", 77);
    // A transport error outranks even a good body and is handed back unchanged.
    EXPECT_EQ(ServiceFever::checkedAnswer(std::string(R"({"auth":1})"), transport).error(), transport);
}

TEST(FeverRecords, TheRecordedFeedsGroupsAndItemsDecode) {
    auto feeds = decoded<ServiceFever::Feeds>(test::recordedFeverBody("095-feeds.json"));
    ASSERT_TRUE(feeds.has_value()) << feeds.error().detail;
    ASSERT_TRUE(feeds->feeds.has_value());
    ASSERT_EQ(feeds->feeds->size(), 9u);
    const auto& first = feeds->feeds->front();
    EXPECT_EQ(first.id.stringValue, "5");
    EXPECT_EQ(first.title, "Andrea Pappacoda - Blog");
    EXPECT_EQ(first.url, "http://127.0.0.1:8098/pappacoda.atom");
    EXPECT_EQ(first.site_url, "https://andrea.pappacoda.it/blog/");
    ASSERT_TRUE(first.is_spark.has_value());
    EXPECT_EQ(first.is_spark->intValue, 0);
    ASSERT_TRUE(feeds->feeds_groups.has_value());
    EXPECT_EQ(feeds->auth.intValue, 1);

    auto groups = decoded<ServiceFever::Groups>(test::recordedFeverBody("094-groups.json"));
    ASSERT_TRUE(groups.has_value()) << groups.error().detail;
    ASSERT_TRUE(groups->groups.has_value());
    // Pairs in a vector rather than a map, so that the server's order of the groups is compared
    // too.
    std::vector<std::pair<std::string, std::string>> titles;
    for (const auto& group : *groups->groups)
        titles.emplace_back(group.id.stringValue, group.title);
    EXPECT_EQ(titles, (std::vector<std::pair<std::string, std::string>>{
                          {"3", "Blogs"}, {"2", "Tech"}, {"1", "Uncategorized"}}));
    ASSERT_TRUE(groups->feeds_groups.has_value());
    EXPECT_EQ(groups->feeds_groups->front().group_id.stringValue, "3");
    // The feeds of a group arrive as one text with commas and are kept that way by the record.
    EXPECT_EQ(groups->feeds_groups->front().feed_ids, "5,4,8,6,9");

    auto items = decoded<ServiceFever::Items>(test::recordedFeverBody("097-items.json"));
    ASSERT_TRUE(items.has_value()) << items.error().detail;
    ASSERT_TRUE(items->items.has_value());
    EXPECT_EQ(items->items->size(), 50u);
    // records() gives pointers to the same 50 items in the form the sync code reads, with ids as
    // text whatever JSON type they were sent in.
    const auto records = items->records();
    ASSERT_EQ(records.size(), 50u);
    const auto& item = *records.front();
    EXPECT_EQ(item.itemExtId(), "1797484243656405") << "an id sent as text";
    EXPECT_EQ(item.feedExtId(), "1") << "an id sent as a number";
    // The time is handed on as a floating-point number of seconds, hence the comparison for
    // doubles.
    EXPECT_DOUBLE_EQ(item.published(), 1442732444);
    EXPECT_EQ(item.titleHTML(), "This is a test.");
    EXPECT_EQ(item.authorHTML(), "Liz Marley");
    EXPECT_EQ(item.link(), "https://medium.com/@emarley/this-is-a-test-6ab141a1c5b5?source=rss-b4981c59ffa5------2");

    ServiceConnectorItems prepared;
    // Only the first record is prepared. Its thumbnail comes out with "tarvel-" in front of the
    // https scheme.
    prepareItemsHTML({records.front()}, prepared);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0]->thumbnail(),
              "tarvel-https://d262ilb51hltx0.cloudfront.net/max/2000/1*aTkSAe_3uz1xVtnszIL-Og.jpeg");
}

TEST(FeverRecords, AnInvalidUTF8ByteInATitleDecodesAsTheReplacementCharacter) {
    // In UTF-8, E9 opens a sequence of three bytes, which the space after it cannot continue, and
    // FF never occurs. Each of the two becomes one replacement character, and the spaces around
    // them stay.
    const std::string body = "{\"auth\":1,\"items\":[{\"id\":\"7\",\"feed_id\":1,\"title\":\"Caf\xE9 \xFF news\","
                             "\"is_saved\":0,\"is_read\":0,\"created_on_time\":1}]}";
    EXPECT_FALSE(decoded<ServiceFever::Items>(body).has_value()) << "the bytes as sent are no JSON text";
    // The repair happens in this check and not in the decoder, so an answer must pass through here
    // before it is decoded.
    auto checked = ServiceFever::checkedAnswer(body, std::nullopt);
    ASSERT_TRUE(checked.has_value());
    auto items = decoded<ServiceFever::Items>(*checked);
    ASSERT_TRUE(items.has_value()) << items.error().detail;
    EXPECT_EQ(items->items->front().title, "Caf\uFFFD \uFFFD news");
}

TEST(FeverRecords, RequiredKeysFailTheWholeAnswerAndOptionalOnesMayGo) {
    // Holds just the four required keys; feed id, title and HTML are left out on purpose and
    // looked at further down.
    const json item = {{"id", 7}, {"is_saved", 0}, {"is_read", 1}, {"created_on_time", "1600000000"}};
    // Puts an intact item in front of the one with the missing key, so a failure shows that one
    // bad item rejects the whole page and is not skipped.
    auto without = [&item](const char* key) {
        json changed = item;
        changed.erase(key);
        return json{{"auth", 1}, {"items", {item, changed}}}.dump();
    };
    for (const char* key : {"id", "is_saved", "is_read", "created_on_time"}) {
        SCOPED_TRACE(key);
        const auto page = decoded<ServiceFever::Items>(without(key));
        ASSERT_FALSE(page.has_value());
        // The detail has to name the missing key, or a failed page could not be traced to its
        // cause.
        EXPECT_NE(page.error().detail.find(key), std::string::npos) << page.error().detail;
    }
    json nulls = item;
    // Null differs from missing: the key is there, so decoding goes on and the value reads as 0.
    nulls["is_read"] = nullptr;
    auto page = decoded<ServiceFever::Items>(json{{"auth", 1}, {"items", {nulls}}}.dump());
    ASSERT_TRUE(page.has_value()) << "a required key that is there never fails";
    const auto& entry = page->items->front();
    EXPECT_EQ(entry.is_read.intValue, 0);
    EXPECT_DOUBLE_EQ(entry.published(), 1600000000) << "a time sent as digits";
    // The item carries no feed id at all, and the accessor then gives the text "null" instead of
    // an empty one.
    EXPECT_EQ(entry.feedExtId(), "null");
    EXPECT_EQ(entry.contentHTML(), std::nullopt);
    EXPECT_EQ(entry.titleHTML(), std::nullopt);

    EXPECT_FALSE(decoded<ServiceFever::Items>(R"({"items":[]})").has_value()) << "every answer carries auth";
    // A group must have a title, while a feed may do without one. A feed title that is present
    // still has to be text, so the number 5 fails.
    EXPECT_FALSE(decoded<ServiceFever::Groups>(R"({"auth":1,"groups":[{"id":1}]})").has_value());
    EXPECT_FALSE(decoded<ServiceFever::Feeds>(R"({"auth":1,"feeds":[{"id":1,"title":5}]})").has_value());
    auto untitled = decoded<ServiceFever::Feeds>(R"({"auth":1,"feeds":[{"id":"4"}]})");
    ASSERT_TRUE(untitled.has_value());
    EXPECT_EQ(untitled->feeds->front().title, std::nullopt);
    EXPECT_EQ(untitled->feeds_groups, std::nullopt);
}

TEST(FeverEntry, ContentKeepsTheHTMLWithItsCommentsReadable) {
    ServiceFever::Entry entry;
    // The "#" goes from every complete "#comment", with or without text behind it; the piece cut
    // off at the end does not match and stays.
    entry.html = "<p>a</p><#comment x><#comment><#commen";
    EXPECT_EQ(entry.contentHTML(), "<p>a</p><comment x><comment><#commen");
}

TEST(FeverItemIds, SplitAtEachCommaAsTheyStand) {
    struct Case {
        const char* body;
        std::vector<std::string> ids;
    };
    // Nothing is trimmed or dropped: "1, 22," gives "1", " 22" with its space, and an empty last
    // id. An empty list text gives one empty id, but a missing key gives none. With both keys
    // present the unread ids are the ones returned.
    const Case cases[] = {
        {R"({"auth":1,"unread_item_ids":"1,22,333"})", {"1", "22", "333"}},
        {R"({"auth":1,"unread_item_ids":"1, 22,"})", {"1", " 22", ""}},
        {R"({"auth":1,"unread_item_ids":""})", {""}},
        {R"({"auth":1,"saved_item_ids":"9,8"})", {"9", "8"}},
        {R"({"auth":1,"unread_item_ids":"5","saved_item_ids":"9"})", {"5"}},
        {R"({"auth":1})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto ids = decoded<ServiceFever::ItemIds>(c.body);
        ASSERT_TRUE(ids.has_value());
        EXPECT_EQ(ids->ids(), c.ids);
    }
    auto recorded = decoded<ServiceFever::ItemIds>(test::recordedFeverBody("109-unread-item-ids.json"));
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->ids().front(), "1797484243656405");
}

TEST(FeverMarkAsRead, KeepsItsKeysThroughTheEditData) {
    const ServiceFever::MarkAsRead mark{.mark = "group", .id = "0", .before = 1797484246};
    // The JSON library writes object keys in alphabetical order, so the text is stable although
    // the fields are declared in another order. The id stays text, "0" and not 0.
    EXPECT_EQ(mark.to_json().dump(), R"({"before":1797484246,"id":"0","mark":"group"})");
    auto back = decoded<ServiceFever::MarkAsRead>(mark.to_json().dump());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, mark);
    // Unlike the records above, this one is strict: all three keys are needed, and an id sent as a
    // number is refused.
    EXPECT_FALSE(decoded<ServiceFever::MarkAsRead>(R"({"mark":"feed","id":"3"})").has_value());
    EXPECT_FALSE(decoded<ServiceFever::MarkAsRead>(R"({"mark":"feed","id":3,"before":1})").has_value());
}

} // namespace
} // namespace tarvel::services::fever
