#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/OAuth2Accounts.h"
#include "services/common/testsupport/ServiceTestAccounts.h"
#include "services/newsblur/ServiceNewsBlur.h"
#include "services/newsblur/testsupport/NewsBlurServer.h"
#include "store/Edit.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using test::NewsBlurServer;
using test::onMainUntilDone;

const std::string kSyncAccount = "NewsBlur/42";

// The connector, keeping what its sync step reported: the run itself turns "Unable to sign in." into a sign-in
// prompt, whose cancel is then the run's error.
using ReportingNewsBlur = test::ReportingConnector<ServiceNewsBlur>;

class NewsBlurSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceNewsBlur::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        ASSERT_TRUE(test::addOAuth2Account(
            "NewsBlur", "42",
            {.oauthToken = NewsBlurServer::kFirstToken, .oauthRefreshToken = NewsBlurServer::kRefreshToken}));
        connector = ServiceConnector::create<ReportingNewsBlur>(*Store::realm()->object<User>(kSyncAccount));
        ASSERT_TRUE(connector->isAuthenticated());
        server.clear();
    }
    void TearDown() override {
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceNewsBlur::kAPIBaseKey);
    }

    // One full run, from main: edits, sync, clean.
    Result<> runSync() { return test::syncToEnd(*connector); }

    static std::string feedId(std::string_view extId) { return Streamable::identifier(kSyncAccount, "Feed", extId); }
    static std::string folderId(std::string_view name) { return Streamable::identifier(kSyncAccount, "Folder", name); }
    std::shared_ptr<Stream> row(const std::string& id) { return Store::realm()->object<Stream>(id); }
    std::set<std::string> members(std::string_view folder) {
        std::set<std::string> out;
        if (auto found = Store::realm()->object<Folder>(folderId(folder)))
            for (const auto& feed : found->feeds())
                out.insert(feed->extId());
        return out;
    }
    std::shared_ptr<Item> item(const std::string& hash) {
        return Store::realm()->object<Item>(kSyncAccount + "/" + hash);
    }
    std::size_t storedFeeds() { return Store::realm()->query<Feed>().objects().size(); }
    std::vector<std::string> postedPaths() {
        std::vector<std::string> out;
        for (const auto& request : server.requests())
            if (request.method == "POST")
                out.push_back(request.path);
        return out;
    }

    test::TempStore store;
    NewsBlurServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<ReportingNewsBlur> connector;
};

TEST_F(NewsBlurSyncTest, AFirstSyncStoresTheTreeAndTheStoriesAndASecondOneTheChanges) {
    server.addFeed({.id = 3, .title = "Three", .address = "https://three.example/feed"});
    server.addFeed({.id = 1, .title = "One", .address = "https://one.example/feed", .link = "https://one.example/"},
                   "Tech");
    server.addFeed({.id = 2, .title = "Two", .address = "https://two.example/feed"}, "Tech");
    server.addFeed({.id = 4, .title = "Four", .address = "https://four.example/feed"}, "Food");
    server.setFolders(nlohmann::ordered_json::parse(R"([3, {"Tech": [1, 2, {"Space": [3]}]}, {"Food": [4]}])"));
    server.addStories(1, 3, true, false);
    server.addStories(2, 2, true, false);
    server.addStories(2, 1, false, true, "t");
    server.addStories(4, 1, true, true);

    ASSERT_TRUE(runSync());
    EXPECT_EQ(storedFeeds(), 4u);
    ASSERT_NE(row(feedId("1")), nullptr);
    EXPECT_EQ(row(feedId("1"))->title(), "One");
    EXPECT_EQ(row(feedId("1"))->link(), "https://one.example/");
    EXPECT_EQ(row(feedId("2"))->link(), "https://two.example") << "from the feed's address";
    EXPECT_EQ(members("Tech"), (std::set<std::string>{"1", "2"})) << "not the nested folder's feed";
    EXPECT_EQ(members("Food"), (std::set<std::string>{"4"}));
    EXPECT_EQ(Store::realm()->object<Folder>(folderId("Space")), nullptr);
    for (const auto* hash : {"1:s0", "1:s1", "1:s2", "2:s0", "2:s1"}) {
        SCOPED_TRACE(hash);
        ASSERT_NE(item(hash), nullptr);
        EXPECT_EQ(item(hash)->unread(), 1);
        EXPECT_EQ(item(hash)->starred(), 0);
    }
    ASSERT_NE(item("2:t0"), nullptr);
    EXPECT_EQ(item("2:t0")->unread(), 0);
    EXPECT_EQ(item("2:t0")->starred(), 1);
    EXPECT_EQ(item("4:s0")->starred(), 1);
    EXPECT_EQ(item("1:s0")->title(), "Story 1:s0");
    EXPECT_EQ(row(feedId("1"))->unreadCount(), 3);
    EXPECT_EQ(row(feedId("2"))->starredCount(), 1);
    EXPECT_EQ(row(folderId("Tech"))->unreadCount(), 5);

    // The service marks one read and drops a feed.
    server.setUnread("1:s0", false);
    server.removeFeed(4);
    ASSERT_TRUE(runSync());
    EXPECT_EQ(item("1:s0")->unread(), 0);
    EXPECT_EQ(item("1:s1")->unread(), 1);
    EXPECT_EQ(row(feedId("1"))->unreadCount(), 2);
    EXPECT_EQ(row(folderId("Tech"))->unreadCount(), 4);
    auto dropped = row(feedId("4"));
    EXPECT_TRUE(!dropped || !dropped->listed());
    auto food = row(folderId("Food"));
    EXPECT_TRUE(!food || !food->listed());
    EXPECT_TRUE(row(feedId("1"))->listed());
    EXPECT_EQ(server.requests("reader/river_stories").size(), 1u) << "the second sync lacks no story";
}

