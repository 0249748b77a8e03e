/*
 * Queues edits in the local store, runs the connector's edit phase against a fake server, and
 * checks three things: the POSTs the server logged, the server's own state, and the edits still
 * queued. Subscribe, rename and unsubscribe skip the queue and are called directly, with the
 * result handed back through a completion. The connector is driven on the main thread, and the
 * helpers pump it until the answer is in. The request log grows for the whole of a test, so
 * expected POSTs are listed from its start.
 */
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "services/feedwrangler/ServiceFeedWrangler.h"
#include "services/feedwrangler/tests/FeedWranglerTestAccount.h"
#include "store/Edit.h"
#include "store/Feed.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "sync/ServiceError.h"

namespace tarvel {
namespace {

using test::FeedWranglerServer;
using test::kFeedWranglerAccount;
using test::onMainUntilDone;
using Action = Edit::Action;
using Parameters = std::map<std::string, std::string>;

// Gives each test a server with one feed, id 1, and three items, ids 1 to 3, which the edits then
// refer to by id.
class FeedWranglerEdits : public test::FeedWranglerAccountTest {
protected:
    void SetUp() override {
        FeedWranglerAccountTest::SetUp();
        server.addFeed({.id = 1, .title = "One", .feedURL = "https://one.example/feed"});
        for (std::int64_t id = 1; id <= 3; ++id)
            server.addItem({.id = id, .feed = 1, .publishedAt = 1000});
    }

    // Records all edits in a single write, in list order. The tests rely on that order being the
    // one in which the edits are later sent.
    void record(std::vector<std::pair<Action, std::string>> edits) {
        test::writeAndWait([&](platform::Database& database) {
            auto user = database.object<User>(kFeedWranglerAccount);
            for (const auto& [action, data] : edits)
                Edit::record(database, user, action, data);
        });
    }
    // The number in a pair is the action as stored: the failed-envelope test reads 2 for starred
    // and 1 for unread. The string is the edit's data, such as an item id.
    static std::vector<std::pair<std::int64_t, std::string>> queued() {
        return test::queuedEdits(kFeedWranglerAccount);
    }
    // Runs one edit phase and gives its end.
    std::optional<test::ReportingFeedWrangler::Report> editPhase() {
        // Reports of earlier phases stay in the list, so a second call in the same test has to
        // wait for one more than it found, not for the first.
        const auto before = connector->editReports().size();
        test::onMain([&] { connector->edit(); });
        // A phase that does not end in time gives nullopt, which the callers catch with
        // ASSERT_TRUE before they dereference it.
        if (!test::runMainUntil([&] { return connector->editReports().size() > before; }))
            return std::nullopt;
        // Leaves time for a second, wrong report to turn up; without this wait the count below
        // could pass before it arrived.
        test::settleRuns();
        EXPECT_EQ(connector->editReports().size(), before + 1) << "the phase ends once";
        return connector->editReports().back();
    }
    // The POSTs sent, as path and form parameters besides the token.
    std::vector<std::pair<std::string, Parameters>> posts() {
        std::vector<std::pair<std::string, Parameters>> out;
        for (const auto& request : server.requests()) {
            // Requests by other methods are left out, so the indexes used by the tests count POSTs
            // only.
            if (request.method != "POST")
                continue;
            // The map sorts by name, so comparisons do not depend on the order in which the
            // parameters were sent.
            Parameters parameters(request.parameters.begin(), request.parameters.end());
            parameters.erase("access_token");
            // Cuts the prefix by its length alone: "/api/v2/feed_items/update" becomes
            // "feed_items/update".
            out.emplace_back(request.path.substr(std::string("/api/v2/").size()), std::move(parameters));
        }
        return out;
    }
};

// Of the eight edits five lead to a call. The blank id, itemAdded and streamChanged lead to none,
// yet they leave the queue too, so they cannot pile up there.
TEST_F(FeedWranglerEdits, EditsGoOutInStampOrderOnTheirCallsAndAreDeletedWhenTaken) {
    std::string many;
    // Builds "1,2,3" and so on up to 1000, with no leading comma. The whole string must arrive
    // unsplit in a single mark_all_read call.
    for (int id = 1; id <= 1000; ++id)
        many += (id > 1 ? "," : "") + std::to_string(id);
    record({{Action::read, "1"},
            {Action::starred, "2"},
            {Action::unread, "1"},
            {Action::itemAdded, "https://one.example/x"},
            {Action::unstarred, "  "},
            {Action::itemsRead, many},
            {Action::unstarred, "2"},
            {Action::streamChanged, "1"}});
    auto end = editPhase();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->success);
    EXPECT_EQ(end->error, std::nullopt);
    using Sent = std::vector<std::pair<std::string, Parameters>>;
    EXPECT_EQ(posts(), (Sent{{"feed_items/update", {{"feed_item_id", "1"}, {"read", "true"}}},
                             {"feed_items/update", {{"feed_item_id", "2"}, {"starred", "true"}}},
                             {"feed_items/update", {{"feed_item_id", "1"}, {"read", "false"}}},
                             {"feed_items/mark_all_read", {{"feed_item_ids", many}}},
                             {"feed_items/update", {{"feed_item_id", "2"}, {"starred", "false"}}}}));
    EXPECT_TRUE(queued().empty()) << "sent ones, blank ones and unknown actions all go";
    // Item 1 is marked read, then unread, then read again as part of the long list. It ends as
    // read only if the list goes out after the unread edit.
    EXPECT_TRUE(server.item(1)->read);
    // Starred first and unstarred later, so the opposite order would leave the star on.
    EXPECT_FALSE(server.item(2)->starred);
}

TEST_F(FeedWranglerEdits, AFailedEnvelopeEndsThePhaseAndKeepsTheEditAndThoseAfterIt) {
    record({{Action::read, "1"}, {Action::starred, "2"}, {Action::unread, "3"}});
    int calls = 0;
    // The first call succeeds and each later one is refused. The read edit is therefore taken, the
    // starred one fails, and the unread one is never reached.
    server.answerPath("POST", "feed_items/update", [&calls](const test::FakeServer::Request&) {
        return ++calls == 1 ? FeedWranglerServer::envelope({})
                            : FeedWranglerServer::envelope({}, "failure", "Not Authorized");
    });
    auto end = editPhase();
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->success);
    // The "Not Authorized" text of the envelope is what becomes the sign-in error; the other
    // failure text further down yields no error at all.
    EXPECT_EQ(end->error, unableToSignInError());
    using Queue = std::vector<std::pair<std::int64_t, std::string>>;
    // Only the edit that was taken is gone. The refused one stays at the head, so the next phase
    // starts with it again.
    EXPECT_EQ(queued(), (Queue{{2, "2"}, {1, "3"}}));

