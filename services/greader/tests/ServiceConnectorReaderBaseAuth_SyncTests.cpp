#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feeds/StringHelpers.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/objectdb/Database.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/ServiceTestAccounts.h"
#include "services/greader/JSONMembers.h"
#include "services/greader/tests/ReaderTestServer.h"
#include "services/greader/tests/Recordings.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestItems.h"

namespace tarvel::services::greader {
namespace {

using nlohmann::json;
using platform::Database;
using Request = test::FakeServer::Request;
using Response = test::FakeServer::Response;
using test::kRead;
using test::kReadingList;
using test::kStarred;
using test::ReaderSync;

TEST_F(ReaderSync, AFullSyncStoresFeedsLabelFoldersAndArticlesWithTheirStates) {
    model.subscriptions = json::parse(R"([
        {"id":"feed/1","title":"One","url":"https://one.example/feed","htmlUrl":"https://one.example/",
         "categories":[{"id":"user/-/label/Tech","label":"Tech"},{"id":"user/-/label/Blogs","label":"Blogs"}]},
        {"id":"feed/2","title":"Two","url":"https://two.example/feed",
         "categories":[{"id":"user/-/label/Uncategorized","label":"Uncategorized"}]},
        {"id":"feed/3","url":"https://three.example/feed"}
    ])");
    model.unread = {"1", "2"};
    model.starred = {"2", "3"};
    model.read = {"3", "4", "5"};
    model.feedOf = {{"1", "feed/1"}, {"2", "feed/2"}, {"3", "feed/1"}, {"4", "feed/3"}, {"5", "feed/3"}};
    connector->ignored = {"user/-/label/Uncategorized"};
    test::writeAndWait([&](Database& database) {
        auto user = account.user(database);
        test::addFeedRow(database, user, "feed/9"); // dropped by the server
        auto stored = test::addFeedRow(database, user, "feed/3");
        database.object<Stream>(stored->id())->setTitle("Kept title");
        test::addStoredItem(database, user, stored, "5", 0, 0);
    });
    setMaxArchive(-1);

    const auto before = static_cast<std::int64_t>(platform::secondsSince1970());
    ASSERT_TRUE(sync().has_value());
    const auto after = static_cast<std::int64_t>(platform::secondsSince1970());

    auto database = Store::realm();
    for (const auto* extId : {"feed/1", "feed/2", "feed/3"}) {
        SCOPED_TRACE(extId);
        auto row = database->object<Stream>(feedId(extId));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->listed());
    }
    EXPECT_EQ(database->object<Stream>(feedId("feed/1"))->title(), "One");
    EXPECT_EQ(database->object<Stream>(feedId("feed/3"))->title(), "Kept title") << "the list gave no title";
    EXPECT_EQ(database->object<Feed>(feedId("feed/2"))->url(), "https://two.example/feed");
    EXPECT_FALSE(database->object<Stream>(feedId("feed/9"))->listed()) << "the clean step took the dropped feed";

    for (const auto* label : {"user/-/label/Tech", "user/-/label/Blogs"}) {
        SCOPED_TRACE(label);
        auto folder = database->object<Folder>(folderId(label));
        ASSERT_NE(folder, nullptr);
        auto feeds = folder->feeds().objects();
        ASSERT_EQ(feeds.size(), 1u);
        EXPECT_EQ(feeds.front()->extId(), "feed/1");
    }
    EXPECT_EQ(database->object<Stream>(folderId("user/-/label/Tech"))->title(), "Tech");
    EXPECT_EQ(database->object<Folder>(folderId("user/-/label/Uncategorized")), nullptr) << "an ignored category";

