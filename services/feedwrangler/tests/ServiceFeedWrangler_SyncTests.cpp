/*
 * Runs whole syncs against a fake server and compares the stored feeds, smart streams and items,
 * the requests sent and the reports with what each server set-up should lead to. As the requests
 * show, a sync lists subscriptions and streams, gathers item ids page by page under filters for
 * unread, starred and recently read, and then fetches the items by id in batches. Most tests fill
 * the fixture's server with data; those about bad answers override single paths, and some point
 * the connector at a server of their own through the API base setting. The archive setting decides
 * how far back read items are listed.
 */
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/support/SecondsSince1970.h"
#include "services/feedwrangler/ServiceFeedWrangler.h"
#include "services/feedwrangler/tests/FeedWranglerTestAccount.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/SavedSearch.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User_Defaults.h"
#include "sync/ServiceError.h"

namespace tarvel {
namespace {

using test::FeedWranglerServer;
using test::kFeedWranglerAccount;

// Starts each test with two feeds and a 30-day archive. Feed 2 has no site address, so its link
// has to be derived from the feed's own address.
class FeedWranglerSync : public test::FeedWranglerAccountTest {
protected:
    void SetUp() override {
        FeedWranglerAccountTest::SetUp();
        setMaxArchive(30); // the account's settings outlive a test's store
        server.addFeed(
            {.id = 1, .title = "One", .feedURL = "https://one.example/feed", .siteURL = "https://one.example/"});
        server.addFeed({.id = 2, .title = "Two", .feedURL = "https://two.example/blog/feed"});
    }

    // An item of feed 1 (or `feed`) this many hours old.
    void addItem(std::int64_t id, bool read, bool starred, double hoursOld = 1, std::int64_t feed = 1) {
        // Age is given in hours and turned into seconds before now: 48 hours become now minus
        // 172800.
        server.addItem({.id = id,
                        .feed = feed,
                        .publishedAt = now - hoursOld * 3600,
                        .read = read,
                        .starred = starred,
                        .title = "Item " + std::to_string(id),
                        .url = "https://one.example/" + std::to_string(id),
                        .author = "Ann",
                        .body = "<p>Body of " + std::to_string(id) + "</p>"});
    }
    // Sets the number of days for which read items are kept. The window test shows 0 turning the
    // read listing off and -1 counting as 30 days.
    void setMaxArchive(std::int64_t days) {
        User::Defaults::forUser(*Store::realm()->object<User>(kFeedWranglerAccount))
            ->set(platform::PropertyValue(days), User::Defaults::Key::syncingMaxArchive);
    }

    // An item's key is the account and the service's id joined by a slash; null means the item is
    // not stored.
    std::shared_ptr<Item> item(std::int64_t id) {
        return Store::realm()->object<Item>(kFeedWranglerAccount + "/" + std::to_string(id));
    }
    // Feeds and smart streams are both Stream rows, told apart by type, "Feed" or "SavedSearch".
    // Null means there is no such row, which differs from a row that is no longer listed.
    std::shared_ptr<Stream> row(std::string_view type, std::string_view extId) {
        return Store::realm()->object<Stream>(Streamable::identifier(kFeedWranglerAccount, type, extId));
    }
    std::size_t storedItems() { return Store::realm()->query<Item>().objects().size(); }
    // The id listings sent, each as its parameters besides the token.
    std::vector<std::map<std::string, std::string>> listings() {
        std::vector<std::map<std::string, std::string>> out;
        for (const auto& request : server.requests("feed_items/list_ids")) {
            std::map<std::string, std::string> parameters(request.parameters.begin(), request.parameters.end());
            // The token is dropped so that only the parameters that select and page the ids
            // remain.
            parameters.erase("access_token");
            out.push_back(std::move(parameters));
        }
        return out;
    }

