#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/dispatch/ManualClock.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/fever/ServiceFever.h"
#include "services/fever/ServiceFever_Entry.h"
#include "services/fever/tests/FeverServer.h"
#include "services/fever/tests/FeverSyncFixture.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "store/testsupport/TempStore.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::services::fever {
namespace {

using nlohmann::json;
using test::FeverServer;
using test::FeverSync;
using Request = FeverServer::Request;

TEST_F(FeverSync, AFirstSyncPagesThroughTheItemsBySinceIdUntilAnEmptyPage) {
    model.addFeed(1, "One &amp; only");
    model.addFeed(2, "Two");
    model.addItems(1, 70);
    model.addItems(2, 50, true, true);

    ASSERT_TRUE(runSync());
    EXPECT_EQ(queries("items"), (std::vector<std::string>{"api&items", "api&items&since_id=1049",
                                                          "api&items&since_id=1099", "api&items&since_id=1119"}));
    EXPECT_EQ(sinceId(), "1119");
    EXPECT_EQ(storedItems(), 120u);
    EXPECT_EQ(item("1000")->unread(), 1);
    EXPECT_EQ(item("1000")->starred(), 0);
    EXPECT_EQ(item("1119")->unread(), 0);
    EXPECT_EQ(item("1119")->starred(), 1);
    auto one = Store::realm()->object<Stream>(feedId("1"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->title(), "One & only") << "the title without its markup";
    EXPECT_TRUE(one->listed());
    EXPECT_EQ(one->unreadCount(), 70);
    EXPECT_GT(Store::realm()->object<User>(userId)->integer("read_before").value_or(0), 1700000000)
        << "the time of the merge, in seconds";
    EXPECT_TRUE(queries("with_ids").empty()) << "nothing missing after the pages";
    EXPECT_TRUE(queries("?").empty()) << "no refresh while it is skipped";

    // The next sync asks only after the last stored item.
    model.addItems(2, 1);
    ASSERT_TRUE(runSync());
    EXPECT_EQ(queries("items").size(), 6u);
    EXPECT_EQ(queries("items")[4], "api&items&since_id=1119");
    EXPECT_EQ(sinceId(), "1120");
}

TEST_F(FeverSync, APageRepeatingItsLastIdEndsThePages) {
    model.addFeed(1, "One");
    model.addItems(1, 3);
    server.handle("items", [this](const Request&) {
        return FeverServer::json(json{{"auth", 1}, {"items", model.items}}.dump());
    });
    ASSERT_TRUE(runSync());
    EXPECT_EQ(queries("items"), (std::vector<std::string>{"api&items", "api&items&since_id=1002"}));
    EXPECT_EQ(storedItems(), 3u);
}

TEST_F(FeverSync, EntriesWithoutAFeedAreNotStoredButMoveThePagesOn) {
    model.addFeed(1, "One");
    model.addItems(1, 2);
    model.items[1].erase("feed_id");
    model.addItems(1, 1);
    model.items[2].erase("feed_id");
    model.pageSize = 2;
    ASSERT_TRUE(runSync());
    auto pages = queries("items");
    std::erase_if(pages, [](const std::string& query) { return query.find("with_ids") != std::string::npos; });
    EXPECT_EQ(pages, (std::vector<std::string>{"api&items", "api&items&since_id=1001", "api&items&since_id=1002"}));
    EXPECT_NE(item("1000"), nullptr);
    EXPECT_EQ(item("1001"), nullptr);
    EXPECT_EQ(item("1002"), nullptr);
    EXPECT_EQ(sinceId(), "1001") << "a page with nothing stored keeps the stored id";
}

TEST_F(FeverSync, ASparkFeedIsUnlistedWithItsArticlesReadAndNoCount) {
    model.addFeed(1, "One");
    model.addFeed(7, "Hot", true);
    model.addItems(7, 3);
    model.addItems(1, 2);
    ASSERT_TRUE(runSync());
    EXPECT_EQ(connector->sparkFeedIds(), (std::set<std::string>{"7"}));
    auto hot = Store::realm()->object<Stream>(feedId("7"));
    ASSERT_NE(hot, nullptr);
    EXPECT_FALSE(hot->listed());
    EXPECT_EQ(hot->unreadCount(), 0);
    for (const auto* id : {"1000", "1001", "1002"}) {
        SCOPED_TRACE(id);
        ASSERT_NE(item(id), nullptr);
        EXPECT_EQ(item(id)->unread(), 0) << "the server said unread";
    }
    EXPECT_EQ(item("1003")->unread(), 1);
    EXPECT_TRUE(Store::realm()->object<Stream>(feedId("1"))->listed());
}

TEST_F(FeverSync, GroupsHoldTheirFeedsInTheServersOrderAndEmptyOnesGo) {
    for (int id : {3, 5, 8})
        model.addFeed(id, "Feed " + std::to_string(id));
    model.groups = json::parse(R"([{"id":1,"title":"Exact"},{"id":2,"title":"Spaced"},{"id":4,"title":"Gone"},
                                   {"id":6,"title":"Twice"}])");
    model.feedsGroups = json::parse(R"([{"group_id":1,"feed_ids":"5,3"},{"group_id":"2","feed_ids":"3, 5"},
                                        {"group_id":4,"feed_ids":"8"},{"group_id":6,"feed_ids":"8"},
                                        {"group_id":6,"feed_ids":"3"}])");
    ASSERT_TRUE(runSync());
    EXPECT_EQ(members("1"), (std::vector<std::string>{"5", "3"}));
    EXPECT_EQ(members("2"), (std::vector<std::string>{"3"})) << "\" 5\" is no feed";
    EXPECT_EQ(members("6"), (std::vector<std::string>{"8"})) << "the first entry of a group";
    ASSERT_NE(Store::realm()->object<Folder>(folderId("4")), nullptr);
    EXPECT_EQ(Store::realm()->object<Stream>(folderId("1"))->title(), "Exact");

