/*
 * Drives subscribing, renaming, unsubscribing and filing feeds in folders against a test server,
 * and compares the result given to the completion, the requests received and the rows in the
 * store. The operations answer asynchronously, so AwaitedFeedbinResult turns a completion into a
 * value to wait for, and the fixture's helpers then let runs settle before rows are read. A test
 * that renames, removes or files a feed subscribes to it first, because that stores the
 * subscription id on the feed's row.
 */
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/feedbin/ServiceFeedbin.h"
#include "services/feedbin/ServiceFeedbin_Subscription.h"
#include "services/feedbin/testsupport/FeedbinServer.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using test::FeedbinServer;

// The one result of an operation, which arrives on the session's thread or the writer.
template <typename T> class AwaitedFeedbinResult final {
public:
    std::function<void(Result<T>)> completion() {
        // std::function needs a callable that can be copied and a promise cannot be, hence the
        // shared pointer. It also keeps the promise alive if the answer comes after the test has
        // stopped waiting. A second call would make set_value throw, so the completion has to run
        // once.
        return [promise = m_promise](Result<T> result) { promise->set_value(std::move(result)); };
    }
    std::optional<Result<T>> wait() {
        std::optional<Result<T>> out;
        // Polling with a zero timeout keeps the main loop turning. Blocking in get() would stall
        // any answer that depends on work done there.
        if (!test::runMainUntil(
                [&] { return m_future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
            return out;
        // get() empties the future, so an object of this class can hand out its result once.
        out = m_future.get();
        return out;
    }

private:
    std::shared_ptr<std::promise<Result<T>>> m_promise = std::make_shared<std::promise<Result<T>>>();
    // Has to stay below m_promise: members are initialised in the order of declaration, and this
    // one is taken from the promise.
    std::future<Result<T>> m_future = m_promise->get_future();
};

class FeedbinSubscriptions : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedbin::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        FeedbinServer::addAccount();
        EXPECT_TRUE(
            accountKeychainItem("Feedbin", FeedbinServer::kUsername).savePassword(FeedbinServer::kPassword, true));
        // Created last, once the server address, the keychain and the password are in place.
        feedbin = ServiceConnector::create<ServiceFeedbin>(*Store::realm()->object<User>(FeedbinServer::accountId()));
    }
    void TearDown() override {
        // Runs settle before the keychain and the address are withdrawn, as they may still use
        // them.
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceFeedbin::kAPIBaseKey);
    }

    // By default the feed is filed in no folder. `folders` names existing ones, and `newFolder`
    // one to be made.
    Result<> subscribe(const std::string& url, std::vector<std::string> folders = {},
                       std::optional<std::string> newFolder = std::nullopt) {
        AwaitedFeedbinResult<void> awaited;
        feedbin->subscribe(Reader::FeedLink{.title = "", .href = url}, std::move(folders), std::move(newFolder),
                           awaited.completion());
        auto result = awaited.wait();
        EXPECT_TRUE(result) << "no answer";
        test::settleRuns();
        return result.value_or(fail(unknownError()));
    }
    // Hands `operation` a completion to pass on, so that any call reporting a Result<> can be
    // waited for in the same way as subscribe.
    template <typename Operation> Result<> run(Operation operation) {
        AwaitedFeedbinResult<void> awaited;
        operation(awaited.completion());
        auto result = awaited.wait();
        EXPECT_TRUE(result) << "no answer";
        test::settleRuns();
        return result.value_or(fail(unknownError()));
    }
    // Rows are keyed by account, type and external id. The store is asked again on each call, and
    // the result is null while no such row exists.
    std::shared_ptr<Stream> row(std::string_view type, std::string_view extId) {
        return Store::realm()->object<Stream>(Streamable::identifier(FeedbinServer::accountId(), type, extId));
    }

    test::TempStore store;
    FeedbinServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    // Declared last, so the fixture lets go of the connector before the keychain, server and store
    // are destroyed.
    std::shared_ptr<ServiceFeedbin> feedbin;
};

TEST_F(FeedbinSubscriptions, AFeedTheAccountHasAnswers302AndCountsWithoutFollowingTheRedirect) {
    auto subscribed = subscribe("https://smallfires.example.net/index.xml");
    ASSERT_TRUE(subscribed) << subscribed.error().detail;
    auto feed = row("Feed", "47");
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->title(), "Small Fires");
    // The row is found by feed id 47 but keeps subscription id 525, which renaming and
    // unsubscribing put in their request paths.
    EXPECT_EQ(feed->dataValue("id"), "525");
    const auto sent = server.server().requests();
    ASSERT_EQ(sent.size(), 1u) << "the Location is not asked for";
    EXPECT_EQ(sent[0].body, R"({"feed_url":"https://smallfires.example.net/index.xml"})");

    // A new one answers 201; its folders follow without the subscriber waiting for them.
    test::writeAndWait([](platform::Database& database) {
        // Creates "Tech" beforehand, so that the next subscription is filed both in a folder that
        // exists and in one still to be made.
        auto user = database.object<User>(FeedbinServer::accountId());
        ServiceFeedbin::Tagging tech;
        tech.name = "Tech";
        (void)upsertFolder(tech, {}, user, database);
    });
    subscribed = subscribe("https://fresh.example.com/feed", {"Tech"}, "Boats");
    ASSERT_TRUE(subscribed) << subscribed.error().detail;
    // The server chooses the ids of a new subscription, so the test reads them back from it.
    const auto created = server.subscriptions().back();
    const auto feedId = std::to_string(created.at("feed_id").get<std::int64_t>());
    EXPECT_EQ(row("Feed", feedId)->dataValue("id"), std::to_string(created.at("id").get<std::int64_t>()));
    // Tolerates a folder row or a taggings dictionary that is not there yet, because it is polled
    // while the filing is still going on.
    const auto filed = [&](std::string_view folder) {
        auto folderRow = row("Folder", folder);
        auto taggings = folderRow ? folderRow->stringDictionary("taggings") : std::nullopt;
        return taggings && taggings->contains(feedId);
    };
    ASSERT_TRUE(test::runMainUntil([&] { return filed("Boats") && filed("Tech"); }));
    // The three recorded taggings plus one each for "Tech" and "Boats".
    EXPECT_EQ(server.taggings().size(), 5u);

    // Anything but 201 or 302 fails: a server error brings no error of its own, a body that is no subscription
    // its decoding error.
    server.failPath("POST", "subscriptions.json", 500);
    subscribed = subscribe("https://other.example.com/feed");
    ASSERT_FALSE(subscribed);
    EXPECT_TRUE(isSilentFailure(subscribed.error()));
    server.clearFailures();
    server.failPath("POST", "subscriptions.json", 201);
    subscribed = subscribe("https://other.example.com/feed");
    ASSERT_FALSE(subscribed);
    EXPECT_EQ(subscribed.error().domain, services::kDecodingErrorDomain);
}

