#include <clocale>
#include <cstdlib>
#include <ctime>
#include <future>

#include <gtest/gtest.h>

#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/Localization.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/AccountConnector.h"
#include "store/CountText.h"
#include "store/Edit.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Items.h"
#include "store/ObjectData.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

class UserTest : public test::ModelTest {
protected:
    template <typename T> std::shared_ptr<Stream> addStream(const std::shared_ptr<User>& user, std::string_view extId) {
        write([&] {
            auto stream = Streamable::fetchOrCreate<T>(user, extId, true, *database());
            ASSERT_TRUE(database()->add(stream->representedObject()).has_value());
            ASSERT_TRUE(database()->add(stream).has_value());
        });
        return database()->object<Stream>(Streamable::identifier(user->id(), T::schema().name(), extId));
    }
    static std::vector<std::string> ids(const platform::Results<Stream>& streams) {
        std::vector<std::string> result;
        for (const auto& stream : streams)
            result.push_back(stream->id());
        return result;
    }
};

TEST_F(UserTest, AnAccountIsKnownByServiceAndExternalId) {
    auto service = m_user->service();
    EXPECT_TRUE(User::exists(*service, "abc"));
    EXPECT_FALSE(User::exists(*service, "abd"));
    write([&] { EXPECT_FALSE(database()->add(std::make_shared<User>(service, "abc")).has_value()); });
}

TEST_F(UserTest, CountsPreferTheCounterWhichSeesWritesBeforeTheyCommit) {
    write([&] {
        m_user->setUnreadCount(3);
        m_user->setStarredCount(4);
    });
    User::counter().removeCounts(m_user->id());
    EXPECT_EQ(m_user->counts(), (Counter::Counts{3, 4}));
    User::counter().setStarredCount(8, m_user->id());
    m_user->primeCounter();
    EXPECT_EQ(m_user->counts(), (Counter::Counts{3, 8}));

    // The writer sets 7 and waits before it commits; the main thread sees 7 in the counter, 3 in the row.
    auto committed = std::make_shared<platform::Semaphore>(0), written = std::make_shared<platform::Semaphore>(0);
    const auto id = m_user->id();
    Store::IO::writer()->perform(true, [=](platform::Database& writer) {
        writer.object<User>(id)->setUnreadCount(7);
        written->signal();
        committed->waitFor(10s);
    });
    ASSERT_TRUE(written->waitFor(10s));
    EXPECT_EQ(m_user->counts().unread, 7);
    EXPECT_EQ(m_user->unreadCount(), 3);
    committed->signal();
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
}

TEST_F(UserTest, TheLastSyncIsSeenOnEveryThreadAtOnce) {
    EXPECT_EQ(m_user->lastSyncDate(), std::nullopt);
    const auto id = m_user->id();
    auto synced = std::make_shared<platform::Semaphore>(0), release = std::make_shared<platform::Semaphore>(0);
    Store::IO::writer()->perform(true, [=](platform::Database& writer) {
        writer.object<User>(id)->didSync(1700000000.5);
        synced->signal();
        release->waitFor(10s);
    });
    ASSERT_TRUE(synced->waitFor(10s));
    EXPECT_EQ(m_user->lastSync(), std::nullopt); // not committed yet
    EXPECT_EQ(m_user->lastSyncDate(), 1700000000.5);
    release->signal();
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {});

    const double before = double(std::time(nullptr));
    write([&] { m_user->didSync(); });
    EXPECT_GE(m_user->lastSyncDate().value_or(0), before);
}

TEST_F(UserTest, ListsTagsForReadLaterAccountsAndFeedsForTheOthers) {
    auto pocket = addUser("Pocket", "p");
    std::vector<std::string> expected;
    for (const auto& user : {m_user, pocket}) {
        addStream<Feed>(user, "f");
        addStream<Folder>(user, "d");
        addStream<Tag>(user, "t");
        auto gone = addStream<Feed>(user, "gone");
        write([&] { gone->setListed(false); });
    }
    EXPECT_EQ(ids(m_user->listedStreams()), (std::vector<std::string>{"Feedly/abc/Feed/f", "Feedly/abc/Folder/d"}));
    EXPECT_EQ(ids(pocket->listedStreams()), (std::vector<std::string>{"Pocket/p/Folder/d", "Pocket/p/Tag/t"}));
}

// Records the read edits and edit syncs it is asked for.
class ReadEditsConnector final : public AccountConnector {
public:
    void recordUnreadEdit(Item&, std::int64_t, platform::Database&) override {}
    void recordStarredEdit(Item&, std::int64_t, platform::Database&) override {}
    void recordReadEdits(const std::vector<std::shared_ptr<Item>>& items, const std::optional<std::string>&,
                         platform::Database&) override {
        for (const auto& item : items)
            recorded.push_back(item->id());
    }
    void startEditSync() override { ++syncs; }
    void updateUnreadCounts(platform::Database&) override {}
    std::vector<std::string> recorded;
    int syncs = 0;
};

