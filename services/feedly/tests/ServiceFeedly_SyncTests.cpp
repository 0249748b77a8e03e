/*
 * Runs whole syncs of ServiceFeedly against a loopback FeedlyServer and checks both what ends up
 * in the store and which requests were sent. Before each test the fixture points the API base
 * setting at its own server, signs in a fresh account and fills the server with 120 entries. A
 * test then changes the server through edit, or the account through its defaults or a database
 * write, syncs, and reads the stored rows back. The store and the server's request log last for
 * the whole test, so a second sync is judged on top of the first. The last tests check that a run
 * ends when it fails, is cancelled or loses its account.
 */
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/objectdb/Predicate.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/OAuth2Accounts.h"
#include "services/common/testsupport/ServiceTestAccounts.h"
#include "services/feedly/ServiceFeedly.h"
#include "services/feedly/testsupport/FeedlyServer.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/ObjectDataViews.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using platform::Field;
using test::FeedlyServer;

// The account of the recorded documents, whose ids the service's streams carry.
constexpr const char* kUser = "c805fcbf-3acf-4302-a97e-d82f9d7c897f";
// A feed id is "feed/" followed by the feed's address. The same text serves as an entry's origin
// and as the extId of the stored row.
constexpr const char* kEngadget = "feed/http://feeds.engadget.com/weblogsinc/engadget";
constexpr const char* kYatzer = "feed/http://www.yatzer.com/feed/index.php";
// Entries carry kUser in their tag ids, while the sync asks for streams under the account's own
// extId. FeedlyServer matches the saved stream by its suffix, so the two still meet.
const std::string kSaved = std::string("user/") + kUser + "/tag/global.saved";
const std::string kInspiration = std::string("user/") + kUser + "/tag/inspiration";
const std::string kTutorials = std::string("user/") + kUser + "/tag/tutorials";

// Entry times are whole milliseconds, the clock here is seconds in a double: at 1000000.5, an age
// of 3600 gives 996400.5 * 1000 = 996400500.
std::int64_t millisecondsAgo(double seconds) {
    return static_cast<std::int64_t>((platform::secondsSince1970() - seconds) * 1000);
}

// An entry as the service sends it, crawled `age` seconds ago.
nlohmann::json entryJSON(const std::string& id, const char* feed, double age, bool unread,
                         std::vector<std::string> tags = {}) {
    nlohmann::json entry = {{"id", id},
                            {"title", "Entry " + id},
                            {"crawled", millisecondsAgo(age)},
                            {"unread", unread},
                            {"origin", {{"streamId", feed}, {"title", "Feed"}}},
                            {"alternate", {{{"href", "https://example.com/" + id}, {"type", "text/html"}}}},
                            {"summary", {{"content", "<p>" + id + "</p>"}}}};
    // An entry without tags has no "tags" key at all, and the server reads a missing key as an
    // empty list.
    if (!tags.empty()) {
        entry["tags"] = nlohmann::json::array();
        for (const auto& tag : tags)
            entry["tags"].push_back({{"id", tag}});
    }
    return entry;
}

// The account goes while its articles are fetched: the id step finds no User.
class AccountLeavingFeedly final : public ServiceFeedly {
public:
    using ServiceFeedly::ServiceFeedly;

protected:
    // Waits for the removal before completing, so the User is already gone when the next step
    // starts. The step itself reports success; the failure has to come from the id step.
    void syncEntries(std::uint64_t, StepCompletion completion) override {
        test::writeAndWait([&](platform::Database& database) { database.remove(database.object<User>(userid())); });
        completion();
    }
};

