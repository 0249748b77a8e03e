/*
 * Runs subscription changes through a connector whose service is a fake that logs each request as
 * a short string, then compares the log and the stored folder and feed rows with what the change
 * should give. The fixture registers the fake's class, adds an account and fetches its connector
 * through userConnector, so the connector is built the way the factory lookup does it. The
 * connector does part of its work in the background, so tests let it settle, or run main until a
 * callback is heard, before they look. The log has a lock of its own because requests need not
 * come from the thread that reads them.
 */
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnector.h"
#include "sync/testsupport/SyncTestAccounts.h"
#include "sync/testsupport/TestConnector.h"

namespace tarvel {
namespace {

using platform::Database;
using test::writeAndWait;

// A service that answers every subscription request at once and records it.
class RecordingService final : public test::TestConnector {
public:
    using ServiceConnector::subscribe;
    using TestConnector::TestConnector;

    // Returns a copy made under the lock, so a test can go through it while further requests are
    // being noted.
    std::vector<std::string> requests() const {
        std::lock_guard guard(m_lock);
        return m_requests;
    }

    // Handles one feed; the connector's overload for a list of feeds calls it once for each. The
    // using declaration above keeps that overload visible, which this override would otherwise
    // hide.
    void subscribe(Reader::FeedLink feed, std::vector<std::string> folders, std::optional<std::string> newFolder,
                   Completion completion) override {
        // Notes the new folder and the last of the given folders, for example "subscribe three new
        // News" or "subscribe two in News".
        note("subscribe " + feed.href + (newFolder ? " new " + *newFolder : "") +
             (folders.empty() ? "" : " in " + folders.back()));
        // Checked after the request is noted but before the folder is made, so a refused request
        // shows in the log and leaves no folder behind.
        if (refuseSubscribe) {
            completion(fail(Error{"Test", 1, "refused"}));
            return;
        }
        if (newFolder)
            makeFolder(*newFolder);
        completion({});
    }
    bool refuseSubscribe = false;
    // Answers without touching the store. A new title found there afterwards was written by the
    // connector.
    void renameStream(std::string extId, std::string title, Completion completion) override {
        note("rename " + extId + " " + title);
        completion({});
    }
    // Hands the title back as the folder's service id, which is why later requests in the log name
    // the folder by its title. The row is requested before the completion runs.
    void addFolder(std::string title, std::string, std::function<void(Result<std::string>)> completion) override {
        note("folder " + title);
        makeFolder(title);
        completion(title);
    }
    void addFeed(std::string, std::string folderExtId, Completion completion) override {
        note("add " + folderExtId);
        completion({});
    }
    void removeFeed(std::string, std::string folderExtId, Completion completion) override {
        note("remove " + folderExtId);
        completion({});
    }
    // Answered from another thread, as a service does.
    void unsubscribe(std::string extId, Completion completion) override {
        note("unsubscribe " + extId);
        // The refusal flag is copied when the request is made, so a test may change it afterwards
        // without affecting this answer. The thread is detached and uses nothing of this object,
        // so it may outlast the call.
        std::thread([refuse = refuseUnsubscribe, completion = std::move(completion)] {
            completion(refuse ? Result<>(fail(Error{"Test", 1, "refused"})) : Result<>());
        }).detach();
    }
    bool refuseUnsubscribe = false;

private:
    void note(std::string request) {
        std::lock_guard guard(m_lock);
        m_requests.push_back(std::move(request));
    }
    // The service made the folder, and a later sync would bring it into the store.
    void makeFolder(const std::string& name) {
        // User id and name are captured by value, so the write needs neither this object nor the
        // parameter when it runs.
        Store::IO::writer()->perform(true, [userId = userid(), name](Database& database) {
            auto user = database.object<User>(userId);
            auto stream = Streamable::fetchOrCreate<Folder>(user, name, true, database);
            // A managed stream is already in the store and is left as it is. A new one is
            // unmanaged until it is added, together with the object it represents.
            if (stream->isManaged())
                return;
            stream->setTitle(name);
            stream->setListed(true);
            (void)database.add(stream->representedObject());
            (void)database.add(stream);
        });
    }
    // Mutable so that the const requests() can take it.
    mutable std::mutex m_lock;
    std::vector<std::string> m_requests; // m_lock
};

// Supplies a temporary store with one account, "Recording/A", served by the recording fake.
class ServiceConnectorSubscriptions : public testing::Test {
protected:
    // The order matters: the factory has to be known and the account stored before userConnector
    // can build a connector for it.
    void SetUp() override {
        ServiceConnector::registerClass("Tarvel.ServiceRecording", [](const User& user) {
            return std::static_pointer_cast<ServiceConnector>(ServiceConnector::create<RecordingService>(user));
        });
        test::addAccount("Recording", "A");
        // The cast gives null if some other class was built for the account; the assertion then
        // stops the test before it uses the pointer.
        connector =
            std::dynamic_pointer_cast<RecordingService>(userConnector(*Store::realm()->object<User>("Recording/A")));
        ASSERT_TRUE(connector);
    }
    // Lets outstanding work finish while the temporary store still exists, since the fixture's
    // members are destroyed after TearDown.
    void TearDown() override { test::settleRuns(); }