TEST_F(UserTest, ReadOnScrollMarksGoToTheConnectorOnceAndWaitWithoutOne) {
    write([&] {
        auto list = Items::shared(*database())->descending();
        Item::insertSorted(makeItem("kept", 10), list);
        auto deleted = makeItem("gone", 20);
        deleted->setDeleted(true);
        Item::insertSorted(deleted, list);
    });
    const auto kept = database()->object<Item>(Item::identifier(m_user->id(), "kept"))->id();
    const auto gone = database()->object<Item>(Item::identifier(m_user->id(), "gone"))->id();
    const ObjectDataViews::StringArray marked{kept, gone, m_user->id() + "/never-stored"};
    write([&] { m_user->setStringArray(marked, User::kReadOnScrollKey); });

    // Before any connector is installed the marks stay for the next commit.
    AccountConnector::install({});
    write([&] { EXPECT_EQ(m_user->commitReadOnScroll(*database(), true), 0u); });
    EXPECT_EQ(m_user->stringArray(User::kReadOnScrollKey), marked);

    auto connector = std::make_shared<ReadEditsConnector>();
    AccountConnector::install([connector](const User&) { return connector; });
    write([&] { EXPECT_EQ(m_user->commitReadOnScroll(*database(), true), 1u); });
    EXPECT_EQ(connector->recorded, std::vector<std::string>{kept}) << "only articles still held";
    EXPECT_EQ(connector->syncs, 1);
    EXPECT_TRUE(m_user->stringArray(User::kReadOnScrollKey).value_or(marked).empty());
    write([&] { EXPECT_EQ(m_user->commitReadOnScroll(*database(), false), 0u); });
    EXPECT_EQ(connector->recorded.size(), 1u) << "sent once";
    AccountConnector::install({});
}

TEST_F(UserTest, SortedItemsAreTheAccountsLiveArticlesInListOrder) {
    auto other = addUser("Feedly", "other");
    write([&] {
        auto list = Items::shared(*database())->descending();
        for (double date : {10, 30, 20})
            Item::insertSorted(makeItem(std::to_string(int(date)), date), list);
        auto deleted = makeItem("deleted", 15);
        deleted->setDeleted(true);
        Item::insertSorted(deleted, list);
        auto foreign = makeItem("foreign", 25);
        foreign->setId("Feedly/other/foreign");
        foreign->setUser(other);
        Item::insertSorted(foreign, list);
    });
    EXPECT_EQ(dates(m_user->sortedItems()), (std::vector<double>{30, 20, 10}));
    saveStateFilter(kFilterUnread);
    settings().set(1, "app.item-order");
    EXPECT_EQ(dates(m_user->sortedItems()), (std::vector<double>{10, 20, 30}));
    saveStateFilter(kFilterStarred);
    EXPECT_EQ(dates(m_user->sortedItems()), (std::vector<double>{30, 20, 10}));
}