// Gives each test its own store, server, keychain and account. The helpers look rows up anew on
// each call, so a check made after a sync reads what that sync stored.
class ServiceFeedlySync : public ::testing::Test {
protected:
    // The base address, the keychain backend and the registered class have to be in place before
    // the connector is made and signs in. If an ASSERT fails here, gtest skips the test body but
    // still runs TearDown.
    void SetUp() override {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedly::kAPIBaseKey);
        CoreKeychain::setBackend(keychain);
        ServiceFeedly::registerClass();
        ASSERT_TRUE(test::addOAuth2Account(
            "Feedly", accountExtId,
            {.oauthToken = FeedlyServer::kFirstToken, .oauthRefreshToken = FeedlyServer::kRefreshToken}));
        feedly = std::dynamic_pointer_cast<ServiceFeedly>(userConnector(*account()));
        ASSERT_NE(feedly, nullptr);
        ASSERT_TRUE(feedly->isAuthenticated());
        // 120 articles, two pages of contents: the recorded two and 118 more.
        server.edit([](FeedlyServer::State& state) {
            // The two recorded entries move to one and two hours ago, which keeps them inside a 30
            // day archive and newer than the generated ones, the newest of which is 10000 seconds
            // old.
            state.entries[0]["crawled"] = millisecondsAgo(3600);
            state.entries[1]["crawled"] = millisecondsAgo(7200);
            // Even numbers belong to kYatzer and odd ones to kEngadget, every third is unread, and
            // each is a second older than the one before. So "more-0", "more-3" and "more-12" are
            // unread, while "more-1", "more-10" and "more-11" are read.
            for (int index = 0; index < 118; ++index)
                state.entries.push_back(entryJSON("more-" + std::to_string(index), index % 2 ? kEngadget : kYatzer,
                                                  10000 + index, index % 3 == 0));
        });
    }
    void TearDown() override {
        // Runs are settled first, since work still under way could use the keychain and the base
        // address that the next lines take away.
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
        platform::UserDefaults::standard()->removeObject(ServiceFeedly::kAPIBaseKey);
    }

    // Connectors live for the process: each test signs in an account of its own.
    std::string accountId() const { return "Feedly/" + accountExtId; }
    std::shared_ptr<User> account() { return Store::realm()->object<User>(accountId()); }
    // Starts a sync on the main thread and waits for its end, at most 60 seconds. A run that never
    // answers fails the expectation and also counts as a failed sync.
    bool sync() {
        // Shared with the completion, so an answer that comes after the wait has given up still
        // writes to live memory.
        auto done = std::make_shared<std::optional<bool>>();
        test::onMain([&] { feedly->sync([done](Result<> synced) { *done = synced.has_value(); }); });
        EXPECT_TRUE(test::runMainUntil([&] { return done->has_value(); }, std::chrono::seconds(60)));
        test::settleRuns();
        return done->value_or(false);
    }
    // Gives null when no such row is stored. The type is part of the key, so a feed and a tag with
    // equal extIds stay apart.
    std::shared_ptr<Stream> row(const std::string& type, const std::string& extId) {
        return Store::realm()->object<Stream>(Streamable::identifier(accountId(), type, extId));
    }
    std::shared_ptr<Item> item(const std::string& extId) {
        return Store::realm()->object<Item>(accountId() + "/" + extId);
    }
    // The ids in the order the tag shows them. A missing tag and a tag without articles both give
    // an empty list.
    std::vector<std::string> tagItems(const std::string& tagId) {
        std::vector<std::string> ids;
        auto stream = row("Tag", tagId);
        auto tag = stream ? std::dynamic_pointer_cast<Tag>(stream->representedObject()) : nullptr;
        if (tag)
            for (const auto& entry : tag->descending().objects())
                ids.push_back(entry->extId());
        return ids;
    }
    // The index counts this path's requests since the server started, not since the last sync.
    // Empty means either no such request or one sent without newerThan.
    std::optional<std::int64_t> sentNewerThan(const char* path, std::size_t index = 0) {
        auto sent = server.requests(path);
        if (index >= sent.size() || !sent[index].parameter("newerThan"))
            return std::nullopt;
        return std::stoll(*sent[index].parameter("newerThan"));
    }
    // Backdates the account's last full sync by this many seconds; no age clears the stamp, as if
    // there had never been one.
    void setLastFullSync(std::optional<double> age) {
        test::writeAndWait([&](platform::Database& database) {
            auto user = database.object<User>(accountId());
            ObjectDataViews::setDouble(age ? std::optional(platform::secondsSince1970() - *age) : std::nullopt,
                                       "last-full-sync", user->data());
        });
    }

    // Counts through the whole process, and accountExtId takes the next number for each test
    // object, so no two tests share a connector.
    static inline int s_accounts = 0;
    const std::string accountExtId = "account-" + std::to_string(++s_accounts);
    // Members are destroyed in reverse order, so the store outlives the server and the fixture's
    // connector reference.
    test::TempStore store;
    FeedlyServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<ServiceFeedly> feedly;
};