    // Replaces the counting answer, so now the very first call of the second phase fails.
    server.answerPath("POST", "feed_items/update", FeedWranglerServer::envelope({}, "failure", "Feed item not found"));
    end = editPhase();
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->success);
    EXPECT_EQ(end->error, std::nullopt) << "a failure the envelope names no error for";
    EXPECT_EQ(queued(), (Queue{{2, "2"}, {1, "3"}}));
}

TEST_F(FeedWranglerEdits, NoEditsEndThePhaseAtOnce) {
    auto end = editPhase();
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->success);
    // With an empty queue the phase succeeds without a single request, not even a GET.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FeedWranglerEdits, SubscribingStoresTheAnsweredFeedBeforeItCompletes) {
    // 9000 is the id under which the fake server's newly added feed is expected, so the row can be
    // looked up before it exists.
    const auto id = Streamable::identifier(kFeedWranglerAccount, "Feed", "9000");
    bool storedFirst = false;
    auto subscribed = onMainUntilDone([&](ServiceConnector::Completion done) {
        connector->subscribe(Reader::FeedLink{.href = "https://new.example/blog/rss"}, {"ignored"}, std::string("x"),
                             [&, done](Result<> result) {
                                 // Looked up inside the completion, since a check made after the
                                 // wait could not tell whether the row was stored before or after
                                 // the completion ran.
                                 auto row = Store::realm()->object<Stream>(id);
                                 storedFirst = row && row->listed();
                                 done(std::move(result));
                             });
    });
    ASSERT_TRUE(subscribed) << subscribed.error().message;
    EXPECT_TRUE(storedFirst) << "the completion runs inside the storing transaction";
    auto feed = Store::realm()->object<Feed>(id);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->url(), "https://new.example/blog/rss");
    EXPECT_EQ(Store::realm()->object<Stream>(id)->title(), "Feed at https://new.example/blog/rss");
    // The link is the scheme and host of the feed's address; the path "/blog/rss" is dropped.
    EXPECT_EQ(Store::realm()->object<Stream>(id)->link(), "https://new.example");
    // Only the address is sent. The "ignored" and "x" arguments passed to subscribe appear in no
    // request.
    EXPECT_EQ(posts(), (std::vector<std::pair<std::string, Parameters>>{
                           {"subscriptions/add_feed_and_wait", {{"feed_url", "https://new.example/blog/rss"}}}}));
}