    struct Expected {
        const char* id;
        std::int64_t unread, starred;
        const char* feed;
    };
    for (const auto& expected : {Expected{"1", 1, 0, "feed/1"}, Expected{"2", 1, 1, "feed/2"},
                                 Expected{"3", 0, 1, "feed/1"}, Expected{"4", 0, 0, "feed/3"}}) {
        SCOPED_TRACE(expected.id);
        auto item = database->object<Item>(Item::identifier(account.userId, expected.id));
        ASSERT_NE(item, nullptr) << "stored under the decimal of its hex id";
        EXPECT_EQ(item->unread(), expected.unread);
        EXPECT_EQ(item->starred(), expected.starred);
        EXPECT_EQ(item->feed()->extId(), expected.feed);
        EXPECT_EQ(item->title(), std::string("Item ") + expected.id);
        EXPECT_DOUBLE_EQ(item->publishedDate(), static_cast<double>(model.crawlTime(expected.id)));
    }

    const auto requests = server.requests();
    ASSERT_EQ(idRequests(requests, kReadingList).size(), 1u);
    EXPECT_EQ(idRequests(requests, kReadingList)[0]->parameter("xt"), kRead);
    EXPECT_EQ(idRequests(requests, kReadingList)[0]->parameter("n"), "10000");
    ASSERT_EQ(idRequests(requests, kRead).size(), 1u);
    const auto since = std::stoll(idRequests(requests, kRead)[0]->parameter("ot").value_or("0"));
    EXPECT_GE(since, before - 30 * 86400 - 1) << "keep always reads 30 days back";
    EXPECT_LE(since, after - 30 * 86400);
    // Item 5 was stored already: only the missing read one was fetched with the unread and starred ones.
    std::vector<std::string> fetched;
    for (const auto& request : requests)
        if (request.path == "/api/0/stream/items/contents")
            for (const auto& id : test::valuesOf(request, "i"))
                fetched.push_back(id);
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(ReaderSync, ASecondSyncOfAnUnchangedAccountDownloadsNoArticle) {
    // As FreshRSS: dates from "published", "ot" on the time the server fetched each article. A read article
    // published a year ago but fetched last week is inside the server's window and must stay so.
    connector->publishedDate = true;
    constexpr std::int64_t kDay = 86400;
    const auto now = model.fetchedAt;
    model.subscriptions = json::parse(R"([{"id":"feed/1","title":"One"}])");
    model.unread = {"1", "2"};
    model.starred = {"3"};
    model.read = {"3", "4", "5", "6"};
    model.publishedAt = {{"4", now - 365 * kDay}, {"5", now - kDay}, {"6", now - 400 * kDay}};
    model.crawledAt = {{"4", now - 7 * kDay}, {"6", now - 40 * kDay}};
    model.titles = {{"1", "Q\uff06A: \uff1cb\uff1e tags"}};
    setMaxArchive(30);
    const auto contents = [&] {
        std::size_t requests = 0, items = 0;
        for (const auto& request : server.requests())
            if (request.path == "/api/0/stream/items/contents") {
                ++requests;
                items += test::valuesOf(request, "i").size();
            }
        return std::pair(requests, items);
    };

    ASSERT_TRUE(sync().has_value());
    const auto first = contents();
    EXPECT_EQ(first.second, 5u) << "two unread, one starred, two read inside the server's window";
    ASSERT_TRUE(sync().has_value());
    EXPECT_EQ(contents(), first) << "the second sync fetched articles again";

    auto database = Store::realm();
    for (const auto* id : {"1", "2", "3", "4", "5"}) {
        SCOPED_TRACE(id);
        auto item = database->object<Item>(Item::identifier(account.userId, id));
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->deleted());
    }
    EXPECT_EQ(database->object<Item>(Item::identifier(account.userId, "6")), nullptr) << "outside both windows";
    EXPECT_EQ(database->object<Item>(Item::identifier(account.userId, "1"))->title(), "Q\uff06A: \uff1cb\uff1e tags")
        << "the look-alikes stay as the server sent them";
}

