/*
 * Drives a cloud account on the real store with change batches the test hands over, then checks
 * what they leave in feeds, folders, articles, tags, settings, counts and the status line.
 * Starting a fetch leaves its handler in ScriptedCloud; the fixture's deliver() and finish() call
 * that handler with records and then drain the writer, because results are read straight from the
 * store afterwards. A fetch has to be started before anything can be delivered. Until
 * commitToken() runs, a fetch counts as a first sync; after it, articles arrive as bare state keys
 * and unknown ones are fetched whole.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cloud/Database.h"
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "services/cloudrecords/SyncingCaption.h"
#include "services/cloudrecords/testsupport/CloudEngineTestSupport.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Items.h"
#include "store/ObjectDataViews.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "sync/SyncEnvironment.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::services {
namespace {

using cloud::Record;
using cloud::RecordId;
using platform::Database;
using Change = CoreCloud::Change;

// The lookups below build their identifiers from this value, while item() spells the same prefix
// out in its "feed" field, so the two must change together.
constexpr const char* kAccount = "Cloud/default";

// The account with the engine's change fetch replaced by deliveries the test hands over; the rest is the real
// account on the real store, the follow-up fetch included.
class ScriptedCloud final : public ServiceCloud {
public:
    using ServiceCloud::ServiceCloud;

    // Answers the latest change fetch. With `finished` false the fetch stays open and can be
    // answered again, so one request may take several deliveries. A failed ASSERT returns from
    // this function alone, and the calling test goes on.
    void deliver(std::vector<Change> changes, bool finished, std::optional<cloud::ChangeToken> token = std::nullopt) {
        CoreCloud::FetchChangesCompletion handler;
        {
            // The handler is copied under the lock but called after its release: std::mutex is not
            // recursive, so a handler that led back into requestChanges() or fetchItemRecords() on
            // this thread would deadlock.
            std::lock_guard guard(lock);
            handler = m_handler;
        }
        ASSERT_TRUE(handler) << "no change fetch was asked for";
        handler(true, std::nullopt, std::move(changes), std::move(token), finished);
    }
    // The same to the change fetch asked for `index`-th, counted from 0.
    void deliverTo(std::size_t index, std::vector<Change> changes, bool finished) {
        CoreCloud::FetchChangesCompletion handler;
        {
            std::lock_guard guard(lock);
            // The bound is checked under the same lock as the read, and a failure leaves the
            // function before the vector is indexed.
            ASSERT_LT(index, m_handlers.size()) << "no such change fetch was asked for";
            handler = m_handlers[index];
        }
        handler(true, std::nullopt, std::move(changes), std::nullopt, finished);
    }
    // Handlers are appended and never removed, so this count only grows and a test can poll it to
    // learn that a run has reached its change fetch.
    std::size_t requestedFetches() {
        std::lock_guard guard(lock);
        return m_handlers.size();
    }
    // Notes the request and then passes it to the real implementation, so the follow-up fetch
    // still reads from the cloud database. The names have to be copied out before `ids` is moved
    // on.
    void fetchItemRecords(std::vector<RecordId> ids, std::function<void()> completion) override {
        {
            std::lock_guard guard(lock);
            for (const auto& id : ids)
                fetchedNames.push_back(id.name);
        }
        ++itemFetches;
        ServiceCloud::fetchItemRecords(std::move(ids), std::move(completion));
    }

    std::mutex lock;
    // Belongs to the latest request. It is empty before the first request and also when a request
    // named no keys, so read it after a fetch has started.
    std::optional<std::vector<std::string>> desiredKeys; // lock
    std::vector<std::string> fetchedNames;               // lock
    std::atomic<int> itemFetches = 0;

protected:
    // Stands in for the network request: it keeps the handler and returns, and nothing arrives
    // until the test delivers. The base version is not called.
    void requestChanges(std::optional<std::vector<std::string>> keys, std::vector<std::string>,
                        CoreCloud::FetchChangesCompletion handler) override {
        std::lock_guard guard(lock);
        desiredKeys = std::move(keys);
        // Copied here and moved on the next line; the other order would store an emptied handler
        // as the latest one.
        m_handler = handler;
        m_handlers.push_back(std::move(handler));
    }

private:
    CoreCloud::FetchChangesCompletion m_handler;               // lock
    std::vector<CoreCloud::FetchChangesCompletion> m_handlers; // lock, every one asked for
};

class ServiceCloudApplyTest : public test::CloudEngineTest {
protected:
    void SetUp() override {
        CloudEngineTest::SetUp();
        // The open article is read through the fixture, under its own lock, so openArticle() can
        // change it in the middle of a test. No current user is reported.
        SyncEnvironment::install({.currentUserId = [] { return std::optional<std::string>(); },
                                  .currentItemId = [this]() -> std::optional<std::string> {
                                      std::lock_guard guard(m_openLock);
                                      return m_openItemId;
                                  }});
        // Item::State is reached through static calls, so notes an earlier test left in this
        // process would otherwise affect this one.
        Item::State::discardForTesting();
        connector = ServiceCloud::make<ScriptedCloud>(*m_feedsUser);
        test::settleCloud();
    }
    void TearDown() override {
        // Queued writes and main-thread blocks may still use the connector, so they are run out
        // before it is released.
        test::drainWriter();
        test::drainMain();
        connector.reset();
        Item::State::discardForTesting();
        // The installed callback captures this fixture and must be replaced before the fixture is
        // destroyed.
        SyncEnvironment::install({});
        CloudEngineTest::TearDown();
    }

    // Takes the zone from the connector's cloud, so records can be built only once SetUp() has
    // made the connector.
    RecordId id(const std::string& name) const { return {name, connector->cloud()->zone()}; }

    Record stream(const std::string& name, const std::string& title, std::vector<std::string> folders,
                  std::int64_t listed = 1) const {
        Record record("Stream", id(name));
        record.set("f_title", title);
        record.set("f_link", "https://" + name + ".example/");
        record.set("f_url", "https://" + name + ".example/feed");
        record.set("f_listed", listed);
        record.set("f_override_title", std::int64_t{1});
        // The half is exact in a double, so the test can compare for equality and would notice a
        // value cut to an integer or narrowed to a float.
        record.set("f_newest", 1.7e9 + 0.5);
        record.set("f_previously", std::vector<std::string>{"x", "y"});
        record.set("f_folders", std::move(folders));
        return record;
    }
    // A whole "Item" record of the feed, as a first sync or the follow-up fetch brings it.
    Record item(const std::string& name, const std::string& feed, double published, std::int64_t unread = 1,
                std::vector<std::string> tags = {}) const {
        Record record("Item", id(name));
        record.set("title", "Title " + name);
        record.set("link", "https://site.example/" + name);
        record.set("author", std::string("A. Writer"));
        record.set("content", "<p>Text of " + name + "</p>");
        record.set("published", published);
        // The feed is named by its full path, account first. A test that needs an article of
        // another account overwrites this field.
        record.set("feed", "Cloud/default/Feed/" + feed);
        record.set("unread", unread);
        record.set("starred", std::int64_t{0});
        record.set("tags", std::move(tags));
        return record;
    }
    // What a change fetch with a committed token brings of an article: its three state keys.
    Record states(const std::string& name, std::int64_t unread, std::int64_t starred,
                  std::vector<std::string> tags = {}) const {
        // There is no title, date or feed here, so the record can update a stored article but
        // cannot create one by itself.
        Record record("Item", id(name));
        record.set("unread", unread);
        record.set("starred", starred);
        record.set("tags", std::move(tags));
        return record;
    }

    // A fetch begins; its completion is counted.
    void startFetch() {
        connector->fetchChanges([this] { ++completions; });
    }
    // Returns once the writer has worked through its queue, so a check on the next line sees
    // whatever this delivery wrote, or that it wrote nothing.
    void deliver(std::vector<Change> changes, bool finished = false) {
        connector->deliver(std::move(changes), finished);
        test::drainWriter();
    }
    void finish(std::vector<Change> changes = {}) {
        // Read before the delivery, since the completion may already have run by the time
        // deliver() returns; comparing with a later value would then wait for a second completion.
        const int before = completions;
        deliver(std::move(changes), true);
        ASSERT_TRUE(test::runMainUntil([&] { return completions > before; }));
        // Writes queued while waiting for the completion are let through too, before the caller
        // reads the store.
        test::drainWriter();
    }
    // A whole fetch on a first sync: these records, then the end.
    void applyFirstSync(std::vector<Change> changes) {
        // May be repeated within a test: these deliveries carry no token, so without commitToken()
        // the next fetch is again a first sync, over whatever the store already holds.
        startFetch();
        finish(std::move(changes));
    }
    // The account has synced once: later fetches bring only the state keys of articles.
    void commitToken() {
        // Set inside a write block and waited for, so the next fetch already finds the token.
        test::writeAndWait([&](Database&) { connector->cloud()->setToken(cloud::ChangeToken{id("").zone, 1, 1}); });
    }
    void openArticle(std::optional<std::string> itemId) {
        std::lock_guard guard(m_openLock);
        m_openItemId = std::move(itemId);
    }

    // Feeds, folders and tags are all looked up this way, as the Stream they share. The result is
    // null when no such row is stored.
    static std::shared_ptr<Stream> row(const std::string& type, const std::string& extId) {
        return Store::realm()->object<Stream>(Streamable::identifier(kAccount, type, extId));
    }
    // A folder that is not stored gives the same empty list as one without feeds; use row() to
    // tell them apart.
    static std::vector<std::string> feedsIn(const std::string& folder) {
        std::vector<std::string> names;
        auto object = Store::realm()->object<Folder>(Streamable::identifier(kAccount, "Folder", folder));
        if (object) {
            for (const auto& feed : object->feeds().objects())
                names.push_back(feed->extId());
        }
        // Sorting makes the comparison independent of stored order. Duplicates are kept, so a feed
        // held twice by a folder would show up twice.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Still returns an article that is marked deleted, so check deleted() as well as null.
    static std::shared_ptr<Item> article(const std::string& extId) {
        return Store::realm()->object<Item>(Item::identifier(kAccount, extId));
    }
    // The article must be stored, as its pointer is used without a check.
    static std::vector<std::string> tagsOf(const std::string& extId) {
        std::vector<std::string> names;
        for (const auto& tag : article(extId)->tags().objects())
            names.push_back(tag->extId());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::int64_t accountUnread() { return Store::realm()->object<User>(kAccount)->unreadCount(); }

    std::shared_ptr<ScriptedCloud> connector;
    std::atomic<int> completions = 0;

private:
    std::mutex m_openLock;
    std::optional<std::string> m_openItemId; // m_openLock
};

// A change fetch belongs to the run it began in: its delivery, answered once that run was cancelled and the next one
// waits for its own, is not applied, and its end does not end the next run.
TEST_F(ServiceCloudApplyTest, ACancelledRunsLateDeliveryEndsNoLaterRun) {
    test::writeAndWait([&](Database& database) {
        User::Defaults::forUser(*database.object<User>(kAccount))
            ->set(platform::PropertyValue(true), User::Defaults::Key::syncingSkipServerRefresh);
    });
    // Results are collected in lists instead of flags, so a run that reported its end twice would
    // be noticed.
    std::vector<Result<>> cancelled;
    std::vector<Result<>> next;
    test::onMain([&] { connector->sync([&](Result<> result) { cancelled.push_back(std::move(result)); }); });
    // The first run must have asked for its changes before it is cancelled; that makes handler 0
    // its own and handler 1 the next run's.
    ASSERT_TRUE(test::runMainUntil([&] { return connector->requestedFetches() == 1; }));
    test::onMain([&] {
        connector->syncer()->cancel();
        connector->sync([&](Result<> result) { next.push_back(std::move(result)); });
    });
    ASSERT_TRUE(test::runMainUntil([&] { return connector->requestedFetches() == 2; }));

    // The late delivery is marked finished, so if it were taken for the next run it would both
    // store a feed and end that run. Settling gives either effect time to appear before the
    // checks.
    connector->deliverTo(0, {stream("late", "Late", {})}, true);
    test::settleRuns();
    EXPECT_TRUE(next.empty()) << "the next run ended while its changes were unread";
    EXPECT_FALSE(row("Feed", "late")) << "applied with the next run";

    connector->deliverTo(1, {stream("own", "Own", {})}, true);
    ASSERT_TRUE(test::runMainUntil([&] { return !next.empty(); }));
    test::settleRuns();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(next[0]);
    EXPECT_TRUE(row("Feed", "own"));
    EXPECT_EQ(cancelled.size(), 1u);
}

TEST_F(ServiceCloudApplyTest, StreamRecordsBecomeFeedsInTheirFoldersAndAMoveUnlistsAFolderLeftEmpty) {
    applyFirstSync({stream("one", "One", {"A", "News", "A"}), stream("two", "Two", {"A"}, 2)});

    auto one = row("Feed", "one");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->title(), "One");
    EXPECT_EQ(one->link(), "https://one.example/");
    EXPECT_TRUE(one->listed());
    EXPECT_EQ(Store::realm()->object<Feed>(one->id())->url(), "https://one.example/feed");
    EXPECT_EQ(one->integer("override_title"), 1);
    EXPECT_EQ(ObjectDataViews::doubleValue("newest", one->data()), 1.7e9 + 0.5);
    EXPECT_EQ(one->stringArray("previously"), (ObjectDataViews::StringArray{"x", "y"}));
    EXPECT_FALSE(row("Feed", "two")->listed());                        // only the integer 1 lists a feed
    EXPECT_EQ(feedsIn("A"), (std::vector<std::string>{"one", "two"})); // named twice, held once
    EXPECT_EQ(feedsIn("News"), std::vector<std::string>{"one"});
    EXPECT_TRUE(row("Folder", "A")->listed());
    EXPECT_EQ(row("Folder", "A")->title(), "A");

    // "one" moves from A and News to B; A keeps "two", News is left empty.
    applyFirstSync({stream("one", "One renamed", {"B"})});
    EXPECT_EQ(row("Feed", "one")->title(), "One renamed");
    EXPECT_EQ(feedsIn("B"), std::vector<std::string>{"one"});
    EXPECT_EQ(feedsIn("A"), std::vector<std::string>{"two"});
    EXPECT_TRUE(feedsIn("News").empty());
    EXPECT_TRUE(row("Folder", "A")->listed());
    // The emptied folder keeps its row and is merely unlisted; were the row removed, row() would
    // give null here.
    EXPECT_FALSE(row("Folder", "News")->listed());
    EXPECT_TRUE(row("Folder", "B")->listed());
}

TEST_F(ServiceCloudApplyTest, ItemRecordsBecomeArticlesOfStoredFeedsWithTheirTags) {
    // This text has 282 characters. Its first 280 are 279 letters and a space; trimming drops the
    // space, so the summary is 279 letters and the ellipsis. The other text has exactly 280 and
    // must come through uncut.
    const std::string longText = std::string(279, 'a') + " bc";
    const std::string exactText(280, 'x');
    auto first = item("i1", "feed", 100, 1, {"work", "later"});
    first.set("content", "<p>" + longText + "</p>");
    first.set("starred", std::int64_t{1});
    auto second = item("i2", "feed", 200, 0);
    second.set("content", exactText);
    second.remove("link");
    auto unknownFeed = item("i3", "missing", 300);
    auto otherAccount = item("i4", "feed", 300);
    otherAccount.set("feed", std::string("feedCloud/default/Feed/")); // "feed" once the prefix is taken out
    // An article needs both "unread" and "published", so i5 and i6 each lack one and are dropped.
    // A link is optional, as i2 shows.
    auto noUnread = item("i5", "feed", 300);
    noUnread.remove("unread");
    auto noDate = item("i6", "feed", 300);
    noDate.remove("published");
    // The feed travels in the same delivery as its articles, so they must be matched to a feed
    // that was not stored before this fetch.
    applyFirstSync({stream("feed", "Feed", {}), first, second, unknownFeed, otherAccount, noUnread, noDate});

    auto one = article("i1");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->feed()->extId(), "feed");
    EXPECT_EQ(one->title(), "Title i1");
    EXPECT_EQ(one->author(), "A. Writer");
    EXPECT_EQ(one->htmlContent(), "<p>" + longText + "</p>");
    EXPECT_EQ(one->content(), longText);
    EXPECT_EQ(one->summary(), std::string(279, 'a') + "\u2026"); // 280 characters, trimmed, then the ellipsis
    EXPECT_EQ(one->publishedDate(), 100);
    EXPECT_EQ(one->unread(), 1);
    EXPECT_EQ(one->starred(), 1);
    auto two = article("i2");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->summary(), exactText);
    EXPECT_FALSE(two->link());
    EXPECT_EQ(two->unread(), 0);
    for (const char* dropped : {"i3", "i4", "i5", "i6"})
        EXPECT_FALSE(article(dropped)) << dropped;
    EXPECT_FALSE(row("Feed", "missing"));

    // Into the global lists by date, and the counts follow.
    auto realm = Store::realm();
    auto descending = Items::shared(*realm)->descending().objects();
    ASSERT_EQ(descending.size(), 2u);
    // i2 was published at 200 and i1 at 100, so the newer one leads.
    EXPECT_EQ(descending[0]->extId(), "i2");
    EXPECT_EQ(row("Feed", "feed")->unreadCount(), 1);
    EXPECT_EQ(row("Feed", "feed")->starredCount(), 1);
    EXPECT_EQ(accountUnread(), 1);

    EXPECT_EQ(tagsOf("i1"), (std::vector<std::string>{"later", "work"}));
    EXPECT_TRUE(row("Tag", "work")->listed());
    EXPECT_EQ(row("Tag", "work")->title(), "work");
    EXPECT_EQ(row("Tag", "work")->unreadCount(), 1);

    // The same tags change nothing; dropping one leaves it without articles, and unlisted.
    applyFirstSync({states("i1", 1, 1, {"later", "work"})});
    EXPECT_EQ(tagsOf("i1"), (std::vector<std::string>{"later", "work"}));
    applyFirstSync({states("i1", 1, 1, {"work"})});
    EXPECT_EQ(tagsOf("i1"), std::vector<std::string>{"work"});
    EXPECT_FALSE(row("Tag", "later")->listed());
    EXPECT_TRUE(row("Tag", "work")->listed());

    // An article deleted here and named again comes back with the record's values.
    test::writeAndWait(
        [](Database& database) { database.object<Item>(Item::identifier(kAccount, "i2"))->markDeleted(); });
    // Title and unread differ from what i2 held before its deletion, so reviving the old row
    // without applying the record would fail the checks.
    auto again = item("i2", "feed", 200, 1);
    again.set("title", std::string("Back"));
    applyFirstSync({again});
    ASSERT_TRUE(article("i2"));
    EXPECT_FALSE(article("i2")->deleted());
    EXPECT_EQ(article("i2")->title(), "Back");
    EXPECT_EQ(article("i2")->unread(), 1);
}

TEST_F(ServiceCloudApplyTest, AChangeThenADeleteInOneFetchEndsDeletedAndIsNotFetchedAgain) {
    applyFirstSync({stream("feed", "Feed", {}), item("kept", "feed", 100), item("gone", "feed", 200)});
    commitToken();
    Item::State::discardForTesting(); // the next edit phase drops what the first sync noted
    EXPECT_EQ(accountUnread(), 2);

    startFetch();
    {
        std::lock_guard guard(connector->lock);
        EXPECT_EQ(connector->desiredKeys, ServiceCloud::desiredKeys()); // only the states of articles come
    }
    // Three cases in one unfinished batch: an article deleted later in the fetch, one that is not
    // stored, and an ordinary change.
    deliver({states("gone", 1, 1), states("unknown", 1, 0), states("kept", 0, 0)});
    // A bare RecordId in a delivery means a deletion. The last name was never stored or changed,
    // and deleting it must simply have no effect.
    finish({RecordId{id("gone")}, RecordId{id("unknown")}, RecordId{id("never-stored")}});

    auto gone = article("gone");
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->deleted());
    EXPECT_EQ(gone->unread(), 0);
    EXPECT_EQ(gone->starred(), 0);
    EXPECT_EQ(article("kept")->unread(), 0);
    // Of the two unread articles, "kept" was read and "gone" deleted, which takes the count from 2
    // to 0.
    EXPECT_EQ(accountUnread(), 0);
    EXPECT_EQ(row("Feed", "feed")->starredCount(), 0);
    EXPECT_EQ(connector->itemFetches, 0); // the deleted unknown article is not asked for
    EXPECT_EQ(completions, 2);
}

TEST_F(ServiceCloudApplyTest, RemoteStatesAreWrittenOnceAfterTheLastDeliveryAroundPendingAndOpenArticles) {
    applyFirstSync({stream("feed", "Feed", {}), item("busy", "feed", 100), item("pending", "feed", 200),
                    item("open", "feed", 300), item("starred", "feed", 400, 0)});
    commitToken();
    Item::State::discardForTesting(); // the next edit phase drops what the first sync noted
    // "busy", "pending" and "open" start unread; "starred" starts read.
    EXPECT_EQ(accountUnread(), 3);
    // A local change of "pending" that is not pushed yet, and "open" in the reading pane.
    Item::State::setUnread(Item::identifier(kAccount, "pending"), 1);
    openArticle(Item::identifier(kAccount, "open"));
    std::vector<std::string> noted;
    // Declared after `noted`, so it is destroyed before the vector its callback appends to.
    auto observation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kItemStateDidChangeNotification), [&](const platform::Notification& notification) {
            if (auto ids = notification.object.as<const std::vector<std::string>>())
                noted.insert(noted.end(), ids->begin(), ids->end());
        });

    startFetch();
    // Five changes of "busy" in one fetch: nothing is written before the last delivery is in.
    const std::int64_t values[] = {0, 1, 0, 1, 0};
    // Each value sets both states, while the stored article has unread 1 and starred 0. An early
    // write of 0 would show in unread, and an early write of 1 in starred.
    for (const auto unread : values) {
        deliver({states("busy", unread, unread)});
        EXPECT_EQ(article("busy")->unread(), 1);
        EXPECT_EQ(article("busy")->starred(), 0);
    }
    finish({states("pending", 0, 0), states("open", 0, 0), states("starred", 0, 1)});
    test::drainWriter(); // the open article's own block

    EXPECT_EQ(article("busy")->unread(), 0);
    EXPECT_EQ(article("busy")->starred(), 0);
    // The record says 0, but the local change that is not yet pushed wins.
    EXPECT_EQ(article("pending")->unread(), 1);
    // The article in the reading pane takes neither its old 1 nor the record's 0. The row, the
    // pending note and the shown state must agree on the temporary generation, which the counts
    // below treat as read.
    EXPECT_EQ(article("open")->unread(), Item::tempGeneration());
    EXPECT_EQ(Item::State::pendingUnread(Item::identifier(kAccount, "open")), Item::tempGeneration());
    EXPECT_EQ(Item::State::shownUnread(Item::identifier(kAccount, "open")), Item::tempGeneration());
    EXPECT_NE(std::find(noted.begin(), noted.end(), Item::identifier(kAccount, "open")), noted.end());
    EXPECT_EQ(article("starred")->starred(), 1);
    // busy and open read once each; pending stays unread.
    EXPECT_EQ(accountUnread(), 1);
    EXPECT_EQ(row("Feed", "feed")->unreadCount(), 1);
    // This is the article named "starred". "busy" was starred in two of the five deliveries but
    // ended at 0, so it must not be counted.
    EXPECT_EQ(row("Feed", "feed")->starredCount(), 1);
}

TEST_F(ServiceCloudApplyTest, AnArticleNamedButNotStoredIsFetchedWholeBeforeTheCompletion) {
    platform::ManualClock clock;
    // Declared after the clock, so the override ends before the clock it refers to is destroyed.
    platform::ClockOverride useClock(clock);
    applyFirstSync({stream("feed", "Feed", {})});
    commitToken();
    auto whole = item("new", "feed", 500, 1, {"work"});
    auto save = std::make_shared<cloud::ModifyRecordsOperation>(std::vector{whole}, std::vector<RecordId>{});
    connector->cloud()->database()->add(save);
    // The whole record must be in the cloud database before the fetch starts, because the
    // follow-up fetch is real and looks for it there.
    ASSERT_TRUE(test::drainCloudWorker());

    startFetch();
    deliver({states("new", 1, 0, {"work"})});
    // finish() would wait for the completion without moving the clock, so the last delivery is
    // made directly and the loop below advances the time.
    connector->deliver({}, true);
    // The batch run pauses on the injected clock after its batch.
    ASSERT_TRUE(test::runMainUntil([&] {
        clock.advance(std::chrono::milliseconds(100));
        test::drainWriter();
        // One completion came from the first sync; the second is this fetch's, held back until the
        // article has been fetched.
        return completions == 2;
    }));
    {
        std::lock_guard guard(connector->lock);
        EXPECT_EQ(connector->fetchedNames, std::vector<std::string>{"new"});
    }
    test::drainWriter();
    ASSERT_TRUE(article("new"));
    EXPECT_EQ(article("new")->title(), "Title new");
    EXPECT_EQ(tagsOf("new"), std::vector<std::string>{"work"});

    // Nothing to fetch: the completion without a request.
    startFetch();
    // The clock is not advanced here, so a completion that waited for a batch pause would not
    // arrive.
    finish();
    EXPECT_EQ(connector->itemFetches, 1);
}

TEST_F(ServiceCloudApplyTest, OnlyTheArchiveSettingIsTakenAndOnlyAsAnInteger) {
    // Builds a change for one setting. The fields are passed in freely so that a test can leave
    // them out, combine them or give them the wrong type.
    auto setting = [&](const std::string& key, std::vector<std::pair<std::string, cloud::FieldValue>> fields) {
        Record record("Setting", id(key));
        for (auto& [name, value] : fields)
            record.set(name, value);
        return Change{record};
    };
    auto stored = [&](const std::string& key) {
        return User::Defaults::forUser(*Store::realm()->object<User>(kAccount))->value(key);
    };
    const std::string archive = "syncing.max-archive";
    // Compared with its earlier value and not with "unset", because the setting may already have
    // one.
    const auto skipBefore = stored("syncing.skip-server-refresh");
    applyFirstSync({setting(archive, {{"intValue", std::int64_t{30}}})});
    EXPECT_EQ(stored(archive), platform::PropertyValue(std::int64_t{30}));

    // Records that must leave the setting alone: the text is what the record says first, and it is no number.
    applyFirstSync({setting(archive, {{"intValue", std::int64_t{7}}, {"stringValue", std::string("7")}}),
                    setting(archive, {{"boolValue", std::int64_t{1}}}), setting(archive, {}),
                    setting(archive, {{"intValue", std::string("0")}}),
                    setting("syncing.skip-server-refresh", {{"boolValue", std::int64_t{1}}}),
                    setting("anything", {{"stringValue", std::string("x")}})});
    // None of the rejected records carries 30, so taking a value from any of them would change the
    // result.
    EXPECT_EQ(stored(archive), platform::PropertyValue(std::int64_t{30}));
    EXPECT_EQ(stored("syncing.skip-server-refresh"), skipBefore);
    EXPECT_FALSE(stored("anything"));
}

TEST(ServiceCloudStatus, TheFirstSyncCountsItsArticlesThenSaysItIsStillFetching) {
    // The expected texts depend on the locale, for instance the comma in "2,345".
    platform::setFormattingLocale("en_US");
    struct Case {
        std::int64_t count;
        std::int64_t idle;
        const char* text;
    };
    // The text follows `idle` in steps of five: 0 to 4 shows the count, 5 to 9 "Fetching", 10 to
    // 14 the count again, 15 to 19 "Still fetching". The pairs 4 and 5, 9 and 10, 14 and 15, and
    // 19 and 20 pin both sides of each change.
    const Case cases[] = {
        {1, 0, "Fetched 1 item\u2026"},   {0, 0, "Fetched 0 items\u2026"},  {2345, 0, "Fetched 2,345 items\u2026"},
        {5, 4, "Fetched 5 items\u2026"},  {5, 5, "Fetching\u2026"},         {5, 9, "Fetching\u2026"},
        {5, 10, "Fetched 5 items\u2026"}, {5, 14, "Fetched 5 items\u2026"}, {5, 15, "Still fetching\u2026"},
        {5, 19, "Still fetching\u2026"},  {5, 20, "Fetched 5 items\u2026"}, {5, 25, "Still fetching\u2026"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceCloud::fetchingStatusText(c.count, c.idle), c.text) << c.count << " " << c.idle;
}

TEST_F(ServiceCloudApplyTest, TheFirstSyncsDeliveriesSetTheLineAndRefreshTheCaption) {
    platform::setFormattingLocale("en_US");
    std::atomic<int> refreshed = 0;
    SyncingCaption::setUpdateHandler([&](const std::string& userId) {
        // Updates for other accounts are left out, since the test waits for an exact number.
        if (userId == kAccount)
            ++refreshed;
    });
    applyFirstSync({stream("feed", "Feed", {}), item("a", "feed", 1)});
    // The feed in the same delivery is not counted as an item.
    EXPECT_EQ(connector->syncStatusMessage(), "Fetched 1 item\u2026");
    // A first fetch begun again: the article already here is not one this fetch brought.
    startFetch();
    for (int i = 0; i < 5; ++i)
        deliver({});
    // Five deliveries without an article reach the idle text of the table above. Had the stored
    // article passed for a new one, the idle count would have restarted and the line would still
    // show a number.
    EXPECT_EQ(connector->syncStatusMessage(), "Fetching\u2026");
    deliver({item("b", "feed", 2), item("c", "feed", 3)});
    // New articles bring the count back at once: the stored "a" plus "b" and "c" makes 3.
    EXPECT_EQ(connector->syncStatusMessage(), "Fetched 3 items\u2026");
    finish();
    // One refresh for each delivery: one in the first sync, five empty ones, the one with two
    // articles and the closing one make 8.
    ASSERT_TRUE(test::runMainUntil([&] { return refreshed == 8; }));
    SyncingCaption::setUpdateHandler(nullptr);
    // Where a first fetch cut short would go on from.
    EXPECT_EQ(connector->cloud()->initialFetchData().timestamps.at("Item"), 3);
}

} // namespace
} // namespace tarvel::services