TEST_F(FeedWranglerEdits, ASubscriptionTheServiceCannotMakeStoresNothing) {
    server.refuseFeedURL("https://nowhere.example/");
    // Gives the two addresses two kinds of failure: an envelope that reports failure, and one that
    // reports success but carries no feed. Both must end as a silent failure.
    server.answerPath("POST", "subscriptions/add_feed_and_wait", [](const test::FakeServer::Request& request) {
        if (request.parameter("feed_url") == "https://nowhere.example/")
            return FeedWranglerServer::envelope({}, "failure", "Could not find a feed at that address");
        return FeedWranglerServer::envelope({{"count", 0}}); // success, but no "feed"
    });
    for (const char* url : {"https://nowhere.example/", "https://odd.example/"}) {
        SCOPED_TRACE(url);
        auto subscribed = onMainUntilDone([&](ServiceConnector::Completion done) {
            connector->subscribe(Reader::FeedLink{.href = url}, {}, std::nullopt, std::move(done));
        });
        ASSERT_FALSE(subscribed);
        EXPECT_TRUE(isSilentFailure(subscribed.error()));
    }
    EXPECT_TRUE(Store::realm()->query<Feed>().objects().empty());
}

// The calls share one server and build on each other: the feed renamed first is the one removed
// later, and removing it twice needs the first removal to have worked.
TEST_F(FeedWranglerEdits, UnsubscribeAndRenameSendTheirCallsAndMirrorTheAnswer) {
    auto renamed = onMainUntilDone(
        [&](ServiceConnector::Completion done) { connector->renameStream("1", "First & best", std::move(done)); });
    EXPECT_TRUE(renamed);
    EXPECT_EQ(server.feed(1)->title, "First & best");
    // No feed has id 77, so the service refuses, and the refusal reaches the caller as a silent
    // failure rather than a message.
    auto unknown = onMainUntilDone(
        [&](ServiceConnector::Completion done) { connector->renameStream("77", "Nobody", std::move(done)); });
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(isSilentFailure(unknown.error()));

    auto removed =
        onMainUntilDone([&](ServiceConnector::Completion done) { connector->unsubscribe("1", std::move(done)); });
    EXPECT_TRUE(removed);
    EXPECT_FALSE(server.feed(1));
    auto again =
        onMainUntilDone([&](ServiceConnector::Completion done) { connector->unsubscribe("1", std::move(done)); });
    EXPECT_FALSE(again);

    // From here on the token is refused, which must surface as the sign-in error and not as the
    // silent failure seen for an unknown feed.
    signIn("expired");
    auto refused =
        onMainUntilDone([&](ServiceConnector::Completion done) { connector->unsubscribe("2", std::move(done)); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), unableToSignInError());

    using Sent = std::vector<std::pair<std::string, Parameters>>;
    const auto sent = posts();
    ASSERT_GE(sent.size(), 2u);
    // The refused rename of 77 sits at index 1, between the two calls compared here.
    EXPECT_EQ(sent[0],
              (Sent::value_type{"subscriptions/rename_feed", {{"feed_id", "1"}, {"feed_name", "First & best"}}}));
    EXPECT_EQ(sent[2], (Sent::value_type{"subscriptions/remove_feed", {{"feed_id", "1"}}}));
}

} // namespace
} // namespace tarvel