// The first sync is checked for folders, feeds, tags, articles and counts. The second runs after
// the server changed, so it has to update and remove rows, not just add them.
TEST_F(ServiceFeedlySync, AFirstSyncStoresTheAccountAndASecondOneItsChanges) {
    ASSERT_TRUE(sync());
    auto user = account();
    EXPECT_EQ(user->username(), "jim.smith@example.com") << "the profile's display name";

    for (const auto* feed : {kEngadget, kYatzer, "feed/https://example.org/untitled.xml"}) {
        SCOPED_TRACE(feed);
        ASSERT_NE(row("Feed", feed), nullptr);
        EXPECT_TRUE(row("Feed", feed)->listed());
    }
    EXPECT_EQ(row("Feed", kEngadget)->title(), "Engadget");
    auto tech = row("Folder", std::string("user/") + kUser + "/category/tech");
    ASSERT_NE(tech, nullptr);
    EXPECT_EQ(tech->title(), "tech");
    EXPECT_EQ(std::dynamic_pointer_cast<Folder>(tech->representedObject())->feeds().count(), 1u);
    EXPECT_EQ(row("Folder", std::string("user/") + kUser + "/category/global.uncategorized"), nullptr);
    EXPECT_NE(row("Tag", kInspiration), nullptr);
    EXPECT_EQ(row("Tag", kTutorials)->title(), "tutorials");
    EXPECT_EQ(row("Tag", kSaved), nullptr) << "the service's own streams are no tags";

    const auto first = FeedlyServer::document("streams-contents.json").at("items").at(0).at("id").get<std::string>();
    const auto second = FeedlyServer::document("streams-contents.json").at("items").at(1).at("id").get<std::string>();
    // The two recorded entries and the 118 generated ones.
    EXPECT_EQ(user->sortedItems().count(), 120u);
    ASSERT_NE(item(first), nullptr);
    EXPECT_EQ(item(first)->unread(), 1);
    EXPECT_EQ(item(first)->starred(), 1);
    EXPECT_EQ(item(first)->feed()->extId(), kEngadget);
    EXPECT_EQ(item(second)->unread(), 0);
    EXPECT_EQ(item("more-0")->unread(), 1);
    EXPECT_EQ(item("more-1")->unread(), 0);
    EXPECT_EQ(tagItems(kInspiration), (std::vector<std::string>{first}));
    EXPECT_EQ(row("Tag", kInspiration)->unreadCount(), 1);
    EXPECT_EQ(row("Feed", kEngadget)->starredCount(), 1);
    // Entries 0 to 99 come with the first page, whose continuation is "100"; the second page
    // brings 100 to 119 and names no next one.
    EXPECT_EQ(server.requests("streams/contents").size(), 2u) << "two pages of 100";
    // The server sends the recorded "updated" value with each contents page, and the sync keeps it
    // as text.
    EXPECT_EQ(ObjectDataViews::dataValue("since", user->data()), "1367539068016");

    // The service marks some read, stars one, drops a feed and a tag.
    server.edit([&](FeedlyServer::State& state) {
        for (auto& entry : state.entries) {
            if (entry.at("id") == first || entry.at("id") == "more-0")
                entry["unread"] = false;
            if (entry.at("id") == "more-3")
                entry["tags"] = nlohmann::json::array({{{"id", kSaved}}});
        }
        // These erase by position, so they depend on the order of the recorded documents: the
        // third subscription has to be the untitled feed and the fourth tag "tutorials", as
        // checked below.
        state.subscriptions.erase(2);
        state.collections.erase(2);
        state.tags.erase(3);
    });
    ASSERT_TRUE(sync());
    EXPECT_EQ(item(first)->unread(), 0);
    EXPECT_EQ(item("more-0")->unread(), 0);
    EXPECT_EQ(item("more-3")->unread(), 1) << "unchanged";
    EXPECT_EQ(item("more-3")->starred(), 1);
    EXPECT_EQ(item("more-6")->unread(), 1);
    auto dropped = row("Feed", "feed/https://example.org/untitled.xml");
    // The row may be deleted or just unlisted; either counts as removed. The tag below must keep
    // its row, unlisted and with its count back at zero.
    EXPECT_TRUE(!dropped || !dropped->listed()) << "removed by the clean step";
    auto tutorials = row("Tag", kTutorials);
    ASSERT_NE(tutorials, nullptr);
    EXPECT_FALSE(tutorials->listed());
    EXPECT_EQ(tutorials->unreadCount(), 0);
    EXPECT_TRUE(row("Tag", kInspiration)->listed());
}