    // Group 4's one feed goes: the group has no known feed left, and its folder goes with the clean step.
    model.feedsGroups[2]["feed_ids"] = "77";
    ASSERT_TRUE(runSync());
    EXPECT_EQ(Store::realm()->object<Folder>(folderId("4")), nullptr);
    EXPECT_EQ(members("1"), (std::vector<std::string>{"5", "3"}));
}

TEST_F(FeverSync, AFeedsAnswerWithoutItsListLeavesEveryFeedAndFolder) {
    model.addFeed(3, "Three");
    model.groups = json::parse(R"([{"id":1,"title":"Group"}])");
    model.feedsGroups = json::parse(R"([{"group_id":1,"feed_ids":"3"}])");
    ASSERT_TRUE(runSync());
    ASSERT_EQ(members("1"), (std::vector<std::string>{"3"}));

    model.feedsList = false;
    ASSERT_TRUE(runSync());
    EXPECT_NE(Store::realm()->object<Feed>(feedId("3")), nullptr);
    EXPECT_EQ(members("1"), (std::vector<std::string>{"3"}));
}

TEST_F(FeverSync, ASecondSyncWithNothingChangedDownloadsNoItem) {
    model.addFeed(1, "One");
    model.addItems(1, 30, true);
    model.addItems(1, 20, false, true);
    ASSERT_TRUE(runSync());
    ASSERT_EQ(storedItems(), 50u);
    const auto before = server.server.requests().size();

    ASSERT_TRUE(runSync());
    std::vector<std::string> itemQueries;
    const auto requests = server.server.requests();
    for (std::size_t index = before; index < requests.size(); ++index)
        if (FeverServer::verbOf(requests[index]) == "items")
            itemQueries.push_back(FeverServer::queryOf(requests[index]));
    EXPECT_EQ(itemQueries, std::vector<std::string>{"api&items&since_id=1049"}) << "one empty page, no item by id";
    EXPECT_EQ(storedItems(), 50u) << "the read items, dated now, stay";
}

// A run cancelled while its saved ids, its last request, are asked for: that answer belongs to the cancelled run and
// ends no other (the next run, waiting for its feeds, is not done), nor does it become the next run's starred set.
TEST_F(FeverSync, ACancelledRunsLateAnswerEndsNoLaterRun) {
    model.addFeed(1, "One");
    model.addItems(1, 2);
    const auto verbIs = [](std::string verb) {
        return [verb](const Request& request) { return FeverServer::verbOf(request) == verb; };
    };
    const auto ends = test::syncCancelledWhileWaiting(*connector, server.server, verbIs("saved_item_ids"),
                                                      verbIs("feeds"), [&] { model.addItems(1, 1, false, true); });
    test::expectTheNextRunEndedOnItsOwn(ends, "its feeds were", "asked for its own saved ids");
    ASSERT_NE(item("1002"), nullptr) << "the next run's items were stored";
    EXPECT_EQ(item("1002")->starred(), 1);
    const auto itemQueries = queries("items");
    EXPECT_TRUE(std::none_of(itemQueries.begin(), itemQueries.end(), [](const std::string& query) {
        return query.find("with_ids") != std::string::npos;
    })) << "the cancelled run's merge fetched the next run's item";
}

