/*
 * Checks how edits recorded in the store leave as calls to Pocket and what remains queued
 * afterwards. The fixture first syncs two items, so edits can refer to stored ones. A test then
 * records edits, runs the edit phase alone and compares the calls the server received with the
 * edits still in the queue. The last test takes the path through share instead, where the
 * account's registered connector does the pushing.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/NotificationCenter.h"
#include "platform/support/Monitor.h"
#include "services/readlater/pocket/tests/PocketTestAccount.h"
#include "store/Edit.h"
#include "store/Store.h"
#include "sync/ServiceConnector_Sync.h"

namespace tarvel {
namespace {

using test::PocketServer;
using Action = Edit::Action;
using JSON = nlohmann::json;

class PocketEdits : public test::PocketAccountTest {
protected:
    // Item 1 carries two tags and item 2 none, which later decides between replacing and clearing
    // tags. The sync must succeed first, because tagData reads the items from the store.
    void SetUp() override {
        PocketAccountTest::SetUp();
        auto tagged = PocketServer::entry("1", "https://example.com/1", "Tagged");
        tagged["tags"] = {{"news", {{"tag", "news"}}}, {"work", {{"tag", "work"}}}};
        server.put(tagged, 10);
        server.put(PocketServer::entry("2", "https://example.com/2", "Plain"), 10);
        ASSERT_TRUE(runSync());
    }

    // All edits go into one write, in the order given, and that order is what the tests expect on
    // the wire.
    void record(std::vector<std::pair<Action, std::string>> edits) {
        test::writeAndWait([&](platform::Database& database) {
            auto user = database.object<User>(test::kPocketAccount);
            for (const auto& [action, data] : edits)
                Edit::record(database, user, action, data);
        });
    }
    // Needs an item that is stored: a missing one would be dereferenced as null.
    std::string tagData(const std::string& extId) { return Edit::TagData{.itemId = item(extId)->id()}.json(); }
    static std::vector<std::pair<std::int64_t, std::string>> queued() {
        return test::queuedEdits(test::kPocketAccount);
    }
    std::optional<test::ReportingPocket::Report> editPhase() {
        // The connector keeps its reports over several phases, so the new one is recognised by the
        // list growing past its earlier length.
        const auto before = connector->editReports().size();
        test::onMain([&] { connector->edit(); });
        // Nullopt means that no report came in time; the tests assert on it before they read the
        // report.
        if (!test::runMainUntil([&] { return connector->editReports().size() > before; }))
            return std::nullopt;
        test::settleRuns();
        return connector->editReports().back();
    }
    // The edit calls sent, as method and body without the key and token.
    std::vector<std::pair<std::string, JSON>> sent() {
        std::vector<std::pair<std::string, JSON>> out;
        for (const auto& request : server.requests()) {
            // The requests of the sync in SetUp are in the same list and are left out here.
            if (request.path != "/v3/send" && request.path != "/v3/add")
                continue;
            auto body = JSON::parse(request.body, nullptr, false);
            // The credentials are checked on each call and then removed, so that the expected
            // bodies need not repeat them.
            EXPECT_EQ(body.value("access_token", ""), PocketServer::kAccessToken);
            EXPECT_EQ(body.value("consumer_key", ""), PocketServer::kConsumerKey);
            body.erase("access_token");
            body.erase("consumer_key");
            // Cuts off "/v3/", four characters, so "/v3/send" becomes "send".
            out.emplace_back(request.path.substr(4), std::move(body));
        }
        return out;
    }
    static JSON one(const char* action, const char* id) {
        return {{"actions", JSON::array({{{"action", action}, {"item_id", id}}})}};
    }
};

// Eleven edits become nine calls. The content change and the blank read are dropped without a
// call, the list "4,5,6" becomes one call with three actions, and the added link keeps its
// surrounding blanks.
TEST_F(PocketEdits, EachKindGoesOutAsItsCallInStampOrder) {
    record({{Action::read, "1"},
            {Action::unread, "1"},
            {Action::starred, "2"},
            {Action::unstarred, "2"},
            {Action::itemDeleted, "2"},
            {Action::tagsChanged, tagData("1")},
            {Action::tagsChanged, tagData("2")},
            {Action::itemAdded, " https://new.example/x "},
            {Action::itemsRead, "4,5,6"},
            {Action::itemContentChanged, "1"},
            {Action::read, "  "}});
    auto report = editPhase();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->success);
    const std::vector<std::pair<std::string, JSON>> expected = {
        {"send", one("archive", "1")},
        {"send", one("readd", "1")},
        {"send", one("favorite", "2")},
        {"send", one("unfavorite", "2")},
        {"send", one("delete", "2")},
        {"send", {{"actions", JSON::array({{{"action", "tags_replace"}, {"item_id", "1"}, {"tags", "news,work"}}})}}},
        {"send", one("tags_clear", "2")},
        {"add", {{"url", " https://new.example/x "}}},
        {"send",
         {{"actions", JSON::array({{{"action", "archive"}, {"item_id", "4"}},
                                   {{"action", "archive"}, {"item_id", "5"}},
                                   {{"action", "archive"}, {"item_id", "6"}}})}}},
    };
    // The whole list is compared, so the order counts as much as the content.
    EXPECT_EQ(sent(), expected);
    EXPECT_TRUE(queued().empty()) << "sent, dropped unsent or blank: all gone";
}

// The first round meets a 500 on its second edit and must stop there. The second round has a 404
// and an edit for an unknown item, and must get past both.
TEST_F(PocketEdits, AServerErrorKeepsTheEditAndTheLaterOnesWhileARefusalDropsOne) {
    // The answer depends on the item id in the first action: "2" gets status 500, "404" gets
    // status 404, other ids succeed.
    server.answerPath("POST", "v3/send", [](const test::FakeServer::Request& request) {
        const auto body = JSON::parse(request.body);
        const auto id = body["actions"][0]["item_id"].get<std::string>();
        test::FakeServer::Response response{.body = R"({"status":1})", .contentType = "application/json"};
        if (id == "2")
            response.status = 500;
        if (id == "404")
            response.status = 404;
        return response;
    });
    record({{Action::read, "1"}, {Action::starred, "2"}, {Action::read, "3"}});
    auto report = editPhase();
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->success);
    EXPECT_EQ(sent().size(), 2u) << "nothing after the failure";
    // The failed edit stays at the head of the queue, so the order is kept for the next try. The
    // numbers are the stored actions: 2 for the starred edit, 0 for the read one.
    EXPECT_EQ(queued(), (std::vector<std::pair<std::int64_t, std::string>>{{2, "2"}, {0, "3"}}));

    // The queue is emptied, or the kept edit for item 2 would fail again and hide what the second
    // round is to show.
    test::writeAndWait([](platform::Database& database) {
        for (const auto& edit : Edit::queue(database, *database.object<User>(test::kPocketAccount)).objects())
            database.remove(edit);
    });
    record({{Action::read, "404"},
            {Action::tagsChanged, Edit::TagData{.itemId = "Pocket/gone"}.json()},
            {Action::read, "3"}});
    report = editPhase();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->success) << "a refused edit and one for a vanished item are dropped; the next goes";
    EXPECT_TRUE(queued().empty());
    // The list still holds the calls of the first round, so only the last one is looked at.
    EXPECT_EQ(sent().back(), (std::pair<std::string, JSON>{"send", one("archive", "3")}));
}

TEST_F(PocketEdits, ASharedLinkRecordsAnAddAndPushesIt) {
    services::pocket::ServicePocket::registerClass(); // share() finds the account's connector by its class
    std::vector<std::string> shared;
    auto observation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kDidShareNotification), [&](const platform::Notification& notification) {
            if (const auto* url = notification.value<std::string>("url"))
                shared.push_back(*url);
        });
    // Both links are shared in one write, so the blank one would show up next to the real one if
    // it were recorded.
    test::writeAndWait([](platform::Database& database) {
        services::pocket::ServicePocket::share("   ", database);
        services::pocket::ServicePocket::share("https://shared.example/a", database);
    });
    // The connector lookup is made while holding the connectors' shared lock.
    auto registered = synchronized(ServiceConnector::lock(), [] {
        return ServiceConnector::connector(*Store::realm()->object<User>(test::kPocketAccount));
    });
    ASSERT_TRUE(std::dynamic_pointer_cast<services::pocket::ServicePocket>(registered));
    // The edit-only run of the account's own connector pushes it.
    ASSERT_TRUE(test::runMainUntil([&] { return queued().empty() && !registered->syncer()->isSyncing(); }));
    test::settleRuns();
    EXPECT_EQ(sent(), (std::vector<std::pair<std::string, JSON>>{{"add", {{"url", "https://shared.example/a"}}}}));
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(shared, std::vector<std::string>{"https://shared.example/a"}) << "a blank link records nothing";
}

} // namespace
} // namespace tarvel