// A full sync is due when asked for, when there was none yet, or when the last one is at least a
// week old. It shows in three places: no limit stamp, saved ids asked for without newerThan, and a
// new last-full-sync stamp.
TEST_F(ServiceFeedlySync, AWeeklyOrRequestedFullSyncReadsSavedIdsWhole) {
    struct FullSyncCase {
        const char* name;
        bool forceFull;
        std::optional<double> lastFullAge;
        bool full;
    };
    // A week is 7 * 86400 = 604800 seconds, and the limit itself counts as due: 604799 stays
    // partial, 604800 is full.
    const FullSyncCase cases[] = {
        {"asked for, an hour after the last", true, 3600, true},
        {"6 days 23 hours", false, 604799, false},
        {"a week", false, 604800, true},
        {"never", false, std::nullopt, true},
    };
    // The server's log grows over all cases, so this marks where the current case's requests
    // begin.
    std::size_t requestsBefore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        User::Defaults::forUser(*account())->set(c.forceFull, User::Defaults::Key::forceFullSync);
        setLastFullSync(c.lastFullAge);
        const double started = platform::secondsSince1970();
        ASSERT_TRUE(sync());
        EXPECT_EQ(feedly->limitStamp().has_value(), !c.full);
        if (!c.full) {
            // A partial sync looks back 31 days, 31 * 86400 = 2678400 seconds, from about when it
            // started; a minute is allowed for the run.
            EXPECT_NEAR(*feedly->limitStamp(), started - 2678400, 60);
        }

        auto ids = server.requests("streams/ids");
        std::optional<std::int64_t> savedNewerThan;
        bool sawSaved = false;
        for (auto index = requestsBefore; index < ids.size(); ++index) {
            // Unread and saved ids are asked for on the same path, so the stream id tells them
            // apart.
            if (ids[index].parameter("streamId") == "user/" + accountExtId + "/category/global.all") {
                EXPECT_EQ(ids[index].parameter("unreadOnly"), "true");
                EXPECT_FALSE(ids[index].parameter("newerThan")) << "unread ids are always whole";
            } else if (ids[index].parameter("streamId") == "user/" + accountExtId + "/tag/global.saved") {
                sawSaved = true;
                if (auto value = ids[index].parameter("newerThan"))
                    savedNewerThan = std::stoll(*value);
            }
        }
        requestsBefore = ids.size();
        EXPECT_TRUE(sawSaved);
        EXPECT_EQ(savedNewerThan.has_value(), !c.full);

        auto user = account();
        // The request for a full sync is used up by the run; left set, it would make each later
        // sync a full one.
        EXPECT_FALSE(User::Defaults::forUser(*user)->boolValue(User::Defaults::Key::forceFullSync));
        const auto lastFull = ObjectDataViews::doubleValue("last-full-sync", user->data());
        ASSERT_TRUE(lastFull);
        if (c.full) {
            // The stamp was backdated before the run, so a value at or after the start can only
            // have been written by this sync.
            EXPECT_GE(*lastFull, started);
        } else {
            EXPECT_LT(*lastFull, started) << "a partial sync leaves it";
        }
    }
}