TEST_F(FeedbinSubscriptions, RenameCountsOnly200AndUnsubscribeOnly204) {
    ASSERT_TRUE(subscribe("https://harbour.example.com/rss"));
    // Callers pass the feed id, 135. The request goes to subscriptions/527.json, with the
    // subscription id taken from the feed's row.
    ASSERT_TRUE(run([&](auto done) { feedbin->renameStream("135", "Harbour Notes", done); }));
    EXPECT_EQ(server.subscriptions()[2].at("title"), "Harbour Notes");
    EXPECT_EQ(server.requests("subscriptions/527.json").at(0).body, R"({"title":"Harbour Notes"})");

    // Even another 2xx status counts as a failure: a rename answered with 204 fails, and so does
    // an unsubscribe answered with 200.
    server.failPath("PATCH", "subscriptions/527.json", 204);
    EXPECT_FALSE(run([&](auto done) { feedbin->renameStream("135", "Again", done); }));
    server.failPath("DELETE", "subscriptions/527.json", 200);
    EXPECT_FALSE(run([&](auto done) { feedbin->unsubscribe("135", done); }));
    server.clearFailures();
    // Succeeds after the failed attempt, so a refused unsubscribe must leave the subscription id
    // on the row.
    ASSERT_TRUE(run([&](auto done) { feedbin->unsubscribe("135", done); }));
    EXPECT_EQ(server.subscriptions().size(), 2u);
    EXPECT_EQ(server.requests("subscriptions/527.json").back().body, "{}");

    // A feed whose row has no subscription id sends nothing.
    const auto before = server.server().requests().size();
    auto unknown = run([&](auto done) { feedbin->unsubscribe("999", done); });
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(isSilentFailure(unknown.error()));
    EXPECT_FALSE(run([&](auto done) { feedbin->renameStream("999", "x", done); }));
    EXPECT_EQ(server.server().requests().size(), before);
}

TEST_F(FeedbinSubscriptions, FilingAFeedInAndOutKeepsTheFoldersTaggingsInStepWithTheServer) {
    ASSERT_TRUE(subscribe("https://smallfires.example.net/index.xml"));
    AwaitedFeedbinResult<std::string> folder;
    feedbin->addFolder("Reading", "47", folder.completion());
    auto made = folder.wait();
    ASSERT_TRUE(made && *made) << (made && !*made ? made->error().detail : "");
    // The new folder's external id is its name.
    EXPECT_EQ(**made, "Reading");
    test::settleRuns();
    auto reading =
        Store::realm()->object<Folder>(Streamable::identifier(FeedbinServer::accountId(), "Folder", "Reading"));
    ASSERT_NE(reading, nullptr);
    EXPECT_TRUE(reading->feeds().isEmpty()) << "filled by the next sync";
    const auto taggingId = std::to_string(server.taggings().back().at("id").get<std::int64_t>());
    // The dictionary maps feed id to tagging id, both as text. Taking a feed out of a folder
    // depends on it, since the server deletes a tagging by its own id.
    EXPECT_EQ(row("Folder", "Reading")->stringDictionary("taggings"),
              (std::map<std::string, std::string>{{"47", taggingId}}));
    // The feed id goes out as text, "47", although the server's records hold it as a number.
    EXPECT_EQ(server.requests("taggings.json").at(0).body, R"({"feed_id":"47","name":"Reading"})");

    ASSERT_TRUE(run([&](auto done) { feedbin->removeFeed("47", "Reading", done); }));
    EXPECT_EQ(server.taggings().size(), 3u);
    // The folder row outlives its last tagging, with an empty dictionary and not a missing one.
    EXPECT_EQ(row("Folder", "Reading")->stringDictionary("taggings"), (std::map<std::string, std::string>{}));
    // With the entry gone there is no tagging id to send, so the second removal fails before
    // reaching the server, and the request count stays the same.
    const auto before = server.server().requests().size();
    auto again = run([&](auto done) { feedbin->removeFeed("47", "Reading", done); });
    ASSERT_FALSE(again) << "no tagging left to delete";
    EXPECT_EQ(server.server().requests().size(), before);

    // Into an existing folder: the tagging is recorded on its row; a refused one is a failure without an error.
    ASSERT_TRUE(run([&](auto done) { feedbin->addFeed("47", "Reading", done); }));
    EXPECT_TRUE(row("Folder", "Reading")->stringDictionary("taggings")->contains("47"));
    server.failPath("POST", "taggings.json", 422);
    auto refused = run([&](auto done) { feedbin->addFeed("47", "Reading", done); });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(isSilentFailure(refused.error()));
}

} // namespace
} // namespace tarvel
