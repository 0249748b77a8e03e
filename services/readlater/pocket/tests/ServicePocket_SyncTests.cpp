/*
 * Runs whole syncs of a Pocket account against PocketServer and checks both what was asked for and
 * what the store holds afterwards. A test puts entries on the server with a change time, sets the
 * time the server will report as "since", calls runSync() and reads items, streams and the stored
 * since back. State carries over between the runs of one test: the since of a good run makes the
 * next listing incremental, unless ServicePocket::forceResync asks for a full one. The remaining
 * tests cover a blank consumer key and the sign-in screen.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/readlater/pocket/ServicePocketAuthController.h"
#include "services/readlater/pocket/tests/PocketTestAccount.h"
#include "store/Feed.h"
#include "store/SavedSearch.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/Tag.h"

namespace tarvel {
namespace {

using test::PocketServer;
using JSON = nlohmann::json;

// Adds helpers that read streams back from the store; the server, the connector and runSync() come
// from the base fixture.
class PocketSync : public test::PocketAccountTest {
protected:
    std::shared_ptr<User> account() { return Store::realm()->object<User>(test::kPocketAccount); }
    // The external ids of the items a stream of this type and external id holds.
    template <typename T> std::set<std::string> itemsOf(const std::string& extId) {
        std::set<std::string> out;
        // A stream that cannot be fetched, or whose object is of another type, gives the same
        // empty set as a stream without items.
        auto row = Streamable::fetchOrCreate<T>(account(), extId, false, *Store::realm());
        auto object = row ? std::dynamic_pointer_cast<T>(row->representedObject()) : nullptr;
        if (object)
            for (const auto& stored : object->sortedItems())
                out.insert(stored->extId());
        return out;
    }
    // Keyed by title, so two listed rows with the same title would show as one.
    std::map<std::string, std::optional<std::string>> listedRows(std::string_view type) {
        std::map<std::string, std::optional<std::string>> out;
        for (const auto& row : Store::listedStreamsOfType(*account(), type, *Store::realm()))
            out[row->title()] = row->link();
        return out;
    }
    // Time 10 lies before the since of 100 used by the tests below, so after a first sync these
    // three no longer show up in an incremental listing.
    void putThree() {
        for (const char* id : {"1", "2", "3"})
            server.put(PocketServer::entry(id, std::string("https://example.com/") + id, "Item"), 10);
    }
};

// Items go to the sites by id % 3: 150 to example.com, 1 to news.example.org, 5 to
// blog.example.net. Some ids are then put again with special fields; the server keeps their place
// in the order, so the paging does not shift.
TEST_F(PocketSync, AFirstSyncWalksThePagesAndFilesItemsUnderSitesFiltersAndTags) {
    const char* sites[] = {"https://www.example.com/a/", "https://news.example.org/", "http://blog.example.net/"};
    for (int id = 1; id <= 150; ++id)
        server.put(PocketServer::entry(std::to_string(id), sites[id % 3] + std::to_string(id), "Item"), 10);
    // Item 150 is the blank resolved_url case: its link and its feed must both come from
    // given_url.
    auto blankResolved = PocketServer::entry("150", "https://www.example.com/given", "Given");
    blankResolved["resolved_url"] = "   ";
    server.put(blankResolved, 10);
    // The one item that is no article; it belongs to "images" instead.
    auto image = PocketServer::entry("2", "https://news.example.org/2", "Image");
    image["is_article"] = "0";
    image["has_image"] = "2";
    server.put(image, 10);
    // has_image "1" is not enough for "images", but has_video "1" is enough for "videos". The item
    // stays an article too, so it is in two filters.
    auto withImages = PocketServer::entry("4", "https://news.example.org/4", "Has images");
    withImages["has_image"] = "1";
    withImages["has_video"] = "1";
    server.put(withImages, 10);
    auto tagged = PocketServer::entry("5", "http://blog.example.net/5", "Tagged");
    tagged["tags"] = {{"work", {{"item_id", "5"}, {"tag", "work"}}}, {"later", {{"item_id", "5"}, {"tag", "later"}}}};
    tagged["favorite"] = "1";
    tagged["status"] = "1";
    server.put(tagged, 10);
    server.remove("151", 10); // a deletion of an item never seen here
    server.setTime(1700000500);

    ASSERT_TRUE(runSync());

    // Three pages, each a POST with the token in its body, none with a "since".
    std::vector<std::string> offsets;
    for (const auto& body : bodies("get")) {
        offsets.push_back(body.value("offset", ""));
        EXPECT_FALSE(body.contains("since"));
        EXPECT_EQ(body.value("count", ""), "100");
        EXPECT_EQ(body.value("sort", ""), "oldest");
        EXPECT_EQ(body.value("detailType", ""), "complete");
        EXPECT_EQ(body.value("state", ""), "all");
        EXPECT_EQ(body.value("access_token", ""), PocketServer::kAccessToken);
    }
    // There are 151 changed entries, the deletion included: offset 0 brings 100, offset 100 brings
    // 51 and offset 200 brings none. The short second page does not end the walk, the empty third
    // does.
    EXPECT_EQ(offsets, (std::vector<std::string>{"0", "100", "200"}));
    for (const auto& request : server.requests("v3/get"))
        EXPECT_EQ(request.target, "/v3/get") << "nothing in the URL";
    // The time the server reported in its listing, not the clock of this machine and not a time
    // from an entry.
    EXPECT_EQ(storedSince(), "1700000500");

    EXPECT_EQ(listedRows("Feed"),
              (std::map<std::string, std::optional<std::string>>{{"blog.example.net", "http://blog.example.net"},
                                                                 {"example.com", "https://www.example.com"},
                                                                 {"news.example.org", "https://news.example.org"}}));
    EXPECT_EQ(listedRows("SavedSearch").size(), 3u);
    EXPECT_EQ(itemsOf<SavedSearch>("images"), (std::set<std::string>{"2"}));
    EXPECT_EQ(itemsOf<SavedSearch>("videos"), (std::set<std::string>{"4"}));
    // 150 items less item 2, whose is_article is "0".
    EXPECT_EQ(itemsOf<SavedSearch>("articles").size(), 149u);
    EXPECT_EQ(itemsOf<Tag>("work"), (std::set<std::string>{"5"}));
    EXPECT_EQ(itemsOf<Tag>("later"), (std::set<std::string>{"5"}));
    EXPECT_EQ(itemsOf<Feed>("example.com").count("150"), 1u) << "a blank resolved_url files under given_url's site";

    ASSERT_NE(item("5"), nullptr);
    EXPECT_EQ(item("5")->unread(), 0);
    EXPECT_EQ(item("5")->starred(), 1);
    EXPECT_EQ(item("1")->unread(), 1);
    EXPECT_EQ(item("150")->link(), "https://www.example.com/given");
    EXPECT_EQ(item("151"), nullptr);
    // The deletion of 151 must not create an item just to mark it deleted, so the count stays at
    // 150.
    EXPECT_EQ(account()->sortedItems().count(), 150u);
}

// The server sends a since with an empty list as well, and it must not be stored: the next sync
// then asks for a full listing again.
TEST_F(PocketSync, AnEmptyFirstListingStoresNoSince) {
    ASSERT_TRUE(runSync());
    EXPECT_EQ(server.requests("v3/get").size(), 1u);
    EXPECT_EQ(storedSince(), std::nullopt);
}

// A full listing deletes the items it did not see, so a page that fails to decode must end the run
// before that step. If it counted as an empty page, all three items would go.
TEST_F(PocketSync, ABadPageFailsTheRunAndDeletesNothing) {
    putThree();
    server.setTime(100);
    ASSERT_TRUE(runSync());
    ASSERT_EQ(storedSince(), "100");
    ServicePocket::forceResync.store(true); // a full listing, which deletes what it does not see

    struct Case {
        const char* name;
        test::FakeServer::Response answer;
        // The error code to look for among the reports; without a value the case checks just that
        // the run failed.
        std::optional<int> code;
    };
    const Case cases[] = {
        {"one entry with a numeric item_id",
         {.body = R"({"status":1,"complete":1,"since":200,"list":{"9":{"item_id":9,"status":"0"}}})"},
         std::nullopt},
        {"a list that is no object", {.body = R"({"status":1,"complete":1,"since":200,"list":"x"})"}, std::nullopt},
        {"no since", {.body = R"({"status":1,"complete":1,"list":[]})"}, std::nullopt},
        {"a refused token", {.status = 403}, kUnableToSignInCode},
        {"a server error", {.status = 500}, 500},
        {"a missing route", {.status = 404}, 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answerPath("POST", "v3/get", c.answer);
        EXPECT_FALSE(runSync());
        for (const char* id : {"1", "2", "3"}) {
            ASSERT_NE(item(id), nullptr);
            EXPECT_FALSE(item(id)->deleted());
        }
        // The first two answers carry a since of 200. Storing it would make the next sync skip
        // every change between 100 and 200.
        EXPECT_EQ(storedSince(), "100");
        // The step's own report; a refused sign-in goes on to the sign-in prompt, whose end comes after it.
        const auto reports = connector->syncReports();
        ASSERT_FALSE(reports.empty());
        EXPECT_FALSE(reports.back().success);
        if (c.code) {
            const bool reported = std::any_of(reports.begin(), reports.end(), [&](const auto& report) {
                return report.error && report.error->code == *c.code;
            });
            EXPECT_TRUE(reported);
        }
    }
}

// Three runs: a full listing stores since 100, an incremental one brings the changes made at 150,
// and a forced full one finds what has silently vanished.
TEST_F(PocketSync, DeletionsComeIncrementallyAndAFullListingRemovesWhatVanished) {
    putThree();
    server.setTime(100);
    ASSERT_TRUE(runSync());

    // remove() leaves a deletion entry that the next listing reports; forget() drops the entry
    // without a trace, so only a full listing can reveal that item 2 is gone.
    server.remove("1", 150);
    server.forget("2");
    auto archived = PocketServer::entry("3", "https://example.com/3", "Item");
    archived["status"] = "1";
    server.put(archived, 150);
    server.setTime(200);
    ASSERT_TRUE(runSync());
    EXPECT_EQ(bodies("get").back().value("since", ""), "100");
    EXPECT_TRUE(item("1")->deleted());
    EXPECT_FALSE(item("2")->deleted()) << "an incremental listing deletes nothing for absence";
    EXPECT_EQ(item("3")->unread(), 0);
    EXPECT_EQ(storedSince(), "200");

    ServicePocket::forceResync.store(true);
    ASSERT_TRUE(runSync());
    // Without a since, the server lists the deletion of 1 and the archived 3. Item 2 is not among
    // them and is deleted for that reason.
    EXPECT_FALSE(bodies("get").back().contains("since"));
    EXPECT_TRUE(item("2")->deleted());
    EXPECT_FALSE(item("3")->deleted());
    // A successful full run clears the flag; otherwise every later sync would be a full one.
    EXPECT_FALSE(ServicePocket::forceResync.load());
    EXPECT_EQ(account()->sortedItems().count(), 1u);
}

// The tags of an item are replaced, not added to: {a, b} followed by {b, c} takes the item out of
// "a", leaves it in "b" and files it under "c".
TEST_F(PocketSync, ChangedTagsFollowTheServerAndAnEmptyTagGoes) {
    auto tagged = PocketServer::entry("1", "https://example.com/1", "Item");
    tagged["tags"] = {{"a", {{"tag", "a"}}}, {"b", {{"tag", "b"}}}};
    server.put(tagged, 10);
    server.setTime(100);
    ASSERT_TRUE(runSync());
    EXPECT_EQ(itemsOf<Tag>("a"), (std::set<std::string>{"1"}));

    tagged["tags"] = {{"b", {{"tag", "b"}}}, {"c", {{"tag", "c"}}}};
    // Time 150 is later than the stored since of 100; with the old time of 10 the incremental
    // listing would leave the entry out.
    server.put(tagged, 150);
    server.setTime(200);
    ASSERT_TRUE(runSync());
    EXPECT_TRUE(itemsOf<Tag>("a").empty());
    EXPECT_EQ(itemsOf<Tag>("b"), (std::set<std::string>{"1"}));
    EXPECT_EQ(itemsOf<Tag>("c"), (std::set<std::string>{"1"}));
    const auto tags = listedRows("Tag");
    EXPECT_FALSE(tags.contains("a")) << "a tag left without items is removed";
    EXPECT_TRUE(tags.contains("b"));
}

// A key of spaces counts as missing. The run must fail before its first request and report the
// error made for this case.
TEST_F(PocketSync, WithoutAConsumerKeyNothingIsSent) {
    putThree();
    platform::UserDefaults::standard()->set(std::string(" "), consumerKeySetting());
    EXPECT_FALSE(runSync());
    EXPECT_TRUE(server.requests().empty());
    const auto reports = connector->syncReports();
    ASSERT_FALSE(reports.empty());
    ASSERT_TRUE(reports.front().error);
    EXPECT_EQ(reports.front().error->message, ServicePocket::missingConsumerKeyError().message);
}

// After registerClass() the connector has to build the Pocket screen for this account, which the
// cast checks.
TEST_F(PocketSync, SignsInAgainThroughThePocketScreen) {
    ServicePocket::registerClass();
    // Declared before screen because the callback holds a reference to it and runs when the screen
    // is destroyed.
    bool ended = false;
    auto screen = connector->makeAuthController(test::kPocketAccount,
                                                [&](bool, std::optional<std::string>, std::optional<Error>) {
                                                    ended = true;
                                                    return true;
                                                });
    EXPECT_NE(std::dynamic_pointer_cast<services::pocket::ServicePocketAuthController>(screen), nullptr);
    screen.reset(); // before its answer could open a browser
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace tarvel