TEST_F(FeverSync, TheServerIsAskedToRefreshUnlessTheAccountSaysNot) {
    model.addFeed(1, "One");
    skipRefresh(false);
    ASSERT_TRUE(runSync()) << "FreshRSS's 501 to a refresh is no failure";
    auto requests = server.server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().method, "GET");
    EXPECT_EQ(requests.front().target, "/fever/?refresh");
    EXPECT_EQ(requests.front().body, "") << "no key in a GET";

    skipRefresh(true);
    const auto before = server.server.requests().size();
    ASSERT_TRUE(runSync());
    for (std::size_t index = before; index < server.server.requests().size(); ++index)
        EXPECT_EQ(server.server.requests()[index].method, "POST");
}

TEST_F(FeverSync, AnAuthZeroEndsTheSyncWithTheSignInError) {
    server.answer("feeds", FeverServer::json(R"({"auth":0})"));
    auto synced = runSync();
    ASSERT_FALSE(synced.has_value());
    EXPECT_TRUE(queries("groups").empty());
    EXPECT_TRUE(queries("items").empty());
}

TEST_F(FeverSync, MissingItemsAreAskedByIdAndOnlyByDecimalIds) {
    std::vector<std::string> ids;
    for (int index = 0; index < 3; ++index)
        ids.push_back(std::to_string(2000 + index));
    ids.insert(ids.begin() + 1, "7&mark=item");
    model.addFeed(1, "One");
    model.addItems(1, 2);
    model.items[0]["id"] = "2000";
    model.items[1]["id"] = "2002";
    auto answer = std::make_shared<std::optional<Result<ServiceConnectorItems>>>();
    std::mutex lock;
    connector->fetchItems(ids, [&, answer](Result<ServiceConnectorItems> items) {
        std::lock_guard guard(lock);
        *answer = std::move(items);
    });
    ASSERT_TRUE(test::runMainUntil([&] {
        std::lock_guard guard(lock);
        return answer->has_value();
    }));
    ASSERT_TRUE(answer->value().has_value());
    EXPECT_EQ(answer->value()->size(), 2u);
    EXPECT_EQ(queries("items"), (std::vector<std::string>{"api&items&with_ids=2000,2001,2002"}));
}

// Items whose answer is past the body cap are asked for again in halves, until the answers read; one item too large
// on its own fails with the cap's error.
TEST_F(FeverSync, ItemsTooLargeInOneAnswerAreAskedForInHalves) {
    model.addFeed(1, "One");
    model.addItems(1, 4);
    server.handle("items", [this](const Request& request) {
        const auto with = test::FeverModel::queryValue(request, "with_ids").value_or("");
        if (services::fever::ServiceFever::splitIds(with).size() > 2 || with == "1003")
            return FeverServer::Response{.chunks = {std::string(1 << 20, 'x')}, .endless = true};
        return model.page(request);
    });
    const auto fetch = [&](std::vector<std::string> ids) {
        auto answer = std::make_shared<std::optional<Result<ServiceConnectorItems>>>();
        auto lock = std::make_shared<std::mutex>();
        connector->fetchItems(std::move(ids), [answer, lock](Result<ServiceConnectorItems> items) {
            std::lock_guard guard(*lock);
            *answer = std::move(items);
        });
        EXPECT_TRUE(test::runMainUntil(
            [&] {
                std::lock_guard guard(*lock);
                return answer->has_value();
            },
            std::chrono::seconds(60)));
        std::lock_guard guard(*lock);
        return answer->value_or(fail(unknownError()));
    };
    auto items = fetch({"1000", "1001", "1002"});
    ASSERT_TRUE(items.has_value()) << items.error().message;
    std::vector<std::string> got;
    for (const auto& item : *items)
        got.push_back(item->itemExtId());
    EXPECT_EQ(got, (std::vector<std::string>{"1000", "1001", "1002"}));
    EXPECT_EQ(queries("items"), (std::vector<std::string>{"api&items&with_ids=1000,1001,1002",
                                                          "api&items&with_ids=1000", "api&items&with_ids=1001,1002"}));

    auto alone = fetch({"1003"});
    ASSERT_FALSE(alone.has_value());
    EXPECT_EQ(syncFailureText(alone.error()), "The server's answer was too large");
}