TEST_F(NewsBlurSyncTest, MissingStoriesComeAHundredAtATimeUnreadFirst) {
    server.addFeed({.id = 1, .title = "One", .address = "https://one.example/feed"});
    server.addFeed({.id = 2, .title = "Two", .address = "https://two.example/feed"});
    server.addStories(1, 250, true, false);
    server.addStories(2, 29, false, true);
    server.addStory({{"story_hash", "2:a:b&c"}, {"story_feed_id", 2}, {"story_title", "Odd"}}, false, true);

    ASSERT_TRUE(runSync());
    std::vector<std::size_t> river;
    for (const auto& request : server.requests("reader/river_stories"))
        river.push_back(NewsBlurServer::values(request, "h").size());
    EXPECT_EQ(river, (std::vector<std::size_t>{100, 100, 50}));
    const auto starred = server.requests("reader/starred_stories");
    ASSERT_EQ(starred.size(), 1u);
    const auto hashes = NewsBlurServer::values(starred[0], "h");
    EXPECT_EQ(hashes.size(), 30u);
    EXPECT_NE(std::find(hashes.begin(), hashes.end(), "2:a:b&c"), hashes.end()) << "one value, not a new parameter";
    EXPECT_NE(starred[0].target.find("h=2:a:b%26c"), std::string::npos) << starred[0].target;
    ASSERT_NE(item("2:a:b&c"), nullptr);
    EXPECT_EQ(item("2:a:b&c")->starred(), 1);
    EXPECT_NE(item("1:s249"), nullptr);
    EXPECT_EQ(row(feedId("1"))->unreadCount(), 250);

    std::vector<std::string> order;
    for (const auto& request : server.requests())
        if (request.method == "GET")
            order.push_back(request.path);
    EXPECT_EQ(order.front(), "/reader/feeds");
    EXPECT_EQ(order.back(), "/reader/starred_stories");
}

// A run cancelled while its starred hashes are asked for: that answer belongs to the cancelled run and ends no other
// (the next run, waiting for its feeds, is not done), nor does it become the next run's starred set.
TEST_F(NewsBlurSyncTest, ACancelledRunsLateAnswerEndsNoLaterRun) {
    server.addFeed({.id = 1, .title = "One", .address = "https://one.example/feed"});
    server.addStories(1, 1, true, false);
    const auto ends = test::syncCancelledWhileWaiting(
        *connector, server.server(), test::FakeServer::pathIs("/reader/starred_story_hashes"),
        test::FakeServer::pathIs("/reader/feeds"), [&] { server.addStories(1, 1, true, true, "t"); });
    test::expectTheNextRunEndedOnItsOwn(ends, "its feeds were", "asked for its own starred hashes");
    ASSERT_NE(item("1:t0"), nullptr) << "the next run's stories were stored";
    EXPECT_EQ(item("1:t0")->unread(), 1);
    EXPECT_EQ(item("1:t0")->starred(), 1);
}

TEST_F(NewsBlurSyncTest, AnUnauthenticatedFeedsAnswerWritesNothing) {
    server.addFeed({.id = 1, .title = "One", .address = "https://one.example/feed"});
    server.addStories(1, 2, true, false);
    server.refuseAuthentication("reader/feeds");
    EXPECT_FALSE(runSync());
    const auto reports = connector->syncReports();
    ASSERT_GE(reports.size(), 1u) << "the step's own, then the prompt's cancel";
    EXPECT_FALSE(reports[0].success);
    ASSERT_TRUE(reports[0].error);
    EXPECT_EQ(*reports[0].error, unableToSignInError());
    EXPECT_EQ(reports[0].error->message, "Unable to sign in.");
    EXPECT_EQ(storedFeeds(), 0u);
    EXPECT_TRUE(server.requests("reader/unread_story_hashes").empty());
}