// The archive setting is in days and becomes the newerThan of the first contents request. Unset
// and -1 both mean 30 days, 30 * 86400 = 2592000 seconds; 7 gives 604800, and 0 asks from now on.
TEST_F(ServiceFeedlySync, TheFirstContentsPageAsksForTheArchivesSpan) {
    struct ArchiveCase {
        std::optional<std::int64_t> maxArchive;
        double span;
    };
    const ArchiveCase cases[] = {{std::nullopt, 2592000}, {-1, 2592000}, {0, 0}, {7, 604800}};
    std::size_t index = 0;
    for (const auto& c : cases) {
        // 999 merely labels the case with no setting in the trace.
        SCOPED_TRACE(c.maxArchive.value_or(999));
        User::Defaults::forUser(*account())
            ->set(c.maxArchive ? std::optional<platform::PropertyValue>(*c.maxArchive) : std::nullopt,
                  User::Defaults::Key::syncingMaxArchive);
        // Each sync stores "since", so it is cleared; otherwise the stamp of the case before could
        // decide the span instead of the archive setting.
        test::writeAndWait([&](platform::Database& database) {
            ObjectDataViews::setDataValue(std::nullopt, "since", database.object<User>(accountId())->data());
        });
        const auto expected = millisecondsAgo(c.span);
        ASSERT_TRUE(sync());
        // The index is the number of contents requests before this case, which makes this the
        // first page of the current sync.
        const auto sent = sentNewerThan("streams/contents", index);
        ASSERT_TRUE(sent);
        EXPECT_NEAR(static_cast<double>(*sent), static_cast<double>(expected), 60000);
        index = server.requests("streams/contents").size();
    }
}

TEST_F(ServiceFeedlySync, APartialSyncKeepsOlderLocalStarsAndAFullOneDropsThem) {
    // At 40 days the entry lies outside the 30 day archive and also outside the 31 days a partial
    // sync looks back, so only a full list of saved ids reaches it.
    server.edit([](FeedlyServer::State& state) {
        state.entries.push_back(entryJSON("old-star", kEngadget, 40 * 86400, false, {kSaved}));
    });
    User::Defaults::forUser(*account())->set(std::int64_t{-1}, User::Defaults::Key::syncingMaxArchive);
    ASSERT_TRUE(sync());
    ASSERT_NE(item("old-star"), nullptr) << "fetched as a saved article";
    EXPECT_EQ(item("old-star")->starred(), 1);

    // The service forgets the star; a partial sync does not look that far back.
    server.edit([](FeedlyServer::State& state) { state.entries.back().erase("tags"); });
    // An hour after a full sync the next one is partial. The star is missing from its saved ids
    // only because of its age, so it must not be cleared.
    setLastFullSync(3600);
    ASSERT_TRUE(sync());
    ASSERT_TRUE(feedly->limitStamp());
    EXPECT_EQ(item("old-star")->starred(), 1);

    // Now the saved ids come whole, and a star missing from them is really gone.
    setLastFullSync(604800);
    ASSERT_TRUE(sync());
    EXPECT_FALSE(feedly->limitStamp());
    EXPECT_EQ(item("old-star")->starred(), 0);
}