// A run cancelled while its starred ids are asked for: that answer belongs to the cancelled run and ends no other
// (the next run, waiting for its subscription list, is not done), nor does it become the next run's starred set.
TEST_F(ReaderSync, ACancelledRunsLateAnswerEndsNoLaterRun) {
    model.subscriptions = json::parse(R"([{"id":"feed/1","title":"One","url":"https://one.example/feed"}])");
    model.unread = {"1"};
    model.feedOf = {{"1", "feed/1"}, {"2", "feed/1"}};
    const auto starredIds = [](const Request& request) {
        return request.path == "/api/0/stream/items/ids" && request.parameter("s") == kStarred;
    };
    const auto ends = test::syncCancelledWhileWaiting(*connector, server, starredIds,
                                                      test::FakeServer::pathIs("/api/0/subscription/list"), [&] {
                                                          model.unread = {"1", "2"};
                                                          model.starred = {"2"};
                                                      });
    test::expectTheNextRunEndedOnItsOwn(ends, "its list was", "asked for its own starred ids");
    auto later = Store::realm()->object<Item>(Item::identifier(account.userId, "2"));
    ASSERT_NE(later, nullptr) << "the next run's articles were stored";
    EXPECT_EQ(later->unread(), 1);
    EXPECT_EQ(later->starred(), 1);
}

TEST_F(ReaderSync, TheRecordedFreshRSSListFilesEachFeedInItsOneFolder) {
    connector->singleFolder = true;
    connector->ignored = {"user/-/label/Uncategorized"};
    server.respond("GET", "/api/0/subscription/list",
                   test::recordedFreshRSSResponse("greader", "030-subscription-list.json"));
    setMaxArchive(0);
    ASSERT_TRUE(sync().has_value());

    auto database = Store::realm();
    for (int feed = 1; feed <= 9; ++feed) {
        SCOPED_TRACE(feed);
        EXPECT_NE(database->object<Feed>(feedId("feed/" + std::to_string(feed))), nullptr);
    }
    const std::pair<const char*, std::vector<std::string>> folders[] = {
        {"user/-/label/Blogs", {"feed/5", "feed/6", "feed/9", "feed/4", "feed/8"}},
        {"user/-/label/Tech", {"feed/3", "feed/2"}},
    };
    for (const auto& [label, feeds] : folders) {
        SCOPED_TRACE(label);
        auto folder = database->object<Folder>(folderId(label));
        ASSERT_NE(folder, nullptr);
        std::vector<std::string> members;
        for (const auto& feed : folder->feeds().objects())
            members.push_back(feed->extId());
        EXPECT_EQ(members, feeds);
    }
    EXPECT_EQ(database->object<Folder>(folderId("user/-/label/Uncategorized")), nullptr);
    EXPECT_TRUE(database->object<Feed>(feedId("feed/1"))->folders().objects().empty());
}

TEST_F(ReaderSync, IdPagesChainedByTheirContinuationArriveInOrder) {
    model.unread = {"10", "11", "12", "13", "14"};
    model.pageSize = 2;
    setMaxArchive(0);
    ASSERT_TRUE(sync().has_value());

    EXPECT_EQ(connector->merged().first, model.unread);
    const auto requests = server.requests();
    const auto pages = idRequests(requests, kReadingList);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0]->parameter("c"), std::nullopt);
    EXPECT_EQ(pages[1]->parameter("c"), "2");
    EXPECT_EQ(pages[2]->parameter("c"), "4");
    EXPECT_TRUE(idRequests(requests, kRead).empty()) << "an archive limit of 0 reads no read ids";
}

TEST_F(ReaderSync, ARepeatedContinuationFailsTheStepInsteadOfLooping) {
    server.respond("GET", "/api/0/stream/items/ids", {.body = R"({"itemRefs":[{"id":"1"}],"continuation":"again"})"});
    auto synced = sync();
    ASSERT_FALSE(synced.has_value());
    EXPECT_EQ(synced.error().domain, kDecodingErrorDomain);
    EXPECT_EQ(idRequests(server.requests(), kReadingList).size(), 2u);
    EXPECT_TRUE(idRequests(server.requests(), kStarred).empty());
}