// A failing status (with a body that is no answer, as a proxy or a broken server sends) or a cut answer at the
// start, in the middle or at the end of a sync fails it as the sidebar names it, keeps what was stored and the
// since_id of what was stored, and the next sync with the server answering well stores every item.
TEST_F(FeverSync, AFailingStatusOrACutAnswerFailsTheSyncVisiblyAndTheNextGoodSyncRecovers) {
    struct StatusCase {
        const char* name;
        const char* verb;
        FeverServer::Response answer;
        const char* caption; // syncFailureText of the account's error; none: the sign-in prompt
        std::size_t sends;
    };
    const auto page = [](int status) {
        return FeverServer::Response{.status = status, .body = "<html>no</html>", .contentType = "text/html"};
    };
    auto limited = page(429);
    limited.headers = {{"Retry-After", "20"}};
    const StatusCase cases[] = {
        {"401 of the feeds", "feeds", page(401), nullptr, 1},
        {"403 of the items", "items", page(403), nullptr, 1},
        {"404 of the feeds", "feeds", page(404), "The server answered with status 404", 1},
        {"429 of the items, with Retry-After", "items", limited, "The server answered with status 429", 3},
        {"500 of the unread ids", "unread_item_ids", page(500), "The server answered with status 500", 1},
        {"502 of the feeds", "feeds", page(502), "The server answered with status 502", 3},
        {"503 of the items", "items", page(503), "The server answered with status 503", 3},
        {"504 of the unread ids", "unread_item_ids", page(504), "The server answered with status 504", 3},
        {"items cut in half", "items", FeverServer::json(R"({"api_version":3,"auth":1,"items":[{"id":"10)"),
         "Couldn't sync", 1},
    };
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    test::PresenterInstallation installation;
    auto& presenter = *installation.presenter;
    model.addFeed(1, "One");
    model.addItems(1, 60);
    const auto runSyncAnswering = [&] {
        auto outcome = std::make_shared<std::optional<Result<>>>();
        test::onMain([&] { connector->sync([outcome](Result<> synced) { *outcome = std::move(synced); }); });
        EXPECT_TRUE(test::runMainUntil(
            [&] {
                if (clock.scheduled() > 0)
                    clock.advance(std::chrono::seconds(60));
                for (std::size_t index = 0; index < presenter.alerts.size(); ++index)
                    presenter.answer(index, false);
                return outcome->has_value();
            },
            std::chrono::seconds(30)));
        test::settleRuns();
        return outcome->value_or(fail(unknownError()));
    };
    ASSERT_TRUE(runSyncAnswering().has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.alerts.clear();
        const auto before = storedItems();
        const auto since = sinceId();
        model.addItems(1, 3);
        std::atomic<std::size_t> sends = 0;
        server.handle(c.verb, [&](const Request&) {
            ++sends;
            return c.answer;
        });
        ASSERT_FALSE(runSyncAnswering().has_value());
        EXPECT_EQ(sends, c.sends);
        const auto error = connector->lastSyncError();
        ASSERT_TRUE(error);
        if (c.caption) {
            EXPECT_TRUE(presenter.alerts.empty());
            EXPECT_EQ(syncFailureText(*error), c.caption);
        } else {
            EXPECT_EQ(presenter.alerts.size(), 1u) << "the sign-in prompt";
        }
        // The id lists come after the item pages: those items are stored, and since_id is the last of them.
        const bool pagesRead = std::string_view(c.verb) == "unread_item_ids";
        EXPECT_EQ(storedItems(), pagesRead ? model.items.size() : before) << "nothing stored is lost";
        EXPECT_EQ(sinceId(), pagesRead ? model.items.back()["id"].get<std::string>() : since)
            << "no position past what was stored";

        model.serve(server);
        ASSERT_TRUE(runSyncAnswering().has_value());
        EXPECT_FALSE(connector->lastSyncError());
        EXPECT_EQ(storedItems(), model.items.size());
        EXPECT_EQ(sinceId(), model.items.back()["id"].get<std::string>());
    }
}

} // namespace
} // namespace tarvel::services::fever