TEST_F(ServiceFeedlySync, ATagHoldsItsStoredArticlesNewestFirstInTheServicesOrderAmongEquals) {
    // The service lists four entries under the tag: two crawled at the same time, a newer one, and one too old to
    // be stored (read, unsaved, beyond the archive).
    server.edit([](FeedlyServer::State& state) {
        // Taken once, so both entries get exactly the same time; two calls could differ by a
        // millisecond and there would be no tie to test.
        const auto same = millisecondsAgo(50000);
        for (auto& entry : state.entries) {
            const auto id = entry.at("id").get<std::string>();
            if (id == "more-11" || id == "more-10" || id == "more-12") {
                entry["tags"] = nlohmann::json::array({{{"id", kTutorials}}});
                entry["crawled"] = id == "more-12" ? millisecondsAgo(40000) : same;
            }
        }
        // Appended after the loop, since growing the array inside it could invalidate the
        // iteration.
        state.entries.push_back(entryJSON("too-old", kYatzer, 60 * 86400, false, {kTutorials}));
    });
    ASSERT_TRUE(sync());
    EXPECT_EQ(item("too-old"), nullptr);
    // "more-12" is 40000 seconds old and leads the two at 50000. Those keep the order of the
    // server's entries, "more-10" before "more-11".
    EXPECT_EQ(tagItems(kTutorials), (std::vector<std::string>{"more-12", "more-10", "more-11"}));
    EXPECT_EQ(row("Tag", kTutorials)->unreadCount(), 1) << "more-12 alone is unread";
}

// The server names "1" as the next page each time. The second page therefore repeats the
// continuation that asked for it, and the run has to fail there instead of looping.
TEST_F(ServiceFeedlySync, AServiceRepeatingItsContinuationEndsThePhase) {
    server.edit([](FeedlyServer::State& state) { state.repeatsContinuation = true; });
    EXPECT_FALSE(sync());
    EXPECT_LE(server.requests("streams/contents").size(), 3u);
    EXPECT_FALSE(feedly->syncer()->isSyncing());
}

} // namespace
} // namespace tarvel

namespace tarvel {
namespace {

// A run cancelled while its saved ids are asked for: that answer belongs to the cancelled run and ends no other (the
// next run, waiting for the profile, is not done), nor does it become the next run's starred set.
TEST_F(ServiceFeedlySync, ACancelledRunsLateAnswerEndsNoLaterRun) {
    // The unread ids use the same path, so the stream id is needed to pick out the saved ones.
    const auto savedIds = [](const test::FakeServer::Request& request) {
        return request.path == "/v3/streams/ids" &&
               request.parameter("streamId").value_or("").ends_with("/tag/global.saved");
    };
    const auto ends = test::syncCancelledWhileWaiting(
        *feedly, server.server(), savedIds, test::FakeServer::pathIs("/v3/profile"), [&] {
            server.edit([](FeedlyServer::State& state) {
                state.entries.push_back(entryJSON("later", kEngadget, 60, true, {kSaved}));
            });
        });
    test::expectTheNextRunEndedOnItsOwn(ends, "its lists were", "asked for its own saved ids");
    ASSERT_NE(item("later"), nullptr) << "the next run's entries were stored";
    EXPECT_EQ(item("later")->unread(), 1);
    EXPECT_EQ(item("later")->starred(), 1);
}

TEST_F(ServiceFeedlySync, AnAccountGoneBeforeItsIdsEndsThePhase) {
    // A connector of its own, beside the fixture's, so that the overridden step runs.
    auto leaving = ServiceConnector::create<AccountLeavingFeedly>(*account());
    auto done = std::make_shared<std::optional<bool>>();
    test::onMain([&] { leaving->sync([done](Result<> synced) { *done = synced.has_value(); }); });
    // This has to be an ASSERT: the line after it reads the optional, which is empty if the run
    // never ended.
    ASSERT_TRUE(test::runMainUntil([&] { return done->has_value(); }, std::chrono::seconds(60)))
        << "the run would stay in its sync phase";
    EXPECT_FALSE(**done);
    EXPECT_FALSE(leaving->syncer()->isSyncing());
    // The id step notices the missing account before it sends anything.
    EXPECT_TRUE(server.requests("streams/ids").empty());
}

} // namespace
} // namespace tarvel