    // Read once per test, so all item ages count from the same instant.
    const double now = platform::secondsSince1970();
};

// Unread and starred items are stored, and read ones only within the window. With 30 days, item 13
// at 2 days is in, while items 14 at 40 days and 21 at five years are out.
TEST_F(FeedWranglerSync, AFirstSyncStoresFeedsSmartStreamsAndItemsWithTheirStates) {
    addItem(10, false, false);
    addItem(11, false, true);
    addItem(12, true, true);
    addItem(13, true, false, 48);      // read two days ago: in the read window
    addItem(14, true, false, 24 * 40); // read and older than the window: not fetched
    addItem(20, false, false, 2, 2);
    addItem(21, true, false, 24 * 365 * 5, 2);
    // Dated one day ahead, to check that the stored date is pulled back to the present.
    server.addItem({.id = 30, .feed = 2, .publishedAt = now + 86400, .title = "Ahead"});
    // Item 14 is too old to be stored and 999 is not on the server, so only 10 and 12 can become
    // members of the stream.
    server.addStream({.id = 5, .title = "Tech", .items = {10, 12, 14, 999}});
    server.addStream({.id = 6, .title = "Empty"});

    ASSERT_TRUE(runSync());
    ASSERT_NE(row("Feed", "1"), nullptr);
    EXPECT_EQ(row("Feed", "1")->title(), "One");
    EXPECT_TRUE(row("Feed", "1")->listed());
    EXPECT_EQ(Store::realm()->object<Feed>(Streamable::identifier(kFeedWranglerAccount, "Feed", "2"))->url(),
              "https://two.example/blog/feed");
    EXPECT_EQ(row("Feed", "2")->link(), "https://two.example");

    struct Expected {
        std::int64_t id;
        bool stored;
        std::int64_t unread;
        std::int64_t starred;
    };
    const Expected expected[] = {{10, true, 1, 0},  {11, true, 1, 1}, {12, true, 0, 1},  {13, true, 0, 0},
                                 {14, false, 0, 0}, {20, true, 1, 0}, {21, false, 0, 0}, {30, true, 1, 0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        auto stored = item(e.id);
        // Stops on a mismatch, so that the state checks below never go through a null item.
        ASSERT_EQ(stored != nullptr, e.stored);
        if (!stored)
            continue;
        EXPECT_EQ(stored->unread(), e.unread);
        EXPECT_EQ(stored->starred(), e.starred);
    }
    EXPECT_EQ(item(10)->title(), "Item 10");
    EXPECT_EQ(item(10)->author(), "Ann");
    EXPECT_EQ(item(10)->link(), "https://one.example/10");
    EXPECT_LE(item(30)->publishedDate(), platform::secondsSince1970()) << "a date ahead is stored as now";
    // The stored date cannot be known exactly, so it is held between the start of the test and the
    // present.
    EXPECT_GE(item(30)->publishedDate(), now);
    // Items 10 and 11 are the unread ones of feed 1, and 11 and 12 the starred ones.
    EXPECT_EQ(row("Feed", "1")->unreadCount(), 2);
    EXPECT_EQ(row("Feed", "1")->starredCount(), 2);

    auto tech = row("SavedSearch", "5");
    ASSERT_NE(tech, nullptr);
    EXPECT_EQ(tech->title(), "Tech");
    EXPECT_TRUE(tech->listed());
    auto search = std::dynamic_pointer_cast<SavedSearch>(tech->representedObject());
    ASSERT_NE(search, nullptr);
    // A set, because membership is checked here and not the order of the items.
    std::set<std::string> members;
    for (const auto& member : search->descending().objects())
        members.insert(member->extId());
    EXPECT_EQ(members, (std::set<std::string>{"10", "12"})) << "only stored items; none fetched for the stream";
    // Of the two members, 10 is the unread one and 12 the starred one.
    EXPECT_EQ(tech->unreadCount(), 1);
    EXPECT_EQ(tech->starredCount(), 1);
    EXPECT_EQ(row("SavedSearch", "6")->unreadCount(), 0);

    for (const auto& request : server.requests("feed_items/get"))
        EXPECT_EQ(request.method, "POST");
    // One request for each stream, the empty one included.
    EXPECT_EQ(server.requests("streams/stream_item_ids").size(), 2u);
}

TEST_F(FeedWranglerSync, ASecondSyncDropsWhatTheServiceNoLongerLists) {
    addItem(10, false, false);
    server.addStream({.id = 5, .title = "Tech", .items = {10}});
    ASSERT_TRUE(runSync());
    ASSERT_TRUE(row("SavedSearch", "5")->listed());

    // Feed 1 comes back with a new title and no address, and feed 2 is left out of the list.
    server.answerPath("GET", "subscriptions/list",
                      FeedWranglerServer::envelope({{"feeds", {{{"feed_id", 1}, {"title", "One again"}}}}}));
    // The empty array matters: it says there are no streams, whereas an answer without "streams"
    // fails the sync, as the bad-answer test shows.
    server.answerPath("GET", "streams/list",
                      FeedWranglerServer::envelope({{"streams", nlohmann::ordered_json::array()}}));
    ASSERT_TRUE(runSync());
    EXPECT_EQ(row("Feed", "1")->title(), "One again");
    EXPECT_TRUE(row("Feed", "1")->listed());
    // The row of a dropped feed is kept and only loses its listed state, so the lookup still finds
    // it.
    EXPECT_FALSE(row("Feed", "2")->listed());
    auto tech = row("SavedSearch", "5");
    EXPECT_FALSE(tech->listed());
    EXPECT_EQ(tech->unreadCount(), 0);
    // A dropped stream also loses its members, and with them its unread count, although item 10
    // was a member after the first sync.
    EXPECT_TRUE(std::dynamic_pointer_cast<SavedSearch>(tech->representedObject())->descending().objects().empty());
}

// A run cancelled while its starred ids are listed: that answer belongs to the cancelled run and ends no other (the
// next run, waiting for its subscriptions, is not done), nor does it become the next run's starred set.
TEST_F(FeedWranglerSync, ACancelledRunsLateAnswerEndsNoLaterRun) {
    addItem(10, false, false);
    // Matches only the first page of the starred listing; the unread and read listings use the
    // same path and must not be caught.
    const auto starredIds = [](const test::FakeServer::Request& request) {
        return request.path == "/api/v2/feed_items/list_ids" && request.parameter("starred") == "true" &&
               request.parameter("offset") == "0";
    };
    const auto ends = test::syncCancelledWhileWaiting(*connector, server.server(), starredIds,
                                                      test::FakeServer::pathIs("/api/v2/subscriptions/list"),
                                                      [&] { addItem(11, false, true); });
    test::expectTheNextRunEndedOnItsOwn(ends, "its subscriptions were", "listed its own starred ids");
    ASSERT_NE(item(11), nullptr) << "the next run's items were stored";
    EXPECT_EQ(item(11)->unread(), 1);
    EXPECT_EQ(item(11)->starred(), 1);
}

// 2500 ids fill two pages and half of a third, which shows how the listing goes on after a page
// that is not full.
TEST_F(FeedWranglerSync, IdsAreListedAThousandAtATimeUntilAnEmptyPage) {
    // Zero days means no read items are listed, so the ids gathered are the 2500 unread ones.
    setMaxArchive(0);
    // Each item is one second older than the one before it, and all are unread by default.
    for (std::int64_t id = 1; id <= 2500; ++id)
        server.addItem({.id = id, .feed = 1, .publishedAt = now - static_cast<double>(id)});
    // The items themselves answer empty: what counts here is which ids the listing gathered.
    server.answerPath("POST", "feed_items/get",
                      FeedWranglerServer::envelope({{"feed_items", nlohmann::json::array()}}));
    ASSERT_TRUE(runSync());
    std::vector<std::string> unreadOffsets;
    // The starred listing uses the same path, so only requests with read set to false are counted.
    for (const auto& listing : listings())
        if (listing.count("read") && listing.at("read") == "false") {
            EXPECT_EQ(listing.at("limit"), "1000");
            unreadOffsets.push_back(listing.at("offset"));
        }
    // The pages hold 1000, 1000, 500 and 0 ids. The half-full third page does not end the listing,
    // and the offset moves on by the limit, to 3000, not by the number of ids received.
    EXPECT_EQ(unreadOffsets, (std::vector<std::string>{"0", "1000", "2000", "3000"}));
    std::set<std::string> asked;
    const auto batches = server.requests("feed_items/get");
    for (const auto& request : batches) {
        const auto ids = request.parameter("feed_item_ids").value_or("");
        std::size_t start = 0, count = 0;
        while (start <= ids.size()) {
            // Without a further comma find gives npos, which min turns into the end of the string.
            // For "1,2" the loop takes "1", moves to 2, takes "2", moves to 4 and stops, as 4 is
            // past the size of 3.
            const auto comma = std::min(ids.find(',', start), ids.size());
            asked.insert(ids.substr(start, comma - start));
            ++count;
            start = comma + 1;
        }
        EXPECT_EQ(count, 100u) << "batches of 100, joined by \",\"";
    }
    EXPECT_EQ(batches.size(), 25u);
    // 25 batches of 100 make 2500 ids asked for. As many distinct ones means that none was asked
    // for twice and none was left out.
    EXPECT_EQ(asked.size(), 2500u);
    EXPECT_TRUE(asked.contains("1") && asked.contains("2500"));
}

TEST_F(FeedWranglerSync, TheReadWindowFollowsTheArchiveSetting) {
    // Seven days are 604800 seconds, and 1000000000 minus 604800 is 999395200; the fraction of the
    // clock is dropped. For -1 the difference is 2592000 seconds, which is 30 days.
    EXPECT_EQ(ServiceFeedWrangler::readWindowStart(7, 1'000'000'000.75), "999395200");
    EXPECT_EQ(ServiceFeedWrangler::readWindowStart(-1, 1'000'000'000.75), "997408000");
    EXPECT_EQ(ServiceFeedWrangler::readWindowStart(0, 1'000'000'000.75), std::nullopt);

    // Read, not starred and three days old, so it is inside the seven-day window.
    addItem(13, true, false, 3 * 24);
    for (const std::int64_t days : {7, 0}) {
        SCOPED_TRACE(days);
        setMaxArchive(days);
        // The server's log keeps growing over both rounds, so each round looks only at the
        // listings after this count.
        const auto before = listings().size();
        const double start = platform::secondsSince1970();
        ASSERT_TRUE(runSync());
        std::vector<std::map<std::string, std::string>> readListings;
        const auto all = listings();
        for (auto listing = all.begin() + static_cast<std::ptrdiff_t>(before); listing != all.end(); ++listing)
            if (listing->count("read") && listing->at("read") == "true")
                readListings.push_back(*listing);
        if (days == 0) {
            EXPECT_TRUE(readListings.empty()) << "no read items kept, none asked for";
            continue;
        }
        ASSERT_FALSE(readListings.empty());
        // Starred items have a listing of their own, so the read listing asks only for those
        // without a star.
        EXPECT_EQ(readListings[0].at("starred"), "false");
        const double since = std::stod(readListings[0].at("published_since"));
        // The start of the window is a whole number of seconds, so the lower bound has to be
        // rounded down as well; with the fraction kept, a correct value could fall just below it.
        EXPECT_GE(since, std::floor(start) - 604800);
        EXPECT_LE(since, platform::secondsSince1970() - 604800);
        ASSERT_NE(item(13), nullptr);
        EXPECT_EQ(item(13)->unread(), 0);
    }
}

// Each case spoils a single answer and leaves the rest of the server working, so the sync has to
// fail at that one step.
TEST_F(FeedWranglerSync, ABadAnswerFailsTheSyncWithoutStoringTheItems) {
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        test::FakeServer::Response answer;
        bool decodingError; // else a failure without an error, or the status's for a status other than 200
    };
    // The flag is pasted in as raw JSON, so "0" gives a number where a boolean belongs. The other
    // members have the right types, leaving the flag as the only reason for refusal.
    auto itemList = [](const char* read) {
        auto item = nlohmann::ordered_json::parse(
            std::string(R"({"feed_item_id": 10, "feed_id": 1, "published_at": 5, "starred": false, "read": )") + read +
            "}");
        return FeedWranglerServer::envelope({{"feed_items", {item}}});
    };
    const Case cases[] = {
        {"no feeds", "GET", "subscriptions/list", FeedWranglerServer::envelope({}), false},
        {"no streams", "GET", "streams/list", FeedWranglerServer::envelope({}), false},
        {"read as 0", "POST", "feed_items/get", itemList("0"), true},
        {"read as 1", "POST", "feed_items/get", itemList("1"), true},
        {"a failed envelope", "GET", "feed_items/list_ids",
         FeedWranglerServer::envelope({}, "failure", "Something broke"), false},
        {"a 500 with a success body", "GET", "subscriptions/list",
         FeedWranglerServer::envelope({{"feeds", nlohmann::ordered_json::array()}}, "success", std::nullopt, 500),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so the answer overridden in one case does not reach the
        // next.
        FeedWranglerServer other;
        other.addFeed({.id = 1, .title = "One", .feedURL = "https://one.example/feed"});
        other.addItem({.id = 10, .feed = 1, .publishedAt = now - 60});
        other.answerPath(c.method, c.path, c.answer);
        platform::UserDefaults::standard()->set(other.apiBase(), ServiceFeedWrangler::kAPIBaseKey);
        signIn(FeedWranglerServer::kToken);
        EXPECT_FALSE(runSync());
        const auto reports = connector->syncReports();
        // One report in each case means that a failing run reports once, and that reports of
        // earlier cases are not carried over.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].success);
        const int status = c.answer.status;
        // An error is expected for a body that does not decode and for a status other than 200.
        // The remaining cases fail without one.
        ASSERT_EQ(reports[0].error.has_value(), c.decodingError || status != 200);
        if (c.decodingError) {
            EXPECT_EQ(reports[0].error->domain, services::kDecodingErrorDomain);
        } else if (status != 200) {
            // The body of this case is a valid success, so the status alone must be enough to fail
            // the sync.
            EXPECT_EQ(*reports[0].error, httpStatusError(status));
        }
        // Even when the bad answer comes as late as the fetch of the items, item 10 must not be
        // stored.
        EXPECT_EQ(item(10), nullptr);
    }
}

TEST_F(FeedWranglerSync, ARefusedTokenFailsTheRunWithUnableToSignIn) {
    addItem(10, false, false);
    signIn("expired");
    EXPECT_FALSE(runSync());
    const auto reports = connector->syncReports();
    ASSERT_GE(reports.size(), 1u) << "the step's own, then the prompt's cancel";
    EXPECT_FALSE(reports[0].success);
    // The first report is the one that counts, because it carries the reason the run failed.
    EXPECT_EQ(reports[0].error, unableToSignInError());
    EXPECT_EQ(reports[0].error->message, "Unable to sign in.");
    // The refusal comes before anything is stored, so not even the feed has a row.
    EXPECT_EQ(row("Feed", "1"), nullptr);
}

TEST_F(FeedWranglerSync, AListingThatNeverEndsIsStopped) {
    struct Case {
        const char* name;
        bool repeats; // else each page is new
        std::size_t requests;
    };
    // A page that repeats known ids ends the listing at the second request. Pages that keep
    // bringing new ids are ended only by the cap, which is set to 12 below.
    const Case cases[] = {{"the same page again", true, 2}, {"new pages without end", false, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedWranglerServer other;
        other.answerPath("GET", "feed_items/list_ids", [repeats = c.repeats](const test::FakeServer::Request& request) {
            const auto offset = std::stoll(request.parameter("offset").value_or("0"));
            // The repeating server gives id 1 for any offset. The other one derives the id from
            // the offset, 0 giving 1 and 1000 giving 1001, so each page looks new.
            const auto id = repeats ? 1 : offset + 1;
            return FeedWranglerServer::envelope({{"feed_items", {{{"feed_item_id", id}}}}});
        });
        platform::UserDefaults::standard()->set(other.apiBase(), ServiceFeedWrangler::kAPIBaseKey);
        signIn(FeedWranglerServer::kToken);
        // Set after signIn and before the run, in each round, so the number of requests expected
        // above applies to this run.
        connector->pageCap = 12;
        auto synced = runSync();
        ASSERT_FALSE(synced);
        EXPECT_TRUE(isSilentFailure(synced.error()));
        // The count takes in the id listings of the whole run, so it also shows that no other
        // listing was started once this one had failed.
        EXPECT_EQ(other.requests("feed_items/list_ids").size(), c.requests);
        // Ids from a listing that was cut short are not used: the run ends before any item is
        // fetched.
        EXPECT_TRUE(other.requests("feed_items/get").empty());
    }
}

} // namespace
} // namespace tarvel