TEST_F(NewsBlurSyncTest, AnUnauthenticatedHashListFailsWithoutAnErrorAndKeepsTheFeeds) {
    server.addFeed({.id = 1, .title = "One", .address = "https://one.example/feed"});
    server.addStories(1, 2, true, false);
    server.refuseAuthentication("reader/unread_story_hashes");
    auto synced = runSync();
    ASSERT_FALSE(synced);
    EXPECT_TRUE(isSilentFailure(synced.error())) << synced.error().message;
    ASSERT_EQ(connector->syncReports().size(), 1u);
    EXPECT_EQ(connector->syncReports()[0].error, std::nullopt);
    EXPECT_EQ(storedFeeds(), 1u);
    EXPECT_EQ(item("1:s0"), nullptr);
}

TEST_F(NewsBlurSyncTest, EditsGoOutInStampOrderAndOnly200Counts) {
    server.addFeed({.id = 1, .title = "One", .address = "https://one.example/feed"});
    server.addStories(1, 5, true, true);
    ASSERT_TRUE(runSync());
    const auto postsBefore = postedPaths().size();
    test::writeAndWait([](platform::Database& database) {
        auto user = database.object<User>(kSyncAccount);
        Edit::record(database, user, Edit::Action::read, "1:s0");
        Edit::record(database, user, Edit::Action::unstarred, "1:s1");
        Edit::record(database, user, Edit::Action::itemAdded, "1:s1"); // no request: dropped unsent
        Edit::record(database, user, Edit::Action::itemsRead, "1:s2,1:s3,1:s4");
    });
    ASSERT_TRUE(runSync());
    const auto posts = server.requests();
    std::vector<std::pair<std::string, std::vector<std::string>>> sent;
    for (const auto& request : posts)
        if (request.method == "POST")
            sent.emplace_back(request.path, NewsBlurServer::values(request, "story_hash"));
    ASSERT_EQ(sent.size(), postsBefore + 3);
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(postsBefore));
    using Sent = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ(sent, (Sent{{"/reader/mark_story_hashes_as_read", {"1:s0"}},
                          {"/reader/mark_story_hash_as_unstarred", {"1:s1"}},
                          {"/reader/mark_story_hashes_as_read", {"1:s2", "1:s3", "1:s4"}}}));
    EXPECT_TRUE(Edit::queue(*Store::realm(), *Store::realm()->object<User>(kSyncAccount)).isEmpty());
    EXPECT_EQ(item("1:s3")->unread(), 0) << "the service's state came back";
    EXPECT_EQ(item("1:s1")->starred(), 0);

    // A 204 is no success: the phase fails without an error and the edit stays.
    server.failPath("reader/mark_story_hash_as_unread", 204);
    test::writeAndWait([](platform::Database& database) {
        Edit::record(database, database.object<User>(kSyncAccount), Edit::Action::unread, "1:s0");
    });
    auto failed = runSync();
    ASSERT_FALSE(failed);
    EXPECT_TRUE(isSilentFailure(failed.error()));
    auto queued = Edit::queue(*Store::realm(), *Store::realm()->object<User>(kSyncAccount)).objects();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->data(), "1:s0");
}