TEST_F(UserTest, FeedAndFolderArticlesAreFiltersOfTheAccountsList) {
    auto feedRow = addStream<Feed>(m_user, "f");
    auto folderRow = addStream<Folder>(m_user, "d");
    auto feed = std::static_pointer_cast<Feed>(feedRow->representedObject());
    auto folder = std::static_pointer_cast<Folder>(folderRow->representedObject());
    write([&] {
        folder->feeds().append(feed);
        auto list = Items::shared(*database())->descending();
        for (double date : {10, 30, 20}) {
            auto item = makeItem(std::to_string(int(date)), date);
            item->setFeed(feed);
            Item::insertSorted(item, list);
        }
        Item::insertSorted(makeItem("feedless", 40), list);
    });
    saveStateFilter(kFilterUnread);
    settings().set(1, "app.item-order");
    EXPECT_EQ(dates(feed->sortedItems()), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(dates(folder->sortedItems()), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(dates(feed->newestItems()), (std::vector<double>{30, 20, 10}));
    EXPECT_EQ(dates(folder->newestItems()), (std::vector<double>{30, 20, 10}));

    Feed orphan;
    EXPECT_EQ(orphan.sortedItems().count(), 0u);
    EXPECT_EQ(orphan.newestItems().count(), 0u);
}

TEST_F(UserTest, TheCountTextFollowsTheFilter) {
    platform::setFormattingLocale("en_US");
    write([&] {
        m_user->setUnreadCount(1234);
        m_user->setStarredCount(1);
    });
    saveStateFilter(kFilterAll);
    EXPECT_EQ(m_user->countText(), "1,234 unread items");
    saveStateFilter(kFilterStarred);
    EXPECT_EQ(m_user->countText(), "1 starred item");
}

// The built German catalogue, by German plural rules: one form for one, another for every other count.
TEST(CountTextTest, ReadsInTheCataloguesLanguageWithItsPluralForms) {
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/install-deps makes the German locale";
    ::setenv("LANGUAGE", "de", 1);
    platform::bindMessageCatalogs();
    platform::setFormattingLocale("de_DE");
    EXPECT_EQ(countText(kFilterUnread, 1, 0), "1 ungelesener Artikel");
    EXPECT_EQ(countText(kFilterUnread, 1234, 0), "1.234 ungelesene Artikel");
    EXPECT_EQ(countText(kFilterStarred, 5, 0), "Keine markierten Artikel");
    EXPECT_EQ(countText(kFilterStarred, 5, 2), "2 markierte Artikel");
    EXPECT_EQ(platform::localizedString(""), "") << "the catalogue's empty key is its header, not a text";
    ::unsetenv("LANGUAGE");
    std::setlocale(LC_ALL, "C");
    platform::setFormattingLocale("en_US");
    EXPECT_EQ(countText(kFilterUnread, 1, 0), "1 unread item");
}

TEST_F(UserTest, APurgeTakesTheAccountWithEverythingThatHangsFromIt) {
    auto keep = addUser("Feedly", "keep");
    auto keptRow = addStream<Feed>(keep, "f");
    auto row = addStream<Feed>(m_user, "f");
    write([&] {
        row->setUnreadCount(2);
        row->setDataValue("x", "since");
        row->representedObject()->data().append(std::make_shared<ObjectData>());
        m_user->setUnreadCount(5);
        m_user->setDataValue("y", "since");
        auto edit = std::make_shared<Edit>();
        edit->setUser(m_user);
        ASSERT_TRUE(database()->add(edit).has_value());
        auto kept = std::make_shared<Edit>();
        kept->setUser(keep);
        ASSERT_TRUE(database()->add(kept).has_value());
    });
    const auto rowId = row->id(), userId = m_user->id();
    write([&] { m_user->purge(*database()); });
    EXPECT_EQ(database()->object<User>(userId), nullptr);
    EXPECT_EQ(database()->object<Stream>(rowId), nullptr);
    EXPECT_EQ(database()->object<Feed>(rowId), nullptr);
    EXPECT_EQ(database()->objects<ObjectData>().size(), 0u);
    EXPECT_EQ(database()->objects<Edit>().size(), 1u);
    EXPECT_EQ(Stream::counter().unreadCount(rowId), std::nullopt);
    EXPECT_EQ(User::counter().unreadCount(userId), std::nullopt);
    EXPECT_NE(database()->object<Stream>(keptRow->id()), nullptr);
}

TEST_F(UserTest, TypedValuesUseTheOwnersOwnList) {
    auto row = addStream<Feed>(m_user, "f");
    write([&] {
        for (const char* value : {"1", "2"}) { // two records under one key: the first one counts
            auto element = std::make_shared<ObjectData>();
            element->setKey("since");
            element->setValue(value);
            m_user->data().append(element);
        }
        m_user->setInteger(5, "since");
        row->setStringArray({"a", "b"}, "ids");
        row->setDictionaryEntry("etag", "x", "headers");
    });
    EXPECT_EQ(m_user->integer("since"), 5);
    EXPECT_EQ(m_user->data().at(1)->value(), "2");
    EXPECT_EQ(row->integer("since"), std::nullopt);
    EXPECT_EQ(row->stringArray("ids"), (ObjectDataViews::StringArray{"a", "b"}));
    EXPECT_EQ(row->stringDictionary("headers"), (ObjectDataViews::StringDictionary{{"etag", "x"}}));
    // Unchanged values write nothing, so outside a transaction they do not stop the program.
    m_user->setInteger(5, "since");
    m_user->setDataValue(std::nullopt, "never");
    row->setStringArray({"a", "b"}, "ids");
    row->setDictionaryEntry("etag", "x", "headers");
    EXPECT_EQ(m_user->data().count(), 2u);
}

TEST_F(UserTest, MarkingAnAccountDeletedTakesItsArticlesAlongAndThenTellsMain) {
    auto other = addUser("Feedly", "other");
    write([&] {
        auto list = Items::shared(*database())->descending();
        Item::insertSorted(makeItem("mine", 10), list);
        auto foreign = makeItem("foreign", 20);
        foreign->setId("Feedly/other/foreign");
        foreign->setUser(other);
        Item::insertSorted(foreign, list);
    });
    int told = 0;
    const std::string id = m_user->id();
    Store::IO::writer()->perform(
        true, [&, id](platform::Database& database) { User::markDeleted(id, database, [&] { ++told; }); });
    ASSERT_TRUE(test::runMainUntil([&] { return told == 1; }));
    const auto account = database()->object<User>(id);
    EXPECT_TRUE(!account || account->deleted()) << "marked, or already purged";
    const auto mine = database()->object<Item>(id + "/mine");
    EXPECT_TRUE(!mine || mine->deleted());
    EXPECT_FALSE(database()->object<Item>("Feedly/other/foreign")->deleted()) << "another account's article";
    EXPECT_FALSE(other->deleted());

    Store::IO::writer()->perform(
        true, [&](platform::Database& database) { User::markDeleted("Feedly/none", database, [&] { ++told; }); });
    EXPECT_TRUE(test::runMainUntil([&] { return told == 2; })) << "an unknown account is told at once";
}

} // namespace
} // namespace tarvel
