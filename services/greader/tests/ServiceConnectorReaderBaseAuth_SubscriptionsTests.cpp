/*
 * Checks subscribing, filing, renaming and unsubscribing, both in the requests sent and in what
 * the store holds afterwards. The fixture turns the connector's callbacks into calls that wait for
 * the result, and adds the rows a test starts from. Subscribing goes through quickadd first, whose
 * answer decides what is stored, and then files the feed with subscription/edit. An edit changes
 * the store only after an exact "OK". That step comes after the server's answer, so the tests wait
 * for a request or a changed row before they compare.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objectdb/Database.h"
#include "services/greader/tests/ReaderTestServer.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Stream.h"

namespace tarvel::services::greader {
namespace {

using platform::Database;
using Response = test::FakeServer::Response;

class ReaderSubscriptions : public test::ReaderSync {
protected:
    // Waits for the callback and returns its result. The outcome and the promise are shared with
    // the callback, so they outlive this frame if it runs late. With no result after 20 seconds
    // the test is marked as failed and an unknown error is returned in its place.
    Result<> subscribe(Reader::FeedLink feed, std::vector<std::string> folders = {},
                       std::optional<std::string> newFolder = std::nullopt) {
        auto outcome = std::make_shared<std::optional<Result<>>>();
        auto promise = std::make_shared<std::promise<void>>();
        connector->subscribe(std::move(feed), std::move(folders), std::move(newFolder),
                             [outcome, promise](Result<> subscribed) {
                                 *outcome = std::move(subscribed);
                                 // Set after the outcome is stored, because the waiting side reads
                                 // the outcome as soon as the promise is ready.
                                 promise->set_value();
                             });
        EXPECT_EQ(promise->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return outcome->value_or(fail(unknownError()));
    }
    Result<> unsubscribe(std::string extId) {
        auto promise = std::make_shared<std::promise<Result<>>>();
        connector->unsubscribe(std::move(extId), [promise](Result<> done) { promise->set_value(std::move(done)); });
        auto future = promise->get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    }
    // The feed's folders' external ids, sorted, once they are `expected` or the deadline has passed: the store steps
    // follow the server's answer.
    std::vector<std::string> foldersOf(const std::string& feedId, std::vector<std::string> expected) {
        // Sorts a copy, so the caller's own list must already be in order to equal the result.
        // "user/-/label/Tech" comes before "user/" followed by a digit or a letter, as "-" sorts
        // before both.
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> out;
        test::runMainUntil([&] {
            // The condition runs again on each poll, so the ids of the last round have to go
            // first.
            out.clear();
            if (auto feed = Store::realm()->object<Feed>(feedId)) // main's own connection, as the interface reads
                for (const auto& folder : feed->folders().objects())
                    out.push_back(folder->extId());
            std::sort(out.begin(), out.end());
            return out == expected;
        });
        test::settleRuns();
        return out;
    }
    std::vector<test::FakeServer::Request> requestsTo(std::string_view path) {
        std::vector<test::FakeServer::Request> out;
        for (const auto& request : server.requests())
            if (request.path == path)
                out.push_back(request);
        return out;
    }
    void addFolder(const std::string& extId) {
        test::writeAndWait(
            [&](Database& database) { Store::upsertFolder(extId, extId, {}, account.user(database), database); });
    }
    void addFeed(const std::string& extId, const std::string& title) {
        test::writeAndWait([&](Database& database) {
            auto feed = test::addFeedRow(database, account.user(database), extId);
            // A feed's title is kept on the Stream row that shares its id, not on the Feed row.
            database.object<Stream>(feed->id())->setTitle(title);
        });
    }
};

TEST_F(ReaderSubscriptions, QuickAddEscapesTheAddressStoresTheMappedFeedAndFilesIt) {
    connector->mapsFeedIds = true;
    addFolder("user/-/label/Tech");
    server.respond("POST", "/api/0/subscription/quickadd",
                   {.body = R"({"numResults":1,"query":"x","streamId":"feed/7","streamName":"Seven"})"});
    server.respond("POST", "/api/0/subscription/edit", {.body = "OK"});
    const Reader::FeedLink link{
        .title = "Found", .href = "https://example.com/feed?a=1&b=2", .link = "https://example.com/"};
    ASSERT_TRUE(subscribe(link, {"user/-/label/Tech"}, "News").has_value());
    // Filing is a second request after quickadd, so its arrival is waited for apart from the
    // result of subscribe().
    ASSERT_TRUE(server.waitForRequests(2));

    const auto quickAdd = requestsTo("/api/0/subscription/quickadd");
    ASSERT_EQ(quickAdd.size(), 1u);
    // The address goes out in the query and in the body, escaped in both. Left raw, its "&b=2"
    // would end the value and start a parameter of its own.
    EXPECT_EQ(quickAdd[0].target,
              "/api/0/subscription/quickadd?quickadd=https%3A%2F%2Fexample.com%2Ffeed%3Fa%3D1%26b%3D2");
    EXPECT_EQ(quickAdd[0].body, "quickadd=https%3A%2F%2Fexample.com%2Ffeed%3Fa%3D1%26b%3D2");

    const auto id = feedId("feed/7");
    // A new folder's id is built from the part of the account id after the slash, so an account
    // "Name/12" gives "user/12/label/News". Without a slash, npos + 1 wraps to 0 and the whole id
    // is used.
    const auto news = "user/" + account.userId.substr(account.userId.find('/') + 1) + "/label/News";
    const std::vector<std::string> filed{"user/-/label/Tech", news};
    EXPECT_EQ(foldersOf(id, filed), filed);
    auto database = Store::realm();
    ASSERT_NE(database->object<Stream>(id), nullptr) << "stored under the id the server answered";
    // This is where the feed would land if "feed/" were put in front of an id that already has it.
    EXPECT_EQ(database->object<Stream>(feedId("feed/feed/7")), nullptr);
    // The name in the answer, "Seven", wins over the discovered title, "Found".
    EXPECT_EQ(database->object<Stream>(id)->title(), "Seven");
    // The stored address is the link's href, not the "query" value of the answer.
    EXPECT_EQ(database->object<Feed>(id)->url(), "https://example.com/feed?a=1&b=2");
    ASSERT_NE(database->object<Stream>(folderId(news)), nullptr);
    EXPECT_EQ(database->object<Stream>(folderId(news))->title(), "News");

    const auto edits = requestsTo("/api/0/subscription/edit");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].parameter("ac"), "edit");
    EXPECT_EQ(edits[0].parameter("s"), "feed/7");
    EXPECT_EQ(test::valuesOf(edits[0], "a"), (std::vector<std::string>{"user/-/label/Tech", news}));
    // Filing sends no title, so it can't rename the feed on the server.
    EXPECT_EQ(edits[0].parameter("t"), std::nullopt);
}

TEST_F(ReaderSubscriptions, AQuickAddAnswerDecidesWhatIsStored) {
    struct Case {
        std::string_view name;
        std::string answer;
        bool subscribes;
        std::string title = "";
        std::string shown = ""; // the message the failure carries
    };
    // Only a stream id that is a string subscribes. Without one, a reason with visible text is
    // passed on as the failure's message, while a missing or blank one makes the failure silent.
    const Case cases[] = {
        {"the server's reason", R"({"numResults":0,"error":"Already subscribed!"})", false, "", "Already subscribed!"},
        {"no stream id and no reason", R"({"numResults":0})", false},
        {"a blank reason", R"({"numResults":0,"error":" "})", false},
        {"no JSON", "<html>", false},
        {"a stream id that is a number", R"({"streamId":2})", false},
        {"no stream name: the discovered title", R"({"numResults":1,"streamId":"feed/2"})", true, "Found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.respond("POST", "/api/0/subscription/quickadd", {.body = c.answer});
        auto subscribed = subscribe({.title = "Found", .href = "https://two.example/feed"});
        EXPECT_EQ(subscribed.has_value(), c.subscribes);
        if (!c.shown.empty()) {
            EXPECT_EQ(subscribed.error().message, c.shown);
        } else if (!subscribed && c.answer.starts_with("{\"numResults\"")) {
            // Reached by the two answers that decode but give no usable reason. "<html>" and the
            // numeric stream id don't begin this way, so for them the test checks only that
            // subscribing fails.
            EXPECT_TRUE(isSilentFailure(subscribed.error()));
        }
        test::settleRuns();
        // Rows stay in the store between cases, so the case that subscribes has to come last: its
        // row would make the null check of a later one fail.
        auto row = Store::realm()->object<Stream>(feedId("feed/2"));
        if (c.subscribes) {
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->title(), c.title);
        } else {
            EXPECT_EQ(row, nullptr);
        }
    }
}

TEST_F(ReaderSubscriptions, AnEditIsOneRequestAppliedOnlyAfterOK) {
    addFeed("feed/1", "Old");
    addFolder("user/-/label/A");
    addFolder("user/-/label/B");
    test::writeAndWait([&](Database& database) {
        database.object<Folder>(folderId("user/-/label/B"))->feeds().append(database.object<Feed>(feedId("feed/1")));
    });

    // Refused: nothing changes here. The rename after it is taken, and once it shows, the refusal has been handled.
    server.respondInTurn("POST", "/api/0/subscription/edit", {{.body = "OK\n"}, {.body = "OK"}});
    connector->editSubscription(feedId("feed/1"), "New", std::nullopt, {"user/-/label/A"}, {"user/-/label/B"});
    // The answers are handed out in turn, so the first edit has to arrive before the second is
    // sent; otherwise the rename could take the refusal.
    ASSERT_TRUE(server.waitForRequests(1));
    connector->editSubscription(feedId("feed/1"), "Marker", std::nullopt, {}, {});
    ASSERT_TRUE(
        test::runMainUntil([&] { return Store::realm()->object<Stream>(feedId("feed/1"))->title() == "Marker"; }));
    const std::vector<std::string> before{"user/-/label/B"};
    // Had the refused edit been applied, the feed would be in A by now.
    EXPECT_EQ(foldersOf(feedId("feed/1"), before), before);

    server.respond("POST", "/api/0/subscription/edit", {.body = "OK"});
    // The same edit as the refused one, so the different result comes from the answer alone.
    connector->editSubscription(feedId("feed/1"), "New", std::nullopt, {"user/-/label/A"}, {"user/-/label/B"});
    // The count covers the whole test: the refused edit and the marker were the first two
    // requests.
    ASSERT_TRUE(server.waitForRequests(3));
    ASSERT_TRUE(test::runMainUntil([&] { return Store::realm()->object<Stream>(feedId("feed/1"))->title() == "New"; }));
    const std::vector<std::string> after{"user/-/label/A"};
    EXPECT_EQ(foldersOf(feedId("feed/1"), after), after);
    const auto edit = requestsTo("/api/0/subscription/edit").back();
    EXPECT_EQ(test::valuesOf(edit, "a"), std::vector<std::string>{"user/-/label/A"});
    EXPECT_EQ(test::valuesOf(edit, "r"), std::vector<std::string>{"user/-/label/B"});

    // A rename alone sends no folder pairs.
    connector->editSubscription(feedId("feed/1"), "Newer", std::nullopt, {}, {});
    ASSERT_TRUE(server.waitForRequests(4));
    const auto rename = requestsTo("/api/0/subscription/edit").back();
    std::vector<std::string> keys;
    for (const auto& [key, value] : rename.parameters)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"ac", "s", "t"}));
    EXPECT_EQ(rename.parameter("t"), "Newer");
    // Waits for the store step too, so the last edit has been applied before the test ends.
    EXPECT_TRUE(
        test::runMainUntil([&] { return Store::realm()->object<Stream>(feedId("feed/1"))->title() == "Newer"; }));
}

TEST_F(ReaderSubscriptions, OnAServerOfOneFolderAFeedIsMovedNotFiledTwice) {
    // With this set, adding a feed to a folder also takes it out of the folder it is in, both in
    // the request and in the store.
    connector->singleFolder = true;
    addFeed("feed/1", "One");
    addFolder("user/-/label/A");
    addFolder("user/-/label/B");
    test::writeAndWait([&](Database& database) {
        database.object<Folder>(folderId("user/-/label/A"))->feeds().append(database.object<Feed>(feedId("feed/1")));
    });
    server.respond("POST", "/api/0/subscription/edit", {.body = "OK"});

    // A caller that only adds: the server moves the feed, so the edit says so and the store follows.
    connector->editSubscription(feedId("feed/1"), std::nullopt, std::nullopt, {"user/-/label/B"}, {});
    const std::vector<std::string> inB{"user/-/label/B"};
    EXPECT_EQ(foldersOf(feedId("feed/1"), inB), inB);
    // Read after foldersOf() has seen the move. The store changes only after the answer, so the
    // request must be there by then.
    auto edit = requestsTo("/api/0/subscription/edit").back();
    EXPECT_EQ(test::valuesOf(edit, "a"), inB);
    EXPECT_EQ(test::valuesOf(edit, "r"), std::vector<std::string>{"user/-/label/A"});

    // Two folders named at once: the server keeps the last, and so does the store.
    connector->editSubscription(feedId("feed/1"), std::nullopt, "News", {"user/-/label/A"}, {});
    const auto news = "user/" + account.userId.substr(account.userId.find('/') + 1) + "/label/News";
    // The new folder counts as the last one named, so A is dropped: the request adds News alone
    // and removes B, where the feed was.
    EXPECT_EQ(foldersOf(feedId("feed/1"), {news}), std::vector<std::string>{news});
    edit = requestsTo("/api/0/subscription/edit").back();
    EXPECT_EQ(test::valuesOf(edit, "a"), std::vector<std::string>{news});
    EXPECT_EQ(test::valuesOf(edit, "r"), inB);
}

TEST_F(ReaderSubscriptions, UnsubscribingTakesOnlyAnExactOK) {
    // The three calls take these answers in turn. The second fails because of its line break
    // alone, the third because of its status.
    server.respondInTurn("POST", "/api/0/subscription/edit", {{.body = "OK"}, {.body = "OK\n"}, {.status = 400}});
    EXPECT_TRUE(unsubscribe("feed/1").has_value());
    EXPECT_FALSE(unsubscribe("feed/1").has_value());
    EXPECT_FALSE(unsubscribe("feed/1").has_value());
    const auto first = requestsTo("/api/0/subscription/edit").front();
    EXPECT_EQ(first.parameter("ac"), "unsubscribe");
    EXPECT_EQ(first.parameter("s"), "feed/1");
}

TEST_F(ReaderSubscriptions, ANewFolderIsItsLabelWithoutARequest) {
    std::optional<Result<std::string>> made;
    // The result is read right after this call with no waiting, so the callback has to run before
    // addFolder() returns. That is also why it may capture a local by reference.
    connector->addFolder("News", "feed/1", [&made](Result<std::string> folder) { made = std::move(folder); });
    ASSERT_TRUE(made.has_value());
    ASSERT_TRUE(made->has_value());
    const auto extId = account.userId.substr(account.userId.find('/') + 1);
    // The first star opens the optional, the second the Result inside it. The feed passed along
    // leaves no trace in the folder's id.
    EXPECT_EQ(**made, "user/" + extId + "/label/News");
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace tarvel::services::greader