TEST_F(ReaderSync, FailedReadsEndThePhaseWithTheirError) {
    struct Case {
        std::string_view name;
        std::string path;
        Response answer;
        std::optional<std::string> message; // none: a failure without an error of its own
    };
    // A 401 or 403 becomes the sign-in prompt of the run (see ReaderRequests and the status table below).
    const Case cases[] = {
        {"a list that is no JSON",
         "/api/0/subscription/list",
         {.body = "<html>"},
         "The server's answer could not be read."},
        {"a list without id",
         "/api/0/subscription/list",
         {.body = R"({"subscriptions":[{"title":"x"}]})"},
         "The server's answer could not be read."},
        {"ids of another status",
         "/api/0/stream/items/ids",
         {.status = 500, .body = "down"},
         "The server answered with status 500."},
        {"contents that do not decode",
         "/api/0/stream/items/contents",
         {.body = R"({"items":[{"id":1}]})"},
         "The server's answer could not be read."},
    };
    model.unread = {"1"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        server.respond(c.path == "/api/0/stream/items/contents" ? "POST" : "GET", c.path, c.answer);
        auto synced = sync();
        ASSERT_FALSE(synced.has_value());
        if (c.message)
            EXPECT_EQ(synced.error().message, *c.message);
        else
            EXPECT_TRUE(isSilentFailure(synced.error()));
    }
    EXPECT_EQ(Store::realm()->object<Item>(Item::identifier(account.userId, "1")), nullptr);
}

TEST_F(ReaderSync, AnAnswerWithoutItemsGivesNoArticlesAndNoError) {
    model.unread = {"7"};
    setMaxArchive(0);
    server.respond("POST", "/api/0/stream/items/contents",
                   {.body = R"({"id":"user/-/state/com.google/reading-list"})"});
    ASSERT_TRUE(sync().has_value());
    EXPECT_EQ(Store::realm()->object<Item>(Item::identifier(account.userId, "7")), nullptr);
}