TEST_F(NewsBlurSyncTest, AFeedTakenOutOfAFolderStaysSubscribed) {
    server.addFeed({.id = 1, .title = "One", .address = "https://one.example/feed"}, "A");
    server.addFeed({.id = 2, .title = "Two", .address = "https://two.example/feed"}, "B");
    server.setFolders(nlohmann::ordered_json::parse(R"([{"A": [1]}, {"B": [2, 1]}])"));
    ASSERT_TRUE(runSync());
    const auto removeFrom = [&](std::string_view feed, std::string folder, std::set<std::string> left) {
        test::onMain([&] { connector->editSubscription(feedId(feed), std::nullopt, std::nullopt, {}, {folder}); });
        return test::runMainUntil([&] { return members(folder) == left; });
    };

    // Still filed in B: it leaves A alone.
    ASSERT_TRUE(removeFrom("1", "A", {}));
    EXPECT_EQ(server.folders(), nlohmann::ordered_json::parse(R"([{"A": []}, {"B": [2, 1]}])"));
    const auto deletes = server.requests("reader/delete_feed");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].parameter("in_folder"), "A");

    // Its last folder: it moves to the top level rather than being unsubscribed.
    ASSERT_TRUE(removeFrom("2", "B", {"1"}));
    EXPECT_EQ(server.folders(), nlohmann::ordered_json::parse(R"([{"A": []}, {"B": [1]}, 2])"));
    ASSERT_NE(server.feed(2), std::nullopt);
    const auto moves = server.requests("reader/move_feed_to_folder");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].parameter("feed_id"), "2");
    EXPECT_EQ(moves[0].parameter("in_folder"), "B");
    EXPECT_EQ(moves[0].parameter("to_folder"), "");

    // The next sync agrees with what the user sees.
    ASSERT_TRUE(runSync());
    EXPECT_EQ(members("A"), std::set<std::string>{});
    EXPECT_EQ(members("B"), std::set<std::string>{"1"});
    ASSERT_NE(row(feedId("2")), nullptr);
    EXPECT_TRUE(row(feedId("2"))->listed());

    // A refused move is no success, and the service keeps the feed where it was.
    server.failPath("reader/move_feed_to_folder", 500);
    EXPECT_FALSE(onMainUntilDone([&](auto done) { connector->removeFeed("1", "B", done); }));
    EXPECT_EQ(server.folders(), nlohmann::ordered_json::parse(R"([{"A": []}, {"B": [1]}, 2])"));
}

TEST_F(NewsBlurSyncTest, SubscriptionChangesRunTheirChainsOfRequests) {
    server.addFeed({.id = 1, .title = "One", .address = "https://one.example/feed"}, "A");
    server.addFeed({.id = 2, .title = "Two", .address = "https://two.example/feed"}, "B");
    server.setFolders(nlohmann::ordered_json::parse(R"([{"A": [1]}, {"B": [2, 1]}])"));
    ASSERT_TRUE(runSync());
    ASSERT_EQ(members("B"), (std::set<std::string>{"1", "2"}));

    // Unsubscribing a feed in two folders: the feed, then each folder, the last first.
    std::vector<std::string> folders;
    for (const auto& folder : Store::realm()->object<Feed>(feedId("1"))->folders())
        folders.push_back(folder->extId());
    ASSERT_EQ(folders.size(), 2u);
    ASSERT_TRUE(onMainUntilDone([&](auto done) { connector->unsubscribe("1", done); }));
    const auto deletes = server.requests("reader/delete_feed");
    ASSERT_EQ(deletes.size(), 3u);
    EXPECT_EQ(deletes[0].parameter("in_folder"), std::nullopt);
    EXPECT_EQ(deletes[1].parameter("in_folder"), folders[1]);
    EXPECT_EQ(deletes[2].parameter("in_folder"), folders[0]);
    for (const auto& request : deletes)
        EXPECT_EQ(request.parameter("feed_id"), "1");
    EXPECT_EQ(server.feed(1), std::nullopt);

    // Subscribing into a new folder: the feed first, then the folder and the feed into it.
    const auto postsBefore = postedPaths().size();
    ASSERT_TRUE(onMainUntilDone([&](auto done) {
        connector->subscribe(Reader::FeedLink{.title = "New", .href = "https://new.example/feed"}, {}, "Fresh", done);
    }));
    // The folder steps follow the reported success.
    ASSERT_TRUE(test::runMainUntil([&] { return members("Fresh") == std::set<std::string>{"3"}; }));
    auto posted = postedPaths();
    posted.erase(posted.begin(), posted.begin() + static_cast<std::ptrdiff_t>(postsBefore));
    EXPECT_EQ(posted, (std::vector<std::string>{"/reader/add_url", "/reader/add_folder", "/reader/add_url"}));
    const auto adds = server.requests("reader/add_url");
    EXPECT_EQ(adds.front().parameter("folder"), std::nullopt);
    EXPECT_EQ(adds.back().parameter("folder"), "Fresh");
    EXPECT_EQ(adds.back().parameter("url"), "https://new.example/feed");
    ASSERT_NE(row(feedId("3")), nullptr);
    EXPECT_EQ(row(feedId("3"))->title(), "Feed 3");

    // Renaming and filing into an existing folder.
    test::onMain([&] { connector->editSubscription(feedId("2"), std::string("Second"), std::nullopt, {"Fresh"}, {}); });
    ASSERT_TRUE(test::runMainUntil([&] { return members("Fresh").size() == 2; }));
    test::settleRuns();
    EXPECT_EQ(server.feed(2)->title, "Second");
    EXPECT_EQ(row(feedId("2"))->title(), "Second");
}

} // namespace
} // namespace tarvel