    // Declared before the connector, so it is built first and destroyed last.
    test::TempStore store;
    std::shared_ptr<RecordingService> connector;
};

// Starts with the feed in "Gone", and "Old" empty. One edit renames the feed, makes "New", adds
// the feed to "Old" and "New" and takes it out of "Gone"; the log must show the new folder before
// the add that needs it.
TEST_F(ServiceConnectorSubscriptions, AnEditIssuesRenameNewFolderAddsAndRemovesInThatOrder) {
    std::string feedId;
    writeAndWait([&](Database& database) {
        auto user = database.object<User>("Recording/A");
        for (const char* name : {"Old", "Gone"}) {
            auto stream = Streamable::fetchOrCreate<Folder>(user, name, true, database);
            stream->setTitle(name);
            stream->setListed(true);
            ASSERT_TRUE(database.add(stream->representedObject()).has_value());
            ASSERT_TRUE(database.add(stream).has_value());
        }
        auto row = Streamable::fetchOrCreate<Feed>(user, "feed", true, database);
        feedId = row->id();
        row->setListed(true);
        // The feed's two unread articles are what both folders should show once it has been added
        // to them.
        row->setUnreadCount(2);
        ASSERT_TRUE(database.add(row->representedObject()).has_value());
        ASSERT_TRUE(database.add(row).has_value());
        auto gone = database.object<Folder>(Streamable::identifier(user->id(), "Folder", "Gone"));
        gone->feeds().append(database.object<Feed>(feedId));
    });

    // "New" is passed both as the folder to create and among the folders to add to. That still
    // gives one "folder New" and one "add New" request.
    connector->editSubscription(feedId, std::string("Named"), std::string("New"), {"Old", "New"}, {"Gone"});
    test::settleRuns();

    EXPECT_EQ(connector->requests(),
              (std::vector<std::string>{"rename feed Named", "folder New", "add Old", "add New", "remove Gone"}));
    auto realm = Store::realm();
    EXPECT_EQ(realm->object<Stream>(feedId)->title(), "Named");
    for (const char* name : {"Old", "New"}) {
        SCOPED_TRACE(name);
        const auto id = Streamable::identifier("Recording/A", "Folder", name);
        EXPECT_EQ(realm->object<Folder>(id)->feeds().count(), 1u); // the new folder's add came twice, kept once
        // Would be 4 if the feed's two unread articles were counted for each time it was added.
        EXPECT_EQ(realm->object<Stream>(id)->unreadCount(), 2);
    }
    const auto gone = Streamable::identifier("Recording/A", "Folder", "Gone");
    EXPECT_EQ(realm->object<Folder>(gone)->feeds().count(), 0u);
    // The folder lost its last feed, and with it its place in the list; its row stays in the
    // store.
    EXPECT_FALSE(realm->object<Stream>(gone)->listed());
}

TEST_F(ServiceConnectorSubscriptions, RemovingAFeedTakesItsCountsOffTheFolderNeverBelowZero) {
    // A folder's counts can lag behind its feeds' (a sync stores them in separate steps): the removal subtracts, and
    // a count the feed's would take below zero stops at zero, unread and starred alike.
    struct Case {
        const char* folder;
        std::int64_t unread, starred; // the folder row's before the removal; its one feed has 3 unread, 2 starred
        std::int64_t unreadAfter, starredAfter;
    };
    // Ahead: 5 - 3 = 2 unread and 4 - 2 = 2 starred. Behind: 1 - 3 and 1 - 2 are both negative, so
    // both counts stop at 0.
    const Case cases[] = {
        {"Ahead", 5, 4, 2, 2},
        {"Behind", 1, 1, 0, 0},
    };
    std::vector<std::string> feedIds;
    writeAndWait([&](Database& database) {
        auto user = database.object<User>("Recording/A");
        for (const auto& c : cases) {
            auto folderRow = Streamable::fetchOrCreate<Folder>(user, c.folder, true, database);
            folderRow->setTitle(c.folder);
            folderRow->setListed(true);
            // Set by hand and not derived from the feed, which lets the "Behind" folder hold fewer
            // than its feed's 3 and 2.
            folderRow->setUnreadCount(c.unread);
            folderRow->setStarredCount(c.starred);
            ASSERT_TRUE(database.add(folderRow->representedObject()).has_value());
            ASSERT_TRUE(database.add(folderRow).has_value());
            auto feedRow = Streamable::fetchOrCreate<Feed>(user, std::string("feed in ") + c.folder, true, database);
            feedRow->setListed(true);
            feedRow->setUnreadCount(3);
            feedRow->setStarredCount(2);
            ASSERT_TRUE(database.add(feedRow->representedObject()).has_value());
            ASSERT_TRUE(database.add(feedRow).has_value());
            // Kept in the order of cases, so one index finds a feed and its folder in the loop
            // below.
            feedIds.push_back(feedRow->id());
            database.object<Folder>(folderRow->id())->feeds().append(database.object<Feed>(feedRow->id()));
        }
    });

    // No title, no new folder and nothing to add, so the edit consists of the removal alone.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        connector->editSubscription(feedIds[i], std::nullopt, std::nullopt, {}, {cases[i].folder});
    test::settleRuns();

    auto realm = Store::realm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        auto row = realm->object<Stream>(Streamable::identifier("Recording/A", "Folder", c.folder));
        EXPECT_EQ(row->unreadCount(), c.unreadAfter);
        EXPECT_EQ(row->starredCount(), c.starredAfter);
    }
}

// Feeds are sent from the last to the first. The request for "three" creates "News", and the two
// after it name that folder as an existing one, so the folder is created once.
TEST_F(ServiceConnectorSubscriptions, SubscribesLastFirstAndPutsLaterFeedsIntoTheNewFolder) {
    std::vector<Reader::FeedLink> feeds(3);
    feeds[0].href = "one";
    feeds[1].href = "two";
    feeds[2].href = "three";
    std::optional<bool> result;
    connector->subscribe(feeds, {}, std::string("News"), [&](Result<> subscribed) { result = subscribed.has_value(); });
    // The requests and the final callback depend on both background work and main, so the
    // condition settles the runs each time it is tried.
    ASSERT_TRUE(test::runMainUntil([&] {
        test::settleRuns();
        return result.has_value();
    }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(connector->requests(),
              (std::vector<std::string>{"subscribe three new News", "subscribe two in News", "subscribe one in News"}));
    // Their articles come with a sync that starts once all are subscribed, not at the next scheduled one.
    ASSERT_TRUE(test::runMainUntil([&] {
        test::settleRuns();
        return connector->count("fetch") == 1;
    }));
}

// Two calls that must not lead to a fetch: a refused feed, which reports failure, and an empty
// list, which reports success with nothing to do.
TEST_F(ServiceConnectorSubscriptions, AFailedOrEmptySubscribeStartsNoSync) {
    connector->refuseSubscribe = true;
    std::vector<Reader::FeedLink> feeds(1);
    feeds[0].href = "one";
    std::vector<bool> results;
    connector->subscribe(feeds, {}, std::nullopt,
                         [&](Result<> subscribed) { results.push_back(subscribed.has_value()); });
    // The type is spelled out because bare braces could also stand for a single FeedLink, which
    // the other overload takes.
    connector->subscribe(std::vector<Reader::FeedLink>{}, {}, std::nullopt,
                         [&](Result<> subscribed) { results.push_back(subscribed.has_value()); });
    ASSERT_TRUE(test::runMainUntil([&] { return results.size() == 2; }));
    // Lets work that was posted late run first, so that a sync started by mistake would show in
    // the count.
    test::drainMain();
    test::settleRuns();
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_EQ(connector->count("fetch"), 0);
}

// Asks three times: for an id that is not stored, for a feed the service refuses to drop, and for
// the same feed when it agrees. The answers must be false, false and true.
TEST_F(ServiceConnectorSubscriptions, AConfirmedUnsubscribeTellsItsCallerOnMainWhetherTheFeedWent) {
    writeAndWait([](Database& database) {
        auto user = database.object<User>("Recording/A");
        auto stream = Streamable::fetchOrCreate<Feed>(user, "news", true, database);
        stream->setTitle("News");
        (void)database.add(stream->representedObject());
        (void)database.add(stream);
    });
    const auto feedId = Streamable::identifier("Recording/A", Feed::schema().name(), "news");
    std::vector<bool> answers;
    // The fake answers on a thread of its own, so hearing this on main shows that the connector
    // moved the answer over.
    auto hear = [&](bool removed) {
        EXPECT_TRUE(platform::MainQueue::isCurrent());
        answers.push_back(removed);
    };
    connector->unsubscribeFeed(feedId + "-gone", true, hear);
    ASSERT_TRUE(test::runMainUntil([&] { return answers.size() == 1; }));
    EXPECT_FALSE(answers.back()) << "no such feed";

    // After a refusal the feed has to stay in the store, or the third call would find nothing to
    // unsubscribe.
    connector->refuseUnsubscribe = true;
    connector->unsubscribeFeed(feedId, true, hear);
    ASSERT_TRUE(test::runMainUntil([&] { return answers.size() == 2; }));
    EXPECT_FALSE(answers.back());

    connector->refuseUnsubscribe = false;
    connector->unsubscribeFeed(feedId, true, hear);
    ASSERT_TRUE(test::runMainUntil([&] { return answers.size() == 3; }));
    EXPECT_TRUE(answers.back());
    // The account's connector outlives a test, and so do its requests.
    const auto requests = connector->requests();
    // Two requests for three calls: the unknown id was turned down before the service was asked.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "unsubscribe news"), 2);
}

// The title holds format directives, and they must come out unchanged. A title used as a format
// string would have them replaced or read arguments that were not given.
TEST(ServiceConnectorUnsubscribe, TheQuestionShowsTheTitleLiterally) {
    EXPECT_EQ(ServiceConnector::unsubscribeQuestion("100%@ %d %s"),
              "Are you sure you want to unsubscribe from\n\"100%@ %d %s\"?");
}

} // namespace
} // namespace tarvel
