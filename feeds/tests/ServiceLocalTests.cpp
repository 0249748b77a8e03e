/*
 * Runs the local feed service against a fake HTTP server and a temporary store, and checks what
 * refreshes, subscriptions, renames and imports leave behind. A refresh test typically puts
 * handlers on the server, lists feed rows with addFeed, drives a run from the main thread and
 * reads the rows back through a newly fetched realm. Where timing matters, a handler or a writer
 * block is held on a promise, and the test waits for a state with runMainUntil instead of
 * sleeping. Connectors, fetch budget and clock are replaced before a run starts and let go after
 * it has settled. One test starts another as a child process and kills it midway.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "feeds/CoreFeedParser.h"
#include "feeds/FeedEntryItem.h"
#include "feeds/ServiceLocal.h"
#include "feeds/tests/ParseDocument.h"
#include "feeds/testsupport/LocalConnectors.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/URLError.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/URLString.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "store/testsupport/TempStore.h"
#include "sync/FetchBudget.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"
#include "sync/SyncEnvironment.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::Field;
using test::FakeServer;
using test::writeAndWait;
using Phase = ServiceConnectorSyncPhase;

// Joins the two arguments SetUp gives to addAccount, so the two must change together. It is the
// key of the User row and also the front part of the ids that the tests build for streams and
// articles.
constexpr const char* kAccount = "Local/A";

// The local account, counting its fetch-step reports: each run must end its step exactly once.
class CountingLocal final : public ServiceLocal {
public:
    using ServiceLocal::ServiceLocal;
    // Not reset between runs, so a test compares it with the total so far: 1 after the first run,
    // 2 after the second. A fetch outside a run or a cancelled run must leave it as it is.
    std::atomic<int> stepEnds{0};
    // Counts before passing the report on. What the base class does with it may complete the run,
    // and a test that waits for that completion must find the count already raised. Success and
    // failure count alike.
    void syncDidFinish(bool success, std::optional<Error> error) override {
        ++stepEnds;
        ServiceLocal::syncDidFinish(success, std::move(error));
    }
};

// Binary mode keeps the bytes as they are on disk, which matters for documents that declare their
// own encoding. A file that cannot be opened gives an empty string and no error here; the test
// then notices it as a feed without articles.
std::string readFixture(const std::string& name) {
    std::ifstream file(test::fixturePath("feeds/" + name), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A JSON Feed names its own address, which would send the next fetch off this machine.
std::string withoutFeedURL(const std::string& json) {
    // The text must be a JSON object. With the third argument false a syntax error does not throw
    // but gives a discarded value, and erasing a key from that throws. Erasing a key that is not
    // there does nothing.
    auto document = nlohmann::json::parse(json, nullptr, false);
    document.erase("feed_url");
    return document.dump();
}

// The counterpart of withoutFeedURL: it sets the address a document claims for itself, adding the
// key or replacing its value. The tests of moving feeds use it to point a document at another path
// of the fake server.
std::string withFeedURL(const std::string& json, const std::string& url) {
    auto document = nlohmann::json::parse(json, nullptr, false);
    document["feed_url"] = url;
    return document.dump();
}

// One document as the server gives it out. The type chooses the content type of the answer and the
// parser in distinctEntries, and it is also the value expected in the stream's "type" after a
// refresh.
struct Served {
    std::string path;
    std::string body;
    std::string type; // "xml" or "json"
};

// Built on the first call and kept until the program ends, so the fixtures are read once. Handlers
// hold references to elements of this list, which is valid because it neither moves nor changes
// afterwards.
const std::vector<Served>& servedFeeds() {
    static const auto feeds = [] {
        const std::vector<std::pair<std::string, std::string>> files = {
            {"489.rss", "xml"},
            {"DaringFireball.rss", "xml"},
            {"EMarley.rss", "xml"},
            {"KatieFloyd.rss", "xml"},
            {"atp.rss", "xml"},
            {"manton.rss", "xml"},
            {"scriptingNews.rss", "xml"},
            {"macworld.rss", "xml"},
            {"DaringFireball.atom", "xml"},
            {"OneFootTsunami.atom", "xml"},
            {"allthis.atom", "xml"},
            {"russcox.atom", "xml"},
            {"qemu.atom", "xml"},
            {"neverworkintheory.atom", "xml"},
            {"DaringFireball.json", "json"},
            {"rose.json", "json"},
            {"allthis.json", "json"},
            {"curt.json", "json"},
            {"pxlnv.json", "json"},
            {"inessential.json", "json"},
        };
        std::vector<Served> served;
        for (const auto& [file, type] : files) {
            auto body = readFixture(file);
            // "489.rss" is served at "/feeds/489.rss" with its bytes untouched, while a JSON
            // document goes through withoutFeedURL first and is therefore written out anew.
            served.push_back({"/feeds/" + file, type == "json" ? withoutFeedURL(body) : body, type});
        }
        return served;
    }();
    return feeds;
}

// How many articles a document gives: its entries with distinct ids.
std::size_t distinctEntries(const Served& feed, const std::string& url) {
    // The expected number comes from the parser and the id rule of the program itself, not from a
    // table, so an exchanged fixture needs no new figures here. Entries with the ids a, b, a count
    // as 2.
    auto parsed = test::parseDocument(feed.body, CoreFeedParser::storedKind(feed.type), url);
    // An EXPECT, since ASSERT cannot be used in a function that returns a value. The loop below
    // therefore has to cope with a failed parse: it then runs over an empty list and the result is
    // 0.
    EXPECT_TRUE(parsed);
    std::set<std::string> ids;
    for (const auto& entry : parsed ? parsed->feed.items.value_or(std::vector<CoreParser::Feed::Entry>{})
                                    : std::vector<CoreParser::Feed::Entry>{})
        ids.insert(FeedEntryItem(entry).itemExtId());
    return ids.size();
}

// A shared fetch budget of `documents` for one test, the one before it put back afterwards.
struct SharedBudget {
    // The byte limit of 1 << 30, which is 1,073,741,824, is far above what the small test
    // documents add up to, so the number of documents is the limit that takes effect.
    explicit SharedBudget(std::size_t documents)
        : budget(FetchBudget::create({.documents = documents, .bytes = 1 << 30})),
          previous(FetchBudget::setShared(budget)) {}
    // Must run after the test's fetches have ended, or a late fetch would be counted against a
    // different budget from the one it started with. The tests settle their runs before this
    // object goes out of scope.
    ~SharedBudget() { FetchBudget::setShared(previous); }
    // A copy would put the previous budget back a second time, and possibly while the first
    // object's test is still running.
    SharedBudget(const SharedBudget&) = delete;
    SharedBudget& operator=(const SharedBudget&) = delete;
    // The order of these two matters: members are initialised as declared, and the initialiser of
    // previous installs budget, which must exist by then.
    std::shared_ptr<FetchBudget> budget, previous;
};

// A small feed document with the one article `guid`.
FakeServer::Response oneArticleFeed(int guid) {
    // The guid tells the articles of different feeds apart. Tests pass the feed's index, so 12
    // feeds give 12 separate articles and the number of stored items shows how many feeds have
    // been stored.
    return {.body = "<rss><channel><title>T</title><item><guid>" + std::to_string(guid) +
                    "</guid><title>A</title></item></channel></rss>" + std::string(100, ' '),
            .contentType = "application/xml"};
}

// Each test gets a new object of this class and with it a new store, server and connector. No feed
// is listed at first; a test adds the ones it needs.
class ServiceLocalTest : public testing::Test {
protected:
    void SetUp() override {
        // Has to come before userConnector is asked for a connector, as it decides the class that
        // is made. The cast below checks that a CountingLocal came back.
        test::useLocalConnectors<CountingLocal>();
        test::addAccount("Local", "A");
        auto user = Store::realm()->object<User>(kAccount);
        connector = std::dynamic_pointer_cast<CountingLocal>(userConnector(*user));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // connector without checking it again.
        ASSERT_TRUE(connector);
        // Governs how read articles are purged. One test sets it to 0 to have them removed; the
        // others run with -1, so that their article counts stay comparable from one run to the
        // next.
        User::Defaults::forUser(*user)->set(platform::PropertyValue(std::int64_t{-1}),
                                            User::Defaults::Key::syncingMaxArchive);
    }
    // Waits first and changes the environment second, so that no work still under way finds it
    // exchanged. The members are destroyed after this method, so the store and the server are
    // still there while the work settles.
    void TearDown() override {
        test::settleRuns();
        SyncEnvironment::install({});
    }

    // A listed feed row at this address, optionally in a folder; its stream id.
    std::string addFeed(const std::string& url, const std::optional<std::string>& folderName = std::nullopt) {
        std::string id;
        // The call returns after the block has run, which is why the block may write to id and use
        // the arguments by reference.
        writeAndWait([&](Database& database) {
            auto user = database.object<User>(kAccount);
            CoreParser::Feed record(url);
            record.title = url;
            // A second call with the same address finds the feed that is already there. That is
            // how a test puts one feed into two folders: by calling addFeed twice with different
            // folder names.
            auto feed = connector->upsertFeed(record, user, database);
            // Inside the block an ASSERT leaves the block and not the test: addFeed then returns
            // an empty id.
            ASSERT_TRUE(feed);
            id = feed->id();
            if (!folderName)
                return;
            auto folder = folderRow(database, *folderName);
            // A folder consists of two rows, the Folder itself and the stream that carries its
            // title and listed flag. Both are added, and the stream is then looked up again so
            // that the code below works with the stored row.
            if (!folder) {
                auto stream = Streamable::fetchOrCreate<Folder>(user, *folderName, true, database);
                stream->setTitle(*folderName);
                stream->setListed(true);
                ASSERT_TRUE(database.add(stream->representedObject()).has_value());
                ASSERT_TRUE(database.add(stream).has_value());
                folder = folderRow(database, *folderName);
            }
            std::dynamic_pointer_cast<Folder>(folder->representedObject())->feeds().append(feed);
        });
        return id;
    }
    // Gives the folder's stream, or null when there is no such folder. The member feeds hang on
    // the Folder behind it, reached through representedObject. The lookup goes by the folder's
    // name, which can differ from its title.
    static std::shared_ptr<Stream> folderRow(Database& database, const std::string& name) {
        return database.object<Stream>(Streamable::identifier(kAccount, "Folder", name));
    }

    // One full run, from main; whether it succeeded.
    bool runSync() {
        // Shared with the completion, not captured by reference: if the wait below gives up, the
        // completion may still arrive after this method has returned. Empty means that the run has
        // not ended yet.
        auto done = std::make_shared<std::optional<bool>>();
        test::onMain([&] { connector->sync([done](Result<> synced) { *done = synced.has_value(); }); });
        EXPECT_TRUE(test::runMainUntil([&] { return done->has_value(); }, std::chrono::seconds(60)));
        // The completion can come before the last work of the run is over, so the store is left to
        // settle before a caller reads it.
        test::settleRuns();
        // A run that did not complete within the 60 seconds counts as failed.
        return done->value_or(false);
    }

    // Fetches the realm anew on each call, so that it sees what has been committed since. An
    // unknown feed gives 0, just like a feed without articles.
    std::size_t itemCount(const std::string& feedId) {
        auto feed = Store::realm()->object<Feed>(feedId);
        return feed ? feed->sortedItems().count() : 0;
    }
    // An empty result stands for a missing stream as well as for a missing key.
    std::optional<std::string> data(const std::string& streamId, std::string_view key) {
        auto stream = Store::realm()->object<Stream>(streamId);
        return stream ? stream->dataValue(key) : std::nullopt;
    }

    // Declared first and therefore destroyed last: the connector is let go first, then the server
    // stops, and the store they worked with goes after both.
    test::TempStore store;
    FakeServer server;
    std::shared_ptr<CountingLocal> connector;
};

TEST_F(ServiceLocalTest, FullRunStoresEveryFeedThenAnUnchangedRunStoresNothing) {
    const auto& feeds = servedFeeds();
    std::atomic<int> notModified{0};
    std::vector<std::string> ids;
    std::size_t expected = 0;
    for (std::size_t index = 0; index < feeds.size(); ++index) {
        const auto& feed = feeds[index];
        // The reference to feed names an element of the static list and not a local of this loop,
        // so it is still valid when requests arrive later. The count lives in the test's frame.
        server.handle("GET", feed.path, [&feed, &notModified](const FakeServer::Request& request) {
            // The first run sends no validator and gets the document with the ETag "v1". The
            // second sends that value back and gets 304. A request without the header gives an
            // empty optional, which does not match.
            if (request.header("If-None-Match") == std::optional<std::string>("\"v1\"")) {
                ++notModified;
                return FakeServer::Response{304, "", "text/plain", {}};
            }
            return FakeServer::Response{200,
                                        feed.body,
                                        feed.type == "json" ? "application/feed+json" : "application/xml",
                                        {{"ETag", "\"v1\""}}};
        });
        // Feeds with an odd index go into the folder "Odd", 10 of the 20. The sum for the folder
        // further down uses the same test on the index, so the two must agree.
        ids.push_back(addFeed(server.url(feed.path), index % 2 ? std::optional<std::string>("Odd") : std::nullopt));
        expected += distinctEntries(feed, server.url(feed.path));
    }
    // Collects the phases as they are announced, repeated ones included. The check after the run
    // therefore asks whether a phase occurred and not how often or in which order.
    std::vector<Phase> phases;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kSyncStateDidChange),
        [&](const platform::Notification&) { phases.push_back(connector->syncer()->phase()); });
    // The results wait for the writer together, so the refresh never fills the writer's queue to the length at
    // which every feed fetch of the program is narrowed to one at a time.
    auto mostWaiting = std::make_shared<std::atomic<std::int64_t>>(0);
    // The handler is not taken off the writer in this test, so it owns its counter through the
    // shared pointer and may be called after the test has ended.
    Store::IO::writer()->addLoadChangeHandler([mostWaiting](std::int64_t waiting) {
        // Keeps the highest number seen, even with several callers at once. With 2 stored and 4
        // reported, another caller may store 3 first: the exchange then fails and loads 3 into
        // most, and since 4 is still higher the loop tries again.
        auto most = mostWaiting->load();
        while (waiting > most && !mostWaiting->compare_exchange_weak(most, waiting)) {
        }
    });

    ASSERT_TRUE(runSync());
    EXPECT_EQ(connector->stepEnds, 1);
    // The run's end put the store's log into its file.
    EXPECT_EQ(std::filesystem::file_size(Store::realm()->path().string() + "-wal"), 0u);
    for (auto phase : {Phase::began, Phase::sync, Phase::success})
        EXPECT_NE(std::find(phases.begin(), phases.end(), phase), phases.end()) << rawValue(phase);

    auto realm = Store::realm();
    std::int64_t total = 0, odd = 0;
    for (std::size_t index = 0; index < feeds.size(); ++index) {
        SCOPED_TRACE(feeds[index].path);
        const auto count = itemCount(ids[index]);
        EXPECT_EQ(count, distinctEntries(feeds[index], server.url(feeds[index].path)));
        auto row = realm->object<Stream>(ids[index]);
        // Nothing has been read yet, so the unread number equals the number of articles. This
        // makes the sums below usable for the folder and the account too.
        EXPECT_EQ(row->unreadCount(), static_cast<std::int64_t>(count));
        EXPECT_EQ(row->dataValue("type"), feeds[index].type);
        const auto caching = row->stringDictionary("caching").value_or(ObjectDataViews::StringDictionary{});
        // The dictionary is const, so a missing key has to be asked for before at(), which would
        // throw. The empty string instead makes the comparison fail with a readable message.
        EXPECT_EQ(caching.count("If-None-Match") ? caching.at("If-None-Match") : "", "\"v1\"");
        EXPECT_TRUE(row->dataValue("since") && row->dataValue("since")->starts_with("/"));
        total += row->unreadCount();
        if (index % 2)
            odd += row->unreadCount();
    }
    EXPECT_EQ(total, static_cast<std::int64_t>(expected));
    // The account's number is the sum over its feeds and the folder's is the sum over its members.
    // A feed counted twice because it is in a folder would show here.
    EXPECT_EQ(realm->object<User>(kAccount)->unreadCount(), total);
    EXPECT_EQ(folderRow(*realm, "Odd")->unreadCount(), odd);
    EXPECT_EQ(static_cast<std::int64_t>(realm->query<Item>().filter(Field(Item::Properties::deleted) == false).count()),
              total);

    ASSERT_TRUE(runSync());
    EXPECT_EQ(connector->stepEnds, 2);
    // All 20 feeds were asked again and all answered 304, so the equal totals below come from a
    // real refresh and not from fetches that did not happen.
    EXPECT_EQ(notModified, static_cast<int>(feeds.size()));
    // Fetched again to look at the store as the second run left it.
    realm = Store::realm();
    EXPECT_EQ(static_cast<std::int64_t>(realm->query<Item>().filter(Field(Item::Properties::deleted) == false).count()),
              total);
    EXPECT_EQ(realm->object<User>(kAccount)->unreadCount(), total);
    EXPECT_EQ(connector->runningParserCount(), 0u);
    // Covers both runs: the handler has been in place since before the first one, so at no time
    // did five blocks wait for the writer.
    EXPECT_LT(mostWaiting->load(), 5);
}

TEST_F(ServiceLocalTest, TheFetchStepEndsOnceWithoutFeedsWithFailuresAndWithTwoParsersForOneAddress) {
    // No feeds: the pass alone ends the step.
    ASSERT_TRUE(runSync());
    EXPECT_EQ(connector->stepEnds, 1);

    // An address nobody listens on fails at once, possibly before the pass is over.
    std::string refused;
    {
        FakeServer closed;
        refused = closed.url("/gone");
    }
    std::atomic<int> requests{0};
    std::promise<void> release;
    // Shared, so that the server's handler can wait on it for any number of requests. The limit of
    // 5 seconds keeps a held request from hanging if the release does not come.
    const auto released = release.get_future().share();
    const auto body = readFixture("489.rss");
    server.handle("GET", "/slow", [&](const FakeServer::Request&) {
        // The first request is held and the second is answered at once. The second parser can
        // therefore finish while the run's own fetch is still open, which is the case this test is
        // after.
        if (++requests == 1) // the run's own fetch waits until a second parser for the address exists
            released.wait_for(std::chrono::seconds(5));
        return FakeServer::Response{200, body, "application/xml", {}};
    });
    addFeed(refused);
    const auto slow = addFeed(server.url("/slow"));
    auto done = std::make_shared<std::optional<bool>>();
    test::onMain([&] { connector->sync([done](Result<> synced) { *done = synced.has_value(); }); });
    // The run's own request must have reached the server before the subscription starts. Otherwise
    // the subscription's request could be the first one and be held in its place.
    ASSERT_TRUE(test::runMainUntil([&] { return requests >= 1; }));
    // Subscribing again while the run fetches the same address: that parser counts for the run as well.
    connector->subscribe(
        std::vector<Reader::FeedLink>{{"", server.url("/slow"), std::nullopt, std::nullopt, false, std::nullopt}}, {},
        std::nullopt, nullptr);
    ASSERT_TRUE(test::runMainUntil([&] { return requests >= 2; }));
    // One fetch is still held, so the run may not be over, whatever became of the refused address
    // and of the second parser.
    EXPECT_FALSE(done->has_value());
    release.set_value();
    ASSERT_TRUE(test::runMainUntil([&] { return done->has_value(); }));
    test::settleRuns();
    // A feed that cannot be reached does not make the run fail; its failure is a matter of that
    // feed alone.
    EXPECT_TRUE(done->value_or(false));
    // One end for the run without feeds and one for this run, although this one had three parsers:
    // the refused address and two for the slow one.
    EXPECT_EQ(connector->stepEnds, 2);
    EXPECT_EQ(connector->runningParserCount(), 0u);
    EXPECT_GT(itemCount(slow), 0u);
}

TEST_F(ServiceLocalTest, ACancelDuringTheFetchEndsNothingAndTheResultIsStillStored) {
    std::atomic<bool> requested{false};
    std::promise<void> release;
    const auto released = release.get_future().share();
    const auto body = readFixture("489.rss");
    server.handle("GET", "/feed", [&](const FakeServer::Request&) {
        requested = true;
        released.wait_for(std::chrono::seconds(5));
        return FakeServer::Response{200, body, "application/xml", {}};
    });
    const auto id = addFeed(server.url("/feed"));
    test::onMain([&] { connector->sync(nullptr); });
    // Makes sure that the cancel meets a fetch under way. A cancel before the request would test a
    // run that had not fetched anything.
    ASSERT_TRUE(test::runMainUntil([&] { return requested.load(); }));
    test::onMain([&] { connector->syncer()->cancel(); });
    release.set_value();
    // The cancel stops the run and not the parser. The held answer is still received and stored,
    // and the parser must leave the list of running ones.
    ASSERT_TRUE(test::runMainUntil([&] { return connector->runningParserCount() == 0 && itemCount(id) > 0; }));
    test::settleRuns();
    // The step belonged to a run that no longer exists when the parser ends, so nothing may report
    // its end.
    EXPECT_EQ(connector->stepEnds, 0);
}

// A failure without an answer is the feed's error (a service's refusal or limit, a sign-in put off, a transport
// failure), except being offline or cancelled, which say nothing of the feed.
TEST_F(ServiceLocalTest, RequestErrorsAreKeptForFailuresOtherThanOfflineAndCancelled) {
    struct Case {
        Error error;
        bool kept;
    };
    // Gives the URL errors the same message, so that the code alone decides between kept and
    // dropped.
    const auto url = [](int code) { return Error{platform::kURLErrorDomain, code, "The request timed out.", ""}; };
    const Case cases[] = {
        {url(static_cast<int>(platform::URLErrorCode::timedOut)), true},
        {url(static_cast<int>(platform::URLErrorCode::notConnectedToInternet)), false},
        {url(static_cast<int>(platform::URLErrorCode::cancelled)), false},
        {Error{"Reddit", 403, "Reddit refuses this feed: it is private, or closed to this account.", ""}, true},
        {Error{"Twitter", 429, "Twitter limits how often it is asked: refreshes resume in 5 minutes.", ""}, true},
        {unableToSignInError(), true}, // "Later" on the alert to sign in again
        {userCancelledError(), false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.domain + " " + std::to_string(c.error.code));
        // A separate address for each case, so that an error kept by one case cannot be found by
        // the next. Nothing is requested from these addresses: the parser below is handed its
        // failure directly.
        const auto feedUrl = "http://127.0.0.1:9/feed" + std::to_string(index++);
        const auto id = addFeed(feedUrl);
        std::atomic<int> posted{0};
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(kNetworkErrorNotification), connector, [&](const platform::Notification&) { ++posted; });
        auto parser =
            CoreFeedParser::create(feedUrl, std::nullopt, std::nullopt, id, CoreFeedParser::DocumentKind::xml);
        parser->setDelegate(connector);
        // Plays the end of a fetch that brought neither data nor a response. The connector, as the
        // parser's delegate, has to sort the error.
        parser->didReceive(std::nullopt, std::nullopt, c.error);
        test::settleRuns();
        // A kept error leaves its message with the feed and is announced once. A dropped one
        // leaves neither a message nor an announcement.
        EXPECT_EQ(data(id, "request-error"), c.kept ? std::optional(c.error.message) : std::nullopt);
        EXPECT_EQ(posted, c.kept ? 1 : 0);
    }
}

// The account that stores the results narrows every feed fetch to one at a time while its writer is behind.
TEST_F(ServiceLocalTest, FetchesFollowTheWritersBacklogOnceTheAccountHasFetched) {
    server.respond(
        "GET", "/feed",
        {.body = "<rss><channel><title>T</title><item><guid>1</guid></item></channel></rss>" + std::string(100, ' '),
         .contentType = "application/xml"});
    addFeed(server.url("/feed"));
    // The run comes before the measurements because the fetch queue follows the writer only after
    // the account has fetched something.
    ASSERT_TRUE(runSync());

    // The width without a backlog is the queue's default but at least 5: a default of 4 gives 5,
    // and a default of 8 stays 8.
    const int roomy = std::max(platform::WorkQueue::defaultMaxConcurrentOperations(), 5);
    EXPECT_EQ(CoreParser::feedQueue().maxConcurrentOperations(), roomy);
    std::promise<void> release;
    auto released = release.get_future().share();
    auto writer = Store::IO::writer();
    // Keeps the writer busy until the release. With the six empty blocks added below, seven are
    // outstanding.
    writer->perform(false, [released](Database&) { released.wait_for(std::chrono::seconds(20)); });
    for (int i = 0; i < 6; ++i)
        writer->perform(false, [](Database&) {});
    EXPECT_EQ(CoreParser::feedQueue().maxConcurrentOperations(), 1) << "7 blocks wait on the writer";
    release.set_value();
    // Queued behind the others, this returns when they are done, so the width is read with the
    // backlog gone.
    writer->performAndWait(false, [](Database&) {});
    EXPECT_EQ(CoreParser::feedQueue().maxConcurrentOperations(), roomy);
}

TEST_F(ServiceLocalTest, FetchedDocumentsWaitingForABusyWriterStayWithinTheBudget) {
    // With 12 feeds and room for 3 documents, 9 feeds have to wait before their fetch as long as
    // the writer is held.
    constexpr int kFeeds = 12;
    constexpr std::size_t kRoom = 3;
    // Installed before the run starts, since the fetches must draw on this budget from the first
    // one on.
    SharedBudget shared(kRoom);
    const auto& budget = shared.budget;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> held = false;
    for (int feed = 0; feed < kFeeds; ++feed) {
        const auto path = "/feed" + std::to_string(feed);
        // The loop variable is captured by value because it is gone when the request comes. The
        // other captures are locals of the test, which outlive the run.
        server.handle("GET", path, [&, feed](const FakeServer::Request&) {
            // The first answer holds the writer, so every fetched document has to wait for it.
            if (!held.exchange(true))
                Store::IO::writer()->perform(false,
                                             [released](Database&) { released.wait_for(std::chrono::seconds(30)); });
            return oneArticleFeed(feed);
        });
        addFeed(server.url(path));
    }
    auto done = std::make_shared<std::optional<bool>>();
    test::onMain([&] { connector->sync([done](Result<> synced) { *done = synced.has_value(); }); });
    // Waits for a state that stays: three documents hold the whole budget and nine fetches are
    // queued for it. Once there, nothing can move until the writer is released.
    ASSERT_TRUE(
        test::runMainUntil([&] { return budget->waiting() == kFeeds - kRoom && server.requests().size() >= kRoom; },
                           std::chrono::seconds(20)));
    EXPECT_EQ(server.requests().size(), kRoom) << "no fetch starts while the fetched ones wait to be stored";

    release.set_value();
    EXPECT_TRUE(test::runMainUntil([&] { return done->has_value(); }, std::chrono::seconds(60)));
    test::settleRuns();
    EXPECT_EQ(done->value_or(false), true);
    // The budget was used to its limit and not beyond. That it is empty again afterwards shows
    // that each document gave its place back, without which the later feeds could not have been
    // fetched.
    EXPECT_EQ(budget->peakOutstanding(), kRoom);
    EXPECT_EQ(budget->outstanding(), 0u);
    EXPECT_EQ(Store::realm()->query<Item>().count(), static_cast<std::size_t>(kFeeds));
}

// A refresh's parsed feeds wait for one another: a transaction's worth is committed as soon as it is there, the
// rest once the delay has passed on the clock, and the last feed at once when no fetch is left to wait for.
TEST_F(ServiceLocalTest, ParsedFeedsAreStoredATransactionAtATimeThenByTheDelayThenWhenNoFetchIsLeft) {
    // Two full transactions and ten feeds more. With 25 steps to a transaction this is 60: 50 are
    // stored at once and 10 wait. The figures 50, 10 and 60 below are written out, so they have to
    // follow if the constant changes.
    constexpr int kFeeds = 2 * static_cast<int>(ServiceLocal::kStepsPerTransaction) + 10;
    // Time stands still unless the test advances it, so the delay cannot run out on a slow machine
    // and store the last ten early. The override is declared after the clock and is therefore
    // removed before the clock goes.
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    // Room for the 60 feeds and the slow one together. A full budget is a reason of its own to
    // store without delay, and it must not come into play here.
    SharedBudget shared(kFeeds + 1);
    for (int feed = 0; feed < kFeeds; ++feed) {
        const auto path = "/feed" + std::to_string(feed);
        server.respond("GET", path, oneArticleFeed(feed));
        addFeed(server.url(path));
    }
    std::promise<void> release;
    auto released = release.get_future().share();
    // Keeps one fetch open, so that the run still has something to wait for after the 60 quick
    // feeds. Its guid is 60, which none of the feeds 0 to 59 uses.
    server.handle("GET", "/slow", [released](const FakeServer::Request&) {
        released.wait_for(std::chrono::seconds(30));
        return oneArticleFeed(kFeeds);
    });
    addFeed(server.url("/slow"));
    auto stored = [] { return Store::realm()->query<Item>().count(); };

    auto done = std::make_shared<std::optional<bool>>();
    test::onMain([&] { connector->sync([done](Result<> synced) { *done = synced.has_value(); }); });
    // Both numbers are asked for together: 50 stored alone could also be seen while some of the
    // last ten are still being fetched.
    ASSERT_TRUE(test::runMainUntil([&] { return connector->waitingStoreSteps() == 10 && stored() == 50; },
                                   std::chrono::seconds(30)))
        << connector->waitingStoreSteps() << " waiting, " << stored() << " stored";
    EXPECT_EQ(stored(), 50u) << "the last 10 wait for more while a fetch is under way";

    // Moves the clock by exactly the delay, which is enough for the ten waiting feeds. The run
    // itself goes on, because the slow fetch is still held.
    clock.advance(platform::Clock::seconds(ServiceLocal::kStoreDelay));
    EXPECT_TRUE(test::runMainUntil([&] { return stored() == 60; }, std::chrono::seconds(30)));
    EXPECT_FALSE(done->has_value());

    // The clock is not advanced again, so the last feed gets stored because no fetch is left and
    // not because time has passed.
    release.set_value();
    EXPECT_TRUE(test::runMainUntil([&] { return done->has_value(); }, std::chrono::seconds(30)));
    test::settleRuns();
    EXPECT_EQ(done->value_or(false), true);
    EXPECT_EQ(stored(), static_cast<std::size_t>(kFeeds + 1));
    EXPECT_EQ(connector->waitingStoreSteps(), 0u);
}

// With the budget full of parsed feeds no fetch can start until they are stored, so they are stored without
// waiting for the delay, which this clock never lets pass.
TEST_F(ServiceLocalTest, AFullFetchBudgetIsStoredWithoutWaitingForTheDelay) {
    // Nine feeds are too few for a full transaction, and the budget lets no more than three be
    // held at a time. That leaves the full budget as the reason to store, three times over.
    constexpr int kFeeds = 9;
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    SharedBudget shared(3);
    for (int feed = 0; feed < kFeeds; ++feed) {
        const auto path = "/feed" + std::to_string(feed);
        server.respond("GET", path, oneArticleFeed(feed));
        addFeed(server.url(path));
    }
    // If the parsed feeds waited for the delay, the run would stand still with the budget used up,
    // and runSync would report a failure after 60 seconds.
    ASSERT_TRUE(runSync());
    EXPECT_EQ(Store::realm()->query<Item>().count(), static_cast<std::size_t>(kFeeds));
    EXPECT_EQ(shared.budget->peakOutstanding(), 3u);
}

// Run only as the child of AKilledFirstRefreshLeavesEveryFeedWholeOrAbsent: refreshes the account that the parent
// made, in the store its home names, until the parent kills it.
TEST(ServiceLocalChild, DISABLED_RefreshesUntilKilled) {
    if (!std::getenv("TARVEL_LOCAL_CHILD"))
        GTEST_SKIP();
    test::useLocalConnectors<ServiceLocal>();
    Store::setUpConfiguration();
    auto user = Store::realm()->object<User>(kAccount);
    ASSERT_TRUE(user);
    auto connector = userConnector(*user);
    test::onMain([&] { connector->sync(nullptr); });
    // The condition is never true, so this keeps the main thread working for the refresh. The
    // limit of 60 seconds ends the child by itself if the parent does not kill it.
    test::runMainUntil([] { return false; }, std::chrono::seconds(60));
}

TEST_F(ServiceLocalTest, AKilledFirstRefreshLeavesEveryFeedWholeOrAbsentAndTheNextRefreshCompletesIt) {
    constexpr int kFeeds = 60;
    constexpr int kAnswered = 30; // the rest wait until the child is gone, so some feeds are certainly absent
    // More than one entry to a feed is what makes a half-stored feed recognisable: any count from
    // 1 to 4 would be one.
    constexpr std::size_t kEntries = 5;
    std::atomic<int> served = 0;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::vector<std::string> ids;
    for (int feed = 0; feed < kFeeds; ++feed) {
        const auto path = "/feed" + std::to_string(feed);
        // The guids join feed and entry, as in "7-0" to "7-4", so that no article of one feed
        // passes for an article of another.
        server.handle("GET", path, [&served, released, feed](const FakeServer::Request&) {
            if (++served > kAnswered)
                released.wait_for(std::chrono::seconds(30));
            std::string rss = "<rss><channel><title>T</title>";
            for (std::size_t entry = 0; entry < kEntries; ++entry)
                rss += "<item><guid>" + std::to_string(feed) + "-" + std::to_string(entry) +
                       "</guid><title>A</title></item>";
            return FakeServer::Response{.body = rss + "</channel></rss>" + std::string(100, ' '),
                                        .contentType = "application/xml"};
        });
        ids.push_back(addFeed(server.url(path)));
    }
    // Opens the database anew on each call, since another process is writing to it. If it cannot
    // be opened at the moment, this counts as 0 and the wait goes on.
    auto storedArticles = [] {
        auto database = Database::open(*Store::configuration());
        return database ? (*database)->query<Item>().count() : 0;
    };

    const pid_t child =
        test::spawnTestProcess("ServiceLocalChild.DISABLED_RefreshesUntilKilled", {"TARVEL_LOCAL_CHILD=1"});
    ASSERT_GT(child, 0);
    // Killed once it has committed some feeds and is still fetching and storing others.
    const bool storing =
        test::runMainUntil([&] { return storedArticles() >= 10 * kEntries; }, std::chrono::seconds(60));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone. Then nothing else writes to the store, and the checks
    // below see its final state.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Only now, as an earlier release could let the held answers reach the child, which might then
    // store the feeds that are meant to be absent.
    release.set_value();
    // Checked after the kill and the wait and not where it was measured, so that a failure does
    // not leave the child running.
    ASSERT_TRUE(storing) << "the child stored nothing";
    // The child must have died of the signal. Had it ended by itself, the store would not show an
    // interrupted refresh.
    ASSERT_TRUE(WIFSIGNALED(status));

    int whole = 0, absent = 0;
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        const auto count = itemCount(id);
        // A feed's articles are committed together, so a kill leaves none or all five. The unread
        // number belongs to the same commit and has to agree.
        EXPECT_TRUE(count == 0 || count == kEntries) << count;
        EXPECT_EQ(Store::realm()->object<Stream>(id)->unreadCount(), static_cast<std::int64_t>(count));
        (count ? whole : absent)++;
    }
    // The kill came at 50 articles or more, which is at least 10 whole feeds. At most 30 feeds had
    // been answered by then, so at least 30 are absent.
    EXPECT_GT(whole, 0);
    EXPECT_GT(absent, 0);

    // Runs in this process with the fixture's connector on the store the child left. Whole feeds
    // must not gain articles, and absent ones must be filled.
    ASSERT_TRUE(runSync());
    for (const auto& id : ids)
        EXPECT_EQ(itemCount(id), kEntries) << id;
}

// A document that does not read fails its feed with the reader's error and keeps nothing else of it but its
// validators: the same broken document answers 304 and the feed stays failed until a document reads.
TEST_F(ServiceLocalTest, ABrokenDocumentFailsItsFeedAndIsNotFetchedWholeAgain) {
    // Ends inside an open title, with four elements left unclosed, so an XML reader cannot accept
    // it.
    const std::string broken = "<rss><channel><item><title>cut off";
    std::atomic<int> served{0};
    // Request 1 gets a good document with the ETag "a", request 2 the broken one with "b", request
    // 3 a 304 if it sends "b", and request 4 a good document with "c". Without the kept validator,
    // request 3 would get the broken document again.
    server.handle("GET", "/feed", [&](const FakeServer::Request& request) {
        const int requestNumber = ++served;
        if (requestNumber == 1)
            return FakeServer::Response{200, readFixture("489.rss"), "application/xml", {{"ETag", "\"a\""}}};
        if (request.header("If-None-Match") == std::optional<std::string>("\"b\"") && requestNumber == 3)
            return FakeServer::Response{304, "", "text/plain", {}};
        if (requestNumber <= 3)
            return FakeServer::Response{200, broken, "application/xml", {{"ETag", "\"b\""}}};
        return FakeServer::Response{200, readFixture("489.rss"), "application/xml", {{"ETag", "\"c\""}}};
    });
    const auto id = addFeed(server.url("/feed"));
    ASSERT_TRUE(runSync());
    const auto count = itemCount(id);
    ASSERT_GT(count, 0u);
    // The state after the good document. Title, "since" and article count must come through both
    // failed refreshes unchanged.
    auto row = Store::realm()->object<Stream>(id);
    const auto title = row->title();
    const auto since = row->dataValue("since");

    for (int refresh = 0; refresh < 2; ++refresh) { // the broken document, then its 304
        SCOPED_TRACE(refresh);
        ASSERT_TRUE(runSync());
        row = Store::realm()->object<Stream>(id);
        EXPECT_EQ(itemCount(id), count);
        EXPECT_EQ(row->title(), title);
        EXPECT_EQ(row->dataValue("since"), since);
        // The validator is that of the broken document, while everything else is still that of the
        // good one. After the 304 it must still be there for the next request.
        EXPECT_EQ(row->stringDictionary("caching").value_or(ObjectDataViews::StringDictionary{})["If-None-Match"],
                  "\"b\"");
        const auto error = row->dataValue("request-error");
        ASSERT_TRUE(error);
        EXPECT_NE(error->find("not well-formed XML"), std::string::npos) << *error;
    }
    // Tells the 304 apart from a second full fetch of the broken document, which would have left
    // the same row behind.
    EXPECT_EQ(server.requests().back().header("If-None-Match"), "\"b\"");

    ASSERT_TRUE(runSync());
    EXPECT_FALSE(Store::realm()->object<Stream>(id)->dataValue("request-error")) << "a document that reads mends it";
}

// A server that refuses a feed it served before fails the feed with the status, whatever the page says: an empty
// 404 left no trace at all, and an error page that did not read blamed the document.
TEST_F(ServiceLocalTest, AnErrorStatusFailsItsFeedWithTheStatusAndKeepsItsArticles) {
    struct Case {
        int status;
        std::string body;
    };
    // The same status with an empty body and with a page, and other statuses with plain text: the
    // message below must depend on the status alone.
    const Case cases[] = {
        {404, ""},
        {404, "<!DOCTYPE html><html><head><title>404 Not Found</title></head><body><h1>Not Found</h1><p>The page is "
              "not here.</p></body></html>"},
        {410, "Gone"},
        {500, "Internal Server Error"},
    };
    int feed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " with " + std::to_string(c.body.size()) + " bytes");
        const auto path = "/refused" + std::to_string(++feed);
        // The first request brings the feed its articles, and later ones are refused. Without the
        // first there would be nothing to keep, and the count below would prove nothing.
        server.handle("GET", path, [&c](const FakeServer::Request& request) {
            if (request.turn == 0)
                return FakeServer::Response{200, readFixture("489.rss"), "application/xml", {}};
            return FakeServer::Response{c.status, c.body, "text/html", {}};
        });
        const auto id = addFeed(server.url(path));
        ASSERT_TRUE(runSync());
        const auto count = itemCount(id);
        ASSERT_GT(count, 0u);
        ASSERT_FALSE(data(id, "request-error"));

        ASSERT_TRUE(runSync());
        // Compares the whole message, for example "The server answered with status 404.", so no
        // part of the body can have got into it.
        EXPECT_EQ(data(id, "request-error"), "The server answered with status " + std::to_string(c.status) + ".");
        EXPECT_EQ(itemCount(id), count);
    }
}

// An answer that holds no feed (an empty body, a JSON document of another kind) fails its feed with a reason, and
// the feed keeps its articles.
TEST_F(ServiceLocalTest, AnAnswerWithoutAFeedFailsItsFeedWithAReason) {
    struct Case {
        const char* name;
        std::string body;
        std::string says;
    };
    // Both come with status 200, so it is the content and not the status that has to make the feed
    // fail.
    const Case cases[] = {
        {"an empty answer", "", "its answer was empty."},
        {"JSON that is no feed", readFixture("ScriptingNews.json"), " is not a feed."},
    };
    int feed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = "/nofeed" + std::to_string(++feed);
        server.handle("GET", path, [&c](const FakeServer::Request& request) {
            if (request.turn == 0)
                return FakeServer::Response{200, readFixture("489.rss"), "application/xml", {}};
            return FakeServer::Response{200, c.body, "application/json", {}};
        });
        const auto id = addFeed(server.url(path));
        ASSERT_TRUE(runSync());
        const auto count = itemCount(id);
        ASSERT_GT(count, 0u);

        ASSERT_TRUE(runSync());
        const auto error = data(id, "request-error");
        ASSERT_TRUE(error);
        // Compares the end of the message and leaves its beginning open.
        EXPECT_TRUE(error->ends_with(c.says)) << *error;
        EXPECT_EQ(itemCount(id), count);
    }
}

// A server that gives only Last-Modified gets it back as If-Modified-Since and may answer 304.
TEST_F(ServiceLocalTest, AServerWithOnlyLastModifiedAnswersTheSecondRefreshWith304) {
    const std::string date = "Tue, 01 Dec 2026 10:00:00 GMT";
    std::atomic<int> notModified{0};
    // No ETag is sent, so the date is all the next request has to go by. It must come back
    // character for character, as the handler compares the text and not the time.
    server.handle("GET", "/feed", [&](const FakeServer::Request& request) {
        if (request.header("If-Modified-Since") == std::optional<std::string>(date)) {
            ++notModified;
            return FakeServer::Response{304, "", "text/plain", {}};
        }
        return FakeServer::Response{200, readFixture("489.rss"), "application/xml", {{"Last-Modified", date}}};
    });
    const auto id = addFeed(server.url("/feed"));
    ASSERT_TRUE(runSync());
    ASSERT_TRUE(runSync());
    EXPECT_EQ(notModified.load(), 1);
    EXPECT_GT(itemCount(id), 0u);
}

TEST_F(ServiceLocalTest, AnUnchangedAnswerPurgesReadArticlesByTheArchiveSettingAndKeepsTheRest) {
    // The second run gets a 304, so the purge has to happen without a new document to start it.
    server.respondInTurn(
        "GET", "/feed",
        {{200, readFixture("489.rss"), "application/xml", {{"ETag", "\"a\""}}}, {304, "", "text/plain", {}}});
    const auto id = addFeed(server.url("/feed"));
    ASSERT_TRUE(runSync());
    const auto count = itemCount(id);
    // Two articles are protected below, so there must be a third for the purge to remove.
    ASSERT_GT(count, 2u);
    std::string starred;
    writeAndWait([&](Database& database) {
        auto items = database.object<Feed>(id)->sortedItems().objects();
        // First marks each article read, then gives two a reason to stay: the first is unread
        // again, the second is read but starred.
        for (const auto& item : items)
            item->setUnreadColumn(std::int64_t{0});
        items[0]->setUnreadColumn(std::int64_t{1});
        items[1]->setStarredColumn(std::int64_t{1});
        starred = items[1]->id();
        auto user = database.object<User>(kAccount);
        // The setting changes after the first run, so that run still stored the feed in full.
        User::Defaults::forUser(*user)->set(platform::PropertyValue(std::int64_t{0}),
                                            User::Defaults::Key::syncingMaxArchive);
    });
    ASSERT_TRUE(runSync());
    EXPECT_EQ(itemCount(id), 2u); // the unread and the starred one
    EXPECT_TRUE(Store::realm()->object<Item>(starred));
    EXPECT_EQ(data(id, "caching").has_value(), true); // a 304 keeps the request state
}

TEST_F(ServiceLocalTest, SubscribingWithANewFolderFetchesAtOnce) {
    server.respond("GET", "/feed.json",
                   {200, withoutFeedURL(readFixture("allthis.json")), "application/feed+json", {}});
    // The link names a folderless subscription with the title "Mine"; the folder is passed to
    // subscribe on its own.
    Reader::FeedLink link{"", server.url("/feed.json"), "application/feed+json", std::nullopt, false, "Mine"};
    auto done = std::make_shared<std::atomic<bool>>(false);
    connector->subscribe(std::vector<Reader::FeedLink>{link}, {}, std::string("News"), [done](Result<> subscribed) {
        EXPECT_TRUE(subscribed);
        *done = true;
    });
    ASSERT_TRUE(test::runMainUntil([&] { return done->load(); }));
    // The id is made from the address without its scheme, so it can be worked out before the row
    // exists.
    const auto id = Streamable::identifier(kAccount, "Feed", removingSchemeAndWWW(link.href));
    // A second wait, because the subscription may be reported as done before the fetch it started
    // has stored anything.
    ASSERT_TRUE(test::runMainUntil([&] { return itemCount(id) > 0; }));
    test::settleRuns();

    auto realm = Store::realm();
    auto row = realm->object<Stream>(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->dataValue("type"), "json");
    // The title that came with the link does not count as one the user has given, unlike the title
    // set by a rename.
    EXPECT_EQ(row->integer("override_title"), 0);
    auto folder = std::dynamic_pointer_cast<Folder>(folderRow(*realm, "News")->representedObject());
    ASSERT_EQ(folder->feeds().count(), 1u);
    EXPECT_EQ(folderRow(*realm, "News")->unreadCount(), static_cast<std::int64_t>(itemCount(id)));
    EXPECT_EQ(connector->stepEnds, 0); // outside a run, a parser ends no step
}

// Serves the body at the path and counts the requests for it.
std::shared_ptr<std::atomic<int>> serveCounting(FakeServer& server, const std::string& path, std::string body,
                                                std::string type) {
    // Shared between the handler and the caller, so the number can be read while the server keeps
    // the handler.
    auto count = std::make_shared<std::atomic<int>>(0);
    server.handle("GET", path, [count, body = std::move(body), type = std::move(type)](const FakeServer::Request&) {
        ++*count;
        return FakeServer::Response{200, body, type, {}};
    });
    return count;
}

TEST_F(ServiceLocalTest, AJSONFeedMovesToTheFeedItsDocumentNamesAsOneFeedWithTheSameArticles) {
    const auto json = readFixture("allthis.json");
    const auto moved = server.url("/moved.json");
    // Both addresses serve the same document, which names the new one. The new address thus
    // confirms itself, and that is what allows the move.
    auto old = serveCounting(server, "/feed.json", withFeedURL(json, moved), "application/feed+json");
    auto fresh = serveCounting(server, "/moved.json", withFeedURL(json, moved), "application/feed+json");
    const auto id = addFeed(server.url("/feed.json"));
    // Collects the ids over the whole store and not for one feed, so articles stored a second time
    // under another feed would show up as well.
    auto articleIds = [&] {
        std::set<std::string> ids;
        for (const auto& item : Store::realm()->query<Item>().objects())
            ids.insert(item->id());
        return ids;
    };

    ASSERT_TRUE(runSync());
    const auto stored = articleIds();
    ASSERT_EQ(stored.size(), 12u);
    EXPECT_EQ(Store::realm()->object<Feed>(id)->url(), server.url("/feed.json")); // the first refresh only notes it
    EXPECT_EQ(data(id, ServiceLocal::kProposedURLKey), moved);
    EXPECT_EQ(fresh->load(), 0);

    ASSERT_TRUE(runSync());
    EXPECT_EQ(fresh->load(), 1);
    // Still 1: the second run went straight to the proposed address and, as that worked, did not
    // ask the old one.
    EXPECT_EQ(old->load(), 1);
    auto realm = Store::realm();
    EXPECT_EQ(realm->objects<Feed>().size(), 1u);
    // The row keeps its id, which was made from the old address, and only its url changes.
    // Articles and unread number stay attached to it for that reason.
    EXPECT_EQ(realm->object<Feed>(id)->url(), moved);
    EXPECT_EQ(articleIds(), stored);
    EXPECT_EQ(realm->object<Stream>(id)->unreadCount(), 12);
    EXPECT_FALSE(data(id, ServiceLocal::kProposedURLKey));

    ASSERT_TRUE(runSync()); // for good
    EXPECT_EQ(fresh->load(), 2);
    EXPECT_EQ(old->load(), 1);
    EXPECT_EQ(articleIds(), stored);
    // One for each run: trying out another address must not end the step a second time.
    EXPECT_EQ(connector->stepEnds, 3);
}

// Two documents that name each other as their own address: the subscription tries the other once, finds it does
// not name itself, and stays where it works.
TEST_F(ServiceLocalTest, TwoJSONFeedsThatNameEachOtherLeaveTheSubscriptionWhereItIs) {
    const auto json = readFixture("allthis.json");
    auto first = serveCounting(server, "/a.json", withFeedURL(json, server.url("/b.json")), "application/feed+json");
    auto second = serveCounting(server, "/b.json", withFeedURL(json, server.url("/a.json")), "application/feed+json");
    const auto id = addFeed(server.url("/a.json"));
    // The first refresh fetches a and notes b. The second tries b, which names a and not itself,
    // and then fetches a. The third fetches a and leaves b alone. That makes three requests for a
    // and one for b.
    for (int refresh = 0; refresh < 3; ++refresh) {
        SCOPED_TRACE(refresh);
        ASSERT_TRUE(runSync());
        EXPECT_EQ(Store::realm()->object<Feed>(id)->url(), server.url("/a.json"));
    }
    EXPECT_EQ(second->load(), 1) << "tried once, then declined for a day";
    EXPECT_EQ(first->load(), 3);
    EXPECT_EQ(data(id, ServiceLocal::kDeclinedURLKey), server.url("/b.json"));
    EXPECT_EQ(itemCount(id), 12u);
}

TEST_F(ServiceLocalTest, AProposedAddressThatGivesNoFeedIsDeclinedForADayAndTheFeedKeepsRefreshing) {
    const auto json = readFixture("allthis.json");
    // The proposed address answers with status 200 but gives a web page, so it is the missing feed
    // that makes the trial fail.
    auto page = serveCounting(server, "/home", readFixture("DaringFireball.html"), "text/html");
    auto feed = serveCounting(server, "/feed.json", withFeedURL(json, server.url("/home")), "application/feed+json");
    const auto id = addFeed(server.url("/feed.json"));

    ASSERT_TRUE(runSync());
    ASSERT_EQ(data(id, ServiceLocal::kProposedURLKey), server.url("/home"));
    // The trial fails, and the same refresh fetches the working address.
    ASSERT_TRUE(runSync());
    EXPECT_EQ(page->load(), 1);
    EXPECT_EQ(feed->load(), 2);
    EXPECT_EQ(Store::realm()->object<Feed>(id)->url(), server.url("/feed.json"));
    // A failed trial is not the feed's failure: the working address was fetched in the same run,
    // so no error may stay with the feed.
    EXPECT_FALSE(data(id, "request-error"));
    EXPECT_FALSE(data(id, ServiceLocal::kProposedURLKey));
    EXPECT_EQ(data(id, ServiceLocal::kDeclinedURLKey), server.url("/home"));

    ASSERT_TRUE(runSync()); // proposed again, but declined within the day
    EXPECT_EQ(page->load(), 1);
    EXPECT_EQ(feed->load(), 3);
    EXPECT_FALSE(data(id, ServiceLocal::kProposedURLKey));
    // The second run fetched two addresses for this feed and still ended its step once.
    EXPECT_EQ(connector->stepEnds, 3);
    EXPECT_EQ(itemCount(id), 12u);

    // Puts the time of the refusal two days back, 172,800 seconds, instead of waiting a day. Data
    // values are text, hence the conversion.
    writeAndWait([&](Database& database) {
        database.object<Stream>(id)->setDataValue(std::to_string(platform::secondsSince1970() - 2 * 24 * 60 * 60),
                                                  ServiceLocal::kDeclinedAtKey);
    });
    // The document still names the same address, and with the refusal expired it is noted again
    // for a later refresh.
    ASSERT_TRUE(runSync());
    EXPECT_EQ(data(id, ServiceLocal::kProposedURLKey), server.url("/home"));
}

TEST_F(ServiceLocalTest, OnlyAWebAddressIsProposedAndAnRSSFeedNeverMoves) {
    // A working feed that names no address. A move to it would succeed, so the count of 0 at the
    // end shows that nobody tried.
    auto other = serveCounting(server, "/other", withoutFeedURL(readFixture("allthis.json")), "application/feed+json");
    const auto json = readFixture("allthis.json");
    auto rss = readFixture("489.rss");
    const std::string self = "https://medium.com/feed/@hodlhodl";
    // Needs the fixture to contain this address: if it were not found, replace would throw for a
    // position past the end.
    rss.replace(rss.find(self), self.size(), server.url("/other"));
    struct Case {
        std::string path;
        std::string body;
        std::string type;
    };
    // Two addresses with another scheme, one without any, and an RSS document that does name a web
    // address. The last one shows that the kind of document counts and not just the address.
    const Case cases[] = {
        {"/passwd.json", withFeedURL(json, "file:///etc/passwd"), "application/feed+json"},
        {"/ftp.json", withFeedURL(json, "ftp://127.0.0.1/feed.json"), "application/feed+json"},
        {"/relative.json", withFeedURL(json, "/other"), "application/feed+json"},
        {"/feed.rss", rss, "application/rss+xml"},
    };
    std::vector<std::string> ids;
    for (const auto& c : cases) {
        server.respond("GET", c.path, {200, c.body, c.type, {}});
        ids.push_back(addFeed(server.url(c.path)));
    }
    // Two runs, because the first could note a proposal and the second would be the one to follow
    // it.
    ASSERT_TRUE(runSync());
    ASSERT_TRUE(runSync());
    for (std::size_t index = 0; index < ids.size(); ++index) {
        SCOPED_TRACE(cases[index].path);
        EXPECT_EQ(Store::realm()->object<Feed>(ids[index])->url(), server.url(cases[index].path));
        EXPECT_FALSE(data(ids[index], ServiceLocal::kProposedURLKey));
        EXPECT_GT(itemCount(ids[index]), 0u);
    }
    EXPECT_EQ(other->load(), 0);
}

TEST_F(ServiceLocalTest, RenamingAFolderAwayAndBackKeepsItsFeeds) {
    const auto one = addFeed("http://127.0.0.1:9/one", std::string("A"));
    const auto two = addFeed("http://127.0.0.1:9/two", std::string("A"));
    const auto folderId = Streamable::identifier(kAccount, "Folder", "A");
    // A missing folder and an unlisted one both count as empty, so the checks hold whether or not
    // a rename leaves the old row behind.
    auto members = [&](const std::string& name) {
        std::set<std::string> ids;
        auto row = folderRow(*Store::realm(), name);
        if (row && row->listed())
            for (const auto& feed : std::dynamic_pointer_cast<Folder>(row->representedObject())->feeds().objects())
                ids.insert(feed->id());
        return ids;
    };
    const std::set<std::string> both = {one, two};

    test::onMain([&] { EXPECT_TRUE(connector->renameFolder(folderId, "A")); }); // its own name: nothing happens
    test::settleRuns();
    EXPECT_EQ(members("A"), both);

    test::onMain([&] { EXPECT_TRUE(connector->renameFolder(folderId, "B")); });
    test::settleRuns();
    EXPECT_EQ(members("B"), both);
    EXPECT_TRUE(members("A").empty());

    test::onMain([&] { EXPECT_TRUE(connector->renameFolder(Streamable::identifier(kAccount, "Folder", "B"), "A")); });
    test::settleRuns();
    EXPECT_EQ(members("A"), both);
    EXPECT_TRUE(members("B").empty());

    // A folder titled apart from its name, renamed to its own name, is only retitled.
    writeAndWait([&](Database& database) { folderRow(database, "A")->setTitle("Shown"); });
    test::onMain([&] { EXPECT_TRUE(connector->renameFolder(folderId, "A")); });
    test::settleRuns();
    EXPECT_EQ(members("A"), both);
    EXPECT_EQ(folderRow(*Store::realm(), "A")->title(), "A");
}

TEST_F(ServiceLocalTest, MergingIntoAListedFolderIsRefusedAndIntoAnUnlistedOneAddsEachFeedOnce) {
    const auto one = addFeed("http://127.0.0.1:9/one", std::string("A"));
    addFeed("http://127.0.0.1:9/one", std::string("C")); // the same feed in C too
    // Refused while C is listed, and the feeds stay where they are. Once C is unlisted, the same
    // call is accepted.
    test::onMain([&] { EXPECT_FALSE(connector->renameFolder(Streamable::identifier(kAccount, "Folder", "A"), "C")); });
    writeAndWait([&](Database& database) { folderRow(database, "C")->setListed(false); });
    test::onMain([&] { EXPECT_TRUE(connector->renameFolder(Streamable::identifier(kAccount, "Folder", "A"), "C")); });
    test::settleRuns();
    auto row = folderRow(*Store::realm(), "C");
    EXPECT_TRUE(row->listed());
    // C already had the feed before the merge and A brings the same one, so simply appending it
    // would give 2.
    EXPECT_EQ(std::dynamic_pointer_cast<Folder>(row->representedObject())->feeds().count(), 1u);
}

TEST_F(ServiceLocalTest, RenamingAFeedMarksItsTitleAsTheUsersAndAnnouncesIt) {
    const auto id = addFeed("http://127.0.0.1:9/feed");
    // The rename takes the feed's id within the service and not the id of its row.
    const auto extId = Store::realm()->object<Feed>(id)->extId();
    std::optional<std::string> announced;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kStreamDidRenameNotification), [&](const platform::Notification& notification) {
            if (auto title = notification.value<std::string>("title"))
                announced = *title;
        });
    std::optional<bool> apply;
    connector->renameStream(extId, "Mine", [&](Result<> renamed) { apply = renamed.has_value(); });
    ASSERT_TRUE(test::runMainUntil([&] { return announced.has_value(); }));
    // The callback gets a result without a value although the new title is stored and announced.
    // The test therefore waits for the announcement and not for this value.
    EXPECT_EQ(apply, false);
    EXPECT_EQ(*announced, "Mine");
    auto row = Store::realm()->object<Stream>(id);
    EXPECT_EQ(row->title(), "Mine");
    EXPECT_EQ(row->integer("override_title"), 1);
}

TEST_F(ServiceLocalTest, AnOPMLImportAddsFeedsToFoldersKeepsMembersAndRenamedTitlesThenSyncs) {
    server.respond("GET", "/a.xml", {200, readFixture("489.rss"), "application/xml", {}});
    const auto kept = addFeed("http://127.0.0.1:9/kept", std::string("Tech"));
    const auto renamed = addFeed(server.url("/a.xml"));
    // Gives the feed the marks of a rename by the user. The import below lists it with the title
    // "A", which must not replace "Mine".
    writeAndWait([&](Database& database) {
        auto row = database.object<Stream>(renamed);
        row->setTitle("Mine");
        row->setInteger(1, "override_title");
    });
    // One folder that already exists, holding a known and a new feed, and one feed outside it. The
    // last two addresses differ only in the case of their ending.
    const std::string opml = "<?xml version=\"1.0\"?><opml version=\"1.0\"><body>"
                             "<outline text=\"Tech\"><outline text=\"A\" xmlUrl=\"" +
                             server.url("/a.xml") +
                             "\"/><outline text=\"J\" xmlUrl=\"http://127.0.0.1:9/feed.json\"/></outline>"
                             "<outline text=\"Up\" xmlUrl=\"http://127.0.0.1:9/feed.JSON\"/></body></opml>";
    std::optional<bool> result;
    connector->importOPML(opml, [&](Result<> imported) { result = imported.has_value(); });
    // The import reports its result and the run it starts ends separately, so both are waited for.
    ASSERT_TRUE(test::runMainUntil([&] { return result.has_value() && connector->stepEnds >= 1; }));
    test::settleRuns();
    EXPECT_TRUE(*result);

    auto realm = Store::realm();
    auto tech = std::dynamic_pointer_cast<Folder>(folderRow(*realm, "Tech")->representedObject());
    std::set<std::string> members;
    for (const auto& feed : tech->feeds().objects())
        members.insert(feed->id());
    // The path is compared with its case, so ".json" and ".JSON" are two feeds with two rows. The
    // lower-case ending makes the type json, while the other gets xml.
    const auto json = Streamable::identifier(kAccount, "Feed", "127.0.0.1:9/feed.json");
    // The feed that was in the folder before stays, and the two from the document join it.
    EXPECT_EQ(members, (std::set<std::string>{kept, renamed, json}));
    EXPECT_EQ(data(json, "type"), "json");
    EXPECT_EQ(data(Streamable::identifier(kAccount, "Feed", "127.0.0.1:9/feed.JSON"), "type"), "xml");
    EXPECT_EQ(realm->object<Stream>(renamed)->title(), "Mine");
    EXPECT_GT(itemCount(renamed), 0u); // fetched by the run the import started
}

TEST_F(ServiceLocalTest, AJSONImportStoresHiddenFeedsAndStarredArticlesAndRefusesABrokenDocument) {
    std::optional<bool> result;
    // Valid JSON, but a number where the subscriptions belong. The callback has already run when
    // importJSON returns, so the result is checked without a wait.
    connector->importJSON("{\"subscriptions\": 3}", [&](Result<> imported) { result = imported.has_value(); });
    ASSERT_EQ(result, false); // at once, nothing stored
    EXPECT_TRUE(Store::realm()->objects<Feed>().empty());

    // Cleared, so that the wait below is for the second import and not satisfied by the first.
    result.reset();
    // A subscription that is not to be listed, and a starred article from an address that is not
    // among the subscriptions.
    const std::string document = R"({"subscriptions": {"x": {"url": "http://127.0.0.1:9/hidden", "type": "xml",
        "title": "Hidden", "listed": false, "folders": []}},
        "starred": [{"id": "s1", "subscription": "http://127.0.0.1:9/other", "published": 1000, "title": "Kept",
        "html": "<p>text</p>"}]})";
    connector->importJSON(document, [&](Result<> imported) { result = imported.has_value(); });
    ASSERT_TRUE(test::runMainUntil([&] { return result.has_value() && connector->stepEnds >= 1; }));
    test::settleRuns();
    ASSERT_EQ(result, true);
    auto realm = Store::realm();
    auto hidden = realm->object<Stream>(Streamable::identifier(kAccount, "Feed", "127.0.0.1:9/hidden"));
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->listed());
    EXPECT_EQ(hidden->title(), "Hidden");
    // The article's row id is the account's id and the id from the document, joined by a slash.
    auto item = realm->object<Item>(std::string(kAccount) + "/s1");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->starred(), 1);
    // A starred article comes in as read, so an import does not raise the unread number.
    EXPECT_EQ(item->unread(), 0);
    EXPECT_EQ(item->title(), "Kept");
}

TEST(ServiceLocal, CreatesAnAccountOnlyWhenTheLocalServiceExists) {
    test::TempStore store;
    // Creates one account and waits for the answer; an empty result means it was refused. The
    // callback may use the locals by reference because the wait lasts until it has been called.
    auto run = [] {
        std::optional<bool> result;
        std::optional<std::string> id;
        ServiceLocal::createAccount([&](Result<std::string> userId) {
            result = userId.has_value();
            if (userId)
                id = *userId;
        });
        EXPECT_TRUE(test::runMainUntil([&] { return result.has_value(); }));
        return id;
    };
    // The store has no local service yet, so the account is refused and no user row may be left
    // over.
    EXPECT_FALSE(run());
    EXPECT_TRUE(Store::realm()->objects<User>().empty());

    // Adding any local account brings the service with it, after which the same call succeeds. Two
    // calls in a row must give two separate accounts.
    test::addAccount("Local", "seed");
    auto first = run(), second = run();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    auto user = Store::realm()->object<User>(*first);
    EXPECT_EQ(user->title(), "Feeds");
    // 36 characters is the length of a UUID in text form: 32 digits and 4 hyphens.
    EXPECT_EQ(user->extId().size(), 36u);
    // Converting to upper case leaves digits and hyphens alone, so the two are equal exactly when
    // the id has no lower-case letter.
    EXPECT_EQ(user->extId(), [&] {
        auto upper = user->extId();
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        return upper;
    }());
}

} // namespace
} // namespace tarvel
