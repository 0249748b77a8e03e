/*
 * Runs whole syncs of a Feedbin connector against a loopback server and checks three things
 * afterwards: the rows in the store, the requests the server recorded, and what the sync step
 * reported. A typical test edits the server's state, calls runSync from the fixture's account,
 * then reads back through the small lookup helpers, which query the store anew on each call. The
 * store, server and connector belong to one account object, whose construction and teardown order
 * matters because the connector uses the other two. Tests that need a particular moment inside a
 * run get it from a hook, either in the connector before the first entry page or in the server
 * when a page is asked for.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/objectdb/Database.h"
#include "platform/support/SecondsSince1970.h"
#include "services/common/JSONDecoding.h"
#include "services/common/testsupport/ServiceTestAccounts.h"
#include "services/feedbin/ServiceFeedbin.h"
#include "services/feedbin/testsupport/FeedbinServer.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/SavedSearch.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using test::FakeServer;
using test::FeedbinServer;

// The connector, keeping what its sync step reported, with a hook before the entry pages and its page cap settable.
class ReportingFeedbin final : public test::ReportingConnector<ServiceFeedbin> {
public:
    using ReportingConnector::ReportingConnector;
    // The hook runs to its end before the base method starts, so whatever it changes (the account
    // removed, the run cancelled) is already in force when page 1 would be requested. Later pages
    // skip it.
    void fetchEntries(std::uint64_t run, std::int64_t page, std::optional<std::string> since,
                      std::function<void()> completion) override {
        if (page == 1 && beforeEntries)
            beforeEntries();
        ServiceFeedbin::fetchEntries(run, page, std::move(since), std::move(completion));
    }
    std::function<void()> beforeEntries; // main
    // Starts at the connector's own limit; a test lowers it to reach the cap after a few requests.
    std::int64_t pageCap = kMaxEntryPages;

protected:
    std::int64_t maxEntryPages() const override { return pageCap; }
};

// One Feedbin account signed in against a loopback Feedbin, in a store of its own.
struct FeedbinSyncAccount {
    // The server's address, the keychain backend, the user row and the password are all in place
    // before the connector is created. The user row has to come first in any case, since the
    // connector is built from the dereferenced lookup of it.
    FeedbinSyncAccount() {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedbin::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        FeedbinServer::addAccount();
        EXPECT_TRUE(
            accountKeychainItem("Feedbin", FeedbinServer::kUsername).savePassword(FeedbinServer::kPassword, true));
        connector =
            ServiceConnector::create<ReportingFeedbin>(*Store::realm()->object<User>(FeedbinServer::accountId()));
    }
    // Runs are settled while the connector, keychain and server still exist; only then is the
    // connector dropped and the global state (keychain backend, API base) put back, so that the
    // next account starts without it.
    ~FeedbinSyncAccount() {
        test::settleRuns();
        connector.reset();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceFeedbin::kAPIBaseKey);
    }

    // One full run, from main: edits, sync, clean.
    Result<> runSync() { return test::syncToEnd(*connector); }

    // Members are destroyed in reverse order, so the store, declared first, outlives the server
    // and everything else here.
    test::TempStore store;
    FeedbinServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<ReportingFeedbin> connector;
};

std::shared_ptr<User> account() {
    return Store::realm()->object<User>(FeedbinServer::accountId());
}

// Yields null when the store has no such row, which tests use to tell a removed row from an
// unlisted one.
std::shared_ptr<Stream> row(std::string_view type, std::string_view extId) {
    return Store::realm()->object<Stream>(Streamable::identifier(FeedbinServer::accountId(), type, extId));
}

// An item's key is the account id, a slash and the entry id, so this lookup needs no feed.
std::shared_ptr<Item> item(std::string_view extId) {
    return Store::realm()->object<Item>(FeedbinServer::accountId() + "/" + std::string(extId));
}

// A folder that is missing gives the same empty set as one without feeds. Feeds are compared as a
// set because their order in the folder is not under test.
std::set<std::string> members(std::string_view folder) {
    std::set<std::string> out;
    if (auto found =
            Store::realm()->object<Folder>(Streamable::identifier(FeedbinServer::accountId(), "Folder", folder)))
        for (const auto& feed : found->feeds())
            out.insert(feed->extId());
    return out;
}

// Keeps the order of descending(), unlike members(), so a comparison with this list also checks
// the sorting. A search that is missing gives an empty list.
std::vector<std::string> searchItems(std::string_view id) {
    std::vector<std::string> out;
    auto search =
        Store::realm()->object<SavedSearch>(Streamable::identifier(FeedbinServer::accountId(), "SavedSearch", id));
    if (search)
        for (const auto& stored : search->descending())
            out.push_back(stored->extId());
    return out;
}

// Counts every item in the store, whatever its account or feed; that works here because each store
// holds a single account.
std::size_t storedItems() {
    return Store::realm()->query<Item>().objects().size();
}

// The entry date of a moment `hours` before now.
std::string hoursAgo(double hours) {
    // Hours become seconds, and seconds become the microseconds the formatter takes: 0.5 hours is
    // 1800 seconds, or 1,800,000,000 microseconds before now.
    return ServiceFeedbin::formatEntryDate(
        static_cast<std::int64_t>((platform::secondsSince1970() - hours * 3600) * 1e6));
}

// `count` entries of feed 47, created one minute apart, the newest first, with ids from 10000.
nlohmann::json recentEntries(int count) {
    // Index 0 is one hour old and each further index adds a sixtieth of an hour, so index 249 is
    // about 5 hours and 9 minutes old. Even the largest list used here therefore lies well inside
    // a seven-day archive.
    auto entries = nlohmann::json::array();
    for (int index = 0; index < count; ++index)
        entries.push_back({{"id", 10000 + index},
                           {"feed_id", 47},
                           {"title", "Entry " + std::to_string(index)},
                           {"url", "https://smallfires.example.net/" + std::to_string(index)},
                           {"content", "<p>Entry " + std::to_string(index) + "</p>"},
                           {"published", hoursAgo(1 + index / 60.0)},
                           {"created_at", hoursAgo(1 + index / 60.0)}});
    return entries;
}

// GoogleTest builds a new fixture object for each test, so no rows, recorded requests or
// validators carry over. The reference must stay below the account it is bound to.
class FeedbinSync : public ::testing::Test {
protected:
    FeedbinSyncAccount feedbin;
    FeedbinServer& server = feedbin.server;
};

TEST_F(FeedbinSync, AFirstSyncStoresEverythingAndASecondOneOnlyWhatChanged) {
    // Index 0 becomes one hour old, index 1 two hours and so on, which makes entries[0] the
    // newest. The check of "since" further down relies on that.
    server.edit([](FeedbinServer::State& state) {
        // Created lately, so the pages bring them; the recorded dates would fall before the archive's start.
        for (std::size_t index = 0; index < state.entries.size(); ++index)
            state.entries[index]["created_at"] = hoursAgo(1.0 + static_cast<double>(index));
    });
    ASSERT_TRUE(feedbin.runSync());

    // A feed row is keyed by the feed id, while the subscription id is kept beside it as data:
    // feed 47 has subscription 525. The id 5000000047 does not fit in 32 bits, so it would show a
    // narrowing on the way.
    for (const auto& [feedId, subscriptionId] : {std::pair{"47", "525"}, {"5000000047", "526"}, {"135", "527"}}) {
        SCOPED_TRACE(feedId);
        ASSERT_NE(row("Feed", feedId), nullptr);
        EXPECT_TRUE(row("Feed", feedId)->listed());
        EXPECT_EQ(row("Feed", feedId)->dataValue("id"), subscriptionId);
    }
    EXPECT_EQ(row("Feed", "135")->title(), "Harbour Log");
    EXPECT_EQ(members("Tech"), (std::set<std::string>{"47", "135"}));
    EXPECT_EQ(members("Boats & Sea"), (std::set<std::string>{"135"}));
    using Dictionary = ObjectDataViews::StringDictionary;
    // The dictionary maps each feed id to the id of its tagging in that folder. Feed 135 is in two
    // folders and so has two taggings, 5 in one and 6 in the other; the server deletes a tagging
    // by that id alone.
    EXPECT_EQ(row("Folder", "Tech")->stringDictionary("taggings"), (Dictionary{{"47", "4"}, {"135", "5"}}));
    EXPECT_EQ(row("Folder", "Boats & Sea")->stringDictionary("taggings"), (Dictionary{{"135", "6"}}));
    ASSERT_NE(row("SavedSearch", "2"), nullptr);
    EXPECT_EQ(row("SavedSearch", "2")->title(), "Ferries");
    EXPECT_EQ(row("SavedSearch", "2")->dataValue("query"), "ferry OR ferries");

    // All the recorded entries arrive, including the one whose id needs more than 32 bits.
    ASSERT_EQ(storedItems(), 3u);
    EXPECT_EQ(item("2077")->unread(), 1);
    EXPECT_EQ(item("2078")->starred(), 1);
    EXPECT_EQ(item("4294967297123")->unread(), 1);
    EXPECT_EQ(row("Feed", "47")->unreadCount(), 1);
    EXPECT_EQ(row("Feed", "47")->starredCount(), 1);
    EXPECT_EQ(row("Folder", "Tech")->unreadCount(), 2);
    EXPECT_EQ(searchItems("2"), (std::vector<std::string>{"2078", "2077"})) << "newest first";
    EXPECT_EQ(row("SavedSearch", "2")->unreadCount(), 2);
    EXPECT_EQ(account()->dataValue("since"), server.state().entries[0]["created_at"]) << "the latest creation";
    EXPECT_TRUE(account()->lastSync());
    // The validators of a list are stored with the account under "h-" and the list's name. This
    // copy is kept to compare with the header that the second sync sends.
    const auto validators = account()->stringDictionary("h-subscriptions");
    ASSERT_TRUE(validators && validators->contains("If-None-Match"));

    // Unchanged subscriptions answer 304 and are left alone (the local title stays); changed taggings are stored.
    test::writeAndWait([](platform::Database& database) {
        // The server never sends this title, so finding it after the second sync proves that the
        // row was not written again from the list.
        database.object<Stream>(Streamable::identifier(FeedbinServer::accountId(), "Feed", "47"))->setTitle("Mine");
    });
    server.edit([](FeedbinServer::State& state) {
        // Compared with the first sync, taggings 4 and 6 are gone, 5 stays and 7 is new. Feed 47
        // thus moves from Tech to Fire, and "Boats & Sea" loses its only tagging.
        state.taggings = nlohmann::json::parse(R"([{"id": 5, "feed_id": 135, "name": "Tech"},
                                                   {"id": 7, "feed_id": 47, "name": "Fire"}])");
    });
    ASSERT_TRUE(feedbin.runSync());
    // The server's record spans both syncs, so index 0 is the first sync's read and index 1 the
    // second's.
    const auto reads = server.requests("subscriptions.json");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].header("If-None-Match"), validators->at("If-None-Match")) << "the stored validator sent back";
    EXPECT_EQ(row("Feed", "47")->title(), "Mine");
    EXPECT_TRUE(row("Feed", "47")->listed());
    EXPECT_EQ(members("Tech"), (std::set<std::string>{"135"}));
    EXPECT_EQ(members("Fire"), (std::set<std::string>{"47"}));
    EXPECT_EQ(row("Folder", "Tech")->stringDictionary("taggings"), (Dictionary{{"135", "5"}}));
    // Either outcome is accepted: the row removed, or kept but no longer listed.
    auto gone = row("Folder", "Boats & Sea");
    EXPECT_TRUE(!gone || !gone->listed()) << "a folder the taggings no longer name goes";
}

TEST_F(FeedbinSync, EntryPagesShareOneSinceFromTheArchiveWindowAndStopAtTheEmptyOne) {
    // At 100 entries a page, 250 make pages of 100, 100 and 50, and only the empty fourth page
    // tells the connector to stop. The two unread ids are the first and the last entry, so they
    // fall on pages 1 and 3.
    server.edit([](FeedbinServer::State& state) {
        state.entries = recentEntries(250);
        state.unread = {10000, 10249};
        state.starred = {};
    });
    // Must be set before the run: with no "since" stored yet, the archive length of seven days
    // decides where the pages start.
    User::Defaults::forUser(*account())->set(std::int64_t{7}, User::Defaults::Key::syncingMaxArchive);
    const double before = platform::secondsSince1970();
    ASSERT_TRUE(feedbin.runSync());
    const double after = platform::secondsSince1970();

    const auto pages = server.requests("entries.json");
    ASSERT_EQ(pages.size(), 4u) << "three pages and the empty one";
    const auto since = pages[0].parameter("since");
    ASSERT_TRUE(since);
    const auto sent = ServiceFeedbin::parseEntryDate(*since);
    ASSERT_TRUE(sent);
    // Seven days are 604800 seconds. The connector takes its own "now" somewhere between the two
    // readings, hence a range, widened by a second at each end.
    EXPECT_GE(static_cast<double>(*sent) / 1e6, before - 604800 - 1);
    EXPECT_LE(static_cast<double>(*sent) / 1e6, after - 604800 + 1);
    // Sharing one "since" matters because the server filters before it pages. Had page 2 carried
    // the newest date from page 1, no entry would pass the filter and the 150 entries after page 1
    // would be missing.
    for (std::size_t index = 0; index < pages.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(pages[index].parameter("page"), std::to_string(index + 1));
        EXPECT_EQ(pages[index].parameter("per_page"), "100");
        EXPECT_EQ(pages[index].parameter("mode"), "extended");
        EXPECT_EQ(pages[index].parameter("since"), since);
    }
    EXPECT_EQ(storedItems(), 250u);
    EXPECT_EQ(item("10000")->unread(), 1) << "the state from the id lists";
    EXPECT_EQ(item("10001")->unread(), 0);
    EXPECT_EQ(account()->dataValue("since"), server.state().entries[0]["created_at"]) << "the first, not the last";
}

TEST_F(FeedbinSync, A404PageIsEmptyAndEntriesFetchedByIdMoveSinceOnAsText) {
    test::writeAndWait([](platform::Database& database) {
        // With a stored "since" the archive window plays no part, and the request must carry this
        // text unchanged.
        database.object<User>(FeedbinServer::accountId())->setDataValue("2013-01-01T00:00:00.000000Z", "since");
    });
    server.edit([](FeedbinServer::State& state) {
        // The paged requests bring nothing, so all three unread ids are missing from the store and
        // have to be fetched by id. The status does not touch requests that carry ids.
        state.entryPagesStatus = 404;
        state.entries[1]["created_at"] = "Tuesday"; // no date: text-larger than any, yet it must not become "since"
        state.unread = {2077, 2078, 4294967297123};
    });
    ASSERT_TRUE(feedbin.runSync());

    const auto requests = server.requests("entries.json");
    ASSERT_EQ(requests.size(), 2u) << "page 1, then the missing entries";
    EXPECT_EQ(requests[0].parameter("since"), "2013-01-01T00:00:00.000000Z") << "the stored one";
    const auto ids = requests[1].parameter("ids").value_or("");
    std::set<std::string> asked;
    // Splits the list at its commas. A last piece without a comma ends at the text's size, which
    // moves start past it and ends the loop. The pieces go into a set, as the order of the ids
    // does not matter.
    for (std::size_t start = 0; start <= ids.size();) {
        const auto comma = std::min(ids.find(',', start), ids.size());
        asked.insert(ids.substr(start, comma - start));
        start = comma + 1;
    }
    EXPECT_EQ(asked, (std::set<std::string>{"2077", "2078", "4294967297123"})) << ids;
    EXPECT_EQ(requests[1].parameter("mode"), "extended");
    EXPECT_EQ(storedItems(), 3u);
    // The latest creation date among the entries that have a readable one, kept down to its last
    // microsecond.
    EXPECT_EQ(account()->dataValue("since"), "2013-02-20T09:00:00.000001Z");
}

// The proof is a deliberate wait: the page 1 hook blocks the store's writer, and only the arrival
// of page 2 releases it. A connector that waited for page 1 to be stored before asking for page 2
// would leave the block to time out after 20 seconds, with releasedByPageTwo false.
TEST_F(FeedbinSync, TheNextPageIsAskedForBeforeThisOneIsCommitted) {
    server.edit([](FeedbinServer::State& state) { state.entries = recentEntries(150); });
    std::mutex lock;
    std::condition_variable changed;
    bool pageTwoArrived = false;
    bool releasedByPageTwo = false;
    server.onEntryPage([&](int page) {
        if (page == 1) {
            // Holds the writer, so page 1's store waits behind this block until page 2 has been asked for.
            Store::IO::writer()->perform(false, [&](platform::Database&) {
                std::unique_lock guard(lock);
                // The predicate also covers a page 2 that arrives before this wait begins, as the
                // flag is then already set and no notification is needed.
                releasedByPageTwo = changed.wait_for(guard, std::chrono::seconds(20), [&] { return pageTwoArrived; });
            });
        } else if (page == 2) {
            std::lock_guard guard(lock);
            pageTwoArrived = true;
            changed.notify_all();
        }
    });
    ASSERT_TRUE(feedbin.runSync());
    // The hook refers to locals of this test, which go out of scope before the fixture's server
    // does, so it is taken out here.
    server.onEntryPage({});
    EXPECT_TRUE(releasedByPageTwo);
    EXPECT_EQ(storedItems(), 150u);
}

TEST_F(FeedbinSync, PagingThatNeverEndsStopsAtTheCapWithAFailure) {
    server.edit([](FeedbinServer::State& state) {
        // Each page repeats the same two entries, so no empty page ever comes. With the cap at 3,
        // pages 1 to 3 are asked for and page 4 is not.
        state.entries = recentEntries(2);
        state.endlessPage = 2;
    });
    feedbin.connector->pageCap = 3;
    EXPECT_FALSE(feedbin.runSync());
    EXPECT_EQ(server.requests("entries.json").size(), 3u);
    const auto reports = feedbin.connector->syncReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].success);
    // Reaching the cap is a failure without an error, as no request went wrong.
    EXPECT_EQ(reports[0].error, std::nullopt);
}

TEST_F(FeedbinSync, AnAccountGoneBeforeTheEntryPagesEndsThePhase) {
    // The removal is waited for, so the account is certainly gone when the base method goes on to
    // the first page.
    feedbin.connector->beforeEntries = [] {
        test::writeAndWait(
            [](platform::Database& database) { database.remove(database.object<User>(FeedbinServer::accountId())); });
    };
    EXPECT_FALSE(feedbin.runSync()) << "the run ends instead of staying in its sync phase";
    const auto reports = feedbin.connector->syncReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].success);
    EXPECT_EQ(reports[0].error, std::nullopt);
    EXPECT_TRUE(server.requests("entries.json").empty());
}

TEST_F(FeedbinSync, AStoppedRunAsksNothingMoreAndReportsNothing) {
    // The raw pointer is deliberate: the hook is stored in the connector, and a shared pointer
    // captured here would keep the connector alive through itself.
    feedbin.connector->beforeEntries = [connector = feedbin.connector.get()] { connector->syncer()->cancel(); };
    EXPECT_FALSE(feedbin.runSync());
    // A cancelled run differs from a failed one here: a failure leaves one report, a cancellation
    // none.
    EXPECT_TRUE(feedbin.connector->syncReports().empty());
    EXPECT_TRUE(server.requests("entries.json").empty());
    EXPECT_TRUE(server.requests("saved_searches/1.json").empty());
    EXPECT_FALSE(account()->lastSync());
}

// A run cancelled while its last request, a saved search's page, waits: that answer belongs to the cancelled run and
// ends no other (the next run, waiting for its subscriptions, is not done), nor is it stored with the next run's sets.
TEST_F(FeedbinSync, ACancelledRunsLateAnswerEndsNoLaterRun) {
    server.edit([](FeedbinServer::State& state) {
        for (std::size_t index = 0; index < state.entries.size(); ++index)
            state.entries[index]["created_at"] = hoursAgo(1.0 + static_cast<double>(index));
    });
    const auto ends = test::syncCancelledWhileWaiting(*feedbin.connector, server.server(),
                                                      FakeServer::pathIs("/v2/saved_searches/2.json"),
                                                      FakeServer::pathIs("/v2/subscriptions.json"), [&] {
                                                          server.edit([](FeedbinServer::State& state) {
                                                              auto later = recentEntries(1)[0];
                                                              // Half an hour old, the added entry is newer than
                                                              // the recorded ones, which are one to three hours
                                                              // old, and so it also passes a "since" taken from
                                                              // them. Its unread mark lets the test see that the
                                                              // next run's id lists were applied too.
                                                              later["created_at"] = hoursAgo(0.5);
                                                              state.entries.push_back(later);
                                                              state.unread.insert(10000);
                                                          });
                                                      });
    test::expectTheNextRunEndedOnItsOwn(ends, "its lists were", "read its own saved search");
    ASSERT_NE(item("10000"), nullptr) << "the next run's entries were stored";
    EXPECT_EQ(item("10000")->unread(), 1);
    EXPECT_EQ(searchItems("2"), (std::vector<std::string>{"2078", "2077"}));
    // One request from each run: the cancelled one's, answered late, and the next run's own.
    EXPECT_EQ(server.requests("saved_searches/2.json").size(), 2u);
}

TEST_F(FeedbinSync, SavedSearchesReadAtMostFivePagesAndA304KeepsTheirItems) {
    server.edit([](FeedbinServer::State& state) {
        // 2077 and 599 made-up ids from 100000 to 100598 fill six pages of 100, one more than the
        // connector may read. No entry has a made-up id, so the search can end up with 2077 only.
        std::vector<std::int64_t> many{2077};
        for (std::int64_t id = 100000; many.size() < 600; ++id)
            many.push_back(id);
        state.searchIds[1] = many;
    });
    ASSERT_TRUE(feedbin.runSync());
    const auto pages = server.requests("saved_searches/1.json");
    ASSERT_EQ(pages.size(), 5u);
    // The first page is asked for without a page number; the later ones name theirs.
    EXPECT_EQ(pages[0].parameter("page"), std::nullopt);
    EXPECT_EQ(pages[4].parameter("page"), "5");
    EXPECT_EQ(pages[4].header("If-None-Match"), std::nullopt) << "only page 1 is conditional";
    EXPECT_EQ(searchItems("1"), (std::vector<std::string>{"2077"})) << "the stored ones among the ids";
    EXPECT_EQ(searchItems("2"), (std::vector<std::string>{"2078", "2077"}));
    const auto validators = account()->stringDictionary("h-saved_search_2");
    ASSERT_TRUE(validators && validators->contains("If-None-Match"));

    server.edit([](FeedbinServer::State& state) {
        // The list really changes, which by itself would bring a new tag and a full answer; the
        // notModified mark forces a 304 all the same. If the connector took the items from
        // anywhere but its store, 2077 would disappear.
        state.searchIds[2] = {2078};
        state.notModified.insert("saved_searches/2.json");
    });
    ASSERT_TRUE(feedbin.runSync());
    const auto second = server.requests("saved_searches/2.json");
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].header("If-None-Match"), validators->at("If-None-Match"));
    EXPECT_EQ(searchItems("2"), (std::vector<std::string>{"2078", "2077"})) << "a 304 leaves the items as they were";
}

// What one failing answer does to a first sync.
TEST(FeedbinSyncFailures, EndThePhaseOrLeaveTheirListUnchanged) {
    // One row of the table: the answer to break and what the run must then leave behind.
    struct FailureCase {
        const char* path;
        int status; // answered with an error document, which no list decodes from
        // Expected both of the whole run and of the sync step's report.
        bool synced;
        std::optional<Error> error; // of the phase's end
        bool feedsStored;           // as listed subscriptions
    };
    // Made by the decoder itself from a body that is no JSON list, so the table compares with the
    // decoder's own domain and code.
    const auto unreadable = services::decodeListBody("<html>", &services::int64Value).error();
    // Rows follow the sync's progress. A failure in the subscriptions or taggings leaves no feed
    // listed; one in the id lists, entries or searches comes after the feeds were stored, and they
    // stay.
    const FailureCase cases[] = {
        {"subscriptions.json", 500, false, httpStatusError(500), false},
        {"subscriptions.json", 200, true, std::nullopt, false},     // taken as unchanged
        {"taggings.json", 503, false, httpStatusError(503), false}, // the lists are stored together
        {"unread_entries.json", 200, false, unreadable, true},
        {"starred_entries.json", 304, false, httpStatusError(304), true},
        {"entries.json", 200, false, unreadable, true},
        {"saved_searches/2.json", 500, false, httpStatusError(500), true},
    };
    platform::ManualClock clock; // a 503 is asked again after a pause
    // Declared after the clock it refers to, so the override ends before the clock does.
    platform::ClockOverride useClock(clock);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.status));
        // A new account for each row makes every case a first sync, with no validators or feeds
        // from the row before.
        FeedbinSyncAccount feedbin;
        // The failure lasts for the whole run, so a request that is repeated fails again. The run
        // still has to report once.
        feedbin.server.failPath("GET", c.path, c.status);
        EXPECT_EQ(test::syncToEnd(*feedbin.connector, clock).has_value(), c.synced);
        const auto reports = feedbin.connector->syncReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].success, c.synced);
        EXPECT_EQ(reports[0].error.has_value(), c.error.has_value());
        // Both are tested first, so a missing error shows up as the failed expectation above and
        // not as a read of an empty optional.
        if (reports[0].error && c.error) {
            EXPECT_EQ(reports[0].error->domain, c.error->domain);
            EXPECT_EQ(reports[0].error->code, c.error->code);
        }
        const auto feed = row("Feed", "47"); // an article of a feed not listed makes it a hidden row
        EXPECT_EQ(feed && feed->listed(), c.feedsStored);
        // Validators are kept only for a list that was read, and only by a sync that succeeded.
        EXPECT_EQ(account()->stringDictionary("h-subscriptions").has_value(), c.synced && c.feedsStored);
    }
}

} // namespace
} // namespace tarvel