// A batch of articles whose answer is past the body cap is asked for again in halves, until the answers read; one
// article too large on its own fails with the cap's error.
TEST_F(ReaderSync, ArticlesTooLargeInOneAnswerAreAskedForInHalves) {
    model.feedOf = {{"1", "feed/1"}, {"2", "feed/1"}, {"3", "feed/1"}, {"4", "feed/1"}};
    server.handle("POST", "/api/0/stream/items/contents", [this](const Request& request) {
        const auto ids = test::valuesOf(request, "i");
        if (ids.size() > 2 || ids == std::vector<std::string>{"4"})
            return Response{.chunks = {std::string(1 << 20, 'x')}, .endless = true};
        return model.contents(request);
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
    auto items = fetch({"1", "2", "3"});
    ASSERT_TRUE(items.has_value()) << items.error().message;
    EXPECT_EQ(items->size(), 3u);
    std::vector<std::size_t> asked;
    for (const auto& request : server.requests())
        if (request.path == "/api/0/stream/items/contents")
            asked.push_back(test::valuesOf(request, "i").size());
    EXPECT_EQ(asked, (std::vector<std::size_t>{3, 1, 2}));

    auto alone = fetch({"4"});
    ASSERT_FALSE(alone.has_value());
    EXPECT_EQ(syncFailureText(alone.error()), "The server's answer was too large");
}

// An id page past the body cap is asked for again at the same place with half as many ids, and the sync goes on.
TEST_F(ReaderSync, AnIdPageTooLargeIsAskedForWithFewerIds) {
    model.unread = {"1", "2"};
    model.feedOf = {{"1", "feed/1"}, {"2", "feed/1"}};
    model.subscriptions = json::parse(R"([{"id":"feed/1","title":"One","url":"https://one.example/feed"}])");
    server.handle("GET", "/api/0/stream/items/ids", [this](const Request& request) {
        if (std::stoul(request.parameter("n").value_or("0")) > 2500)
            return Response{.chunks = {std::string(1 << 20, 'x')}, .endless = true};
        return model.ids(request);
    });
    ASSERT_TRUE(sync().has_value());
    EXPECT_TRUE(Store::realm()->object<Item>(Item::identifier(account.userId, "1")));
    EXPECT_TRUE(Store::realm()->object<Item>(Item::identifier(account.userId, "2")));
    std::vector<std::string> sizes;
    const auto requests = server.requests();
    for (const auto* request : idRequests(requests, kReadingList))
        sizes.push_back(request->parameter("n").value_or(""));
    EXPECT_EQ(sizes, (std::vector<std::string>{"10000", "5000", "2500"}));
}

// Every failing answer of a read ends the sync as a failure the sidebar names, keeps what the store held, and the
// next sync with the server answering well brings what the failed one missed. Passing troubles are asked three times,
// their pauses on the test's clock.
TEST_F(ReaderSync, AFailingStatusOrACutBodyFailsTheSyncVisiblyAndTheNextGoodSyncRecovers) {
    struct StatusCase {
        const char* name;
        std::string method, path;
        Response answer;
        const char* caption; // syncFailureText of the account's error; none: the sign-in prompt
        std::size_t sends;
    };
    const Response cut{.body = R"({"itemRefs":[{"id":"1"},{"i)"};
    const StatusCase cases[] = {
        {"401 of the list", "GET", "/api/0/subscription/list", {.status = 401}, nullptr, 1},
        {"403 of the ids", "GET", "/api/0/stream/items/ids", {.status = 403}, nullptr, 1},
        {"404 of the list",
         "GET",
         "/api/0/subscription/list",
         {.status = 404},
         "The server answered with status 404",
         1},
        {"429 of the ids, with Retry-After",
         "GET",
         "/api/0/stream/items/ids",
         {.status = 429, .headers = {{"Retry-After", "30"}}},
         "The server answered with status 429",
         3},
        {"500 of the contents",
         "POST",
         "/api/0/stream/items/contents",
         {.status = 500},
         "The server answered with status 500",
         1},
        {"502 of the list",
         "GET",
         "/api/0/subscription/list",
         {.status = 502},
         "The server answered with status 502",
         3},
        {"503 of the ids", "GET", "/api/0/stream/items/ids", {.status = 503}, "The server answered with status 503", 3},
        {"504 of the contents",
         "POST",
         "/api/0/stream/items/contents",
         {.status = 504},
         "The server answered with status 504",
         3},
        {"ids cut in half", "GET", "/api/0/stream/items/ids", cut, "Couldn't sync", 1},
    };
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    test::PresenterInstallation installation;
    auto& presenter = *installation.presenter;
    model.subscriptions = json::parse(R"([{"id":"feed/1","title":"One","url":"https://one.example/feed"}])");
    model.feedOf = {{"1", "feed/1"}, {"2", "feed/1"}, {"3", "feed/1"}};
    const auto stored = [&] {
        std::vector<std::string> ids;
        for (const auto& item : Store::realm()->query<Item>().objects())
            ids.push_back(item->extId());
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // A full run; pauses pass at once, and a sign-in prompt is answered "Later".
    const auto runSync = [&] {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        presenter.alerts.clear();
        model.unread = {"1", "2"};
        ASSERT_TRUE(runSync().has_value());
        ASSERT_EQ(stored(), (std::vector<std::string>{"1", "2"}));

        model.unread = {"1", "2", "3"};
        std::atomic<std::size_t> sends = 0;
        server.handle(c.method, c.path, [&](const Request&) {
            ++sends;
            return c.answer;
        });
        auto failed = runSync();
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(sends, c.sends);
        const auto error = connector->lastSyncError();
        ASSERT_TRUE(error);
        if (c.caption) {
            EXPECT_TRUE(presenter.alerts.empty());
            EXPECT_EQ(syncFailureText(*error), c.caption);
        } else {
            EXPECT_EQ(presenter.alerts.size(), 1u) << "the sign-in prompt";
            EXPECT_EQ(*error, userCancelledError());
        }
        EXPECT_EQ(stored(), (std::vector<std::string>{"1", "2"})) << "nothing stored is lost";

        SetUp();
        ASSERT_TRUE(runSync().has_value());
        EXPECT_FALSE(connector->lastSyncError());
        EXPECT_EQ(stored(), (std::vector<std::string>{"1", "2", "3"}));
        test::writeAndWait([&](Database& database) {
            for (const auto& item : database.query<Item>().objects())
                database.remove(item);
        });
    }
}

} // namespace
} // namespace tarvel::services::greader
