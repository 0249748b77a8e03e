#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/Localization.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/AccountConnector.h"
#include "store/ArticleListSource.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Items.h"
#include "store/State.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/testsupport/FakeTable.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using Rows = test::FakeTable::Rows;
using Source = ArticleListSource;

// 12:00 UTC, so that the day is the same in every time zone a test machine may have.
constexpr double kMarch1 = 1709294400;
constexpr double kMarch2 = kMarch1 + 86400;

// The article column as far as the source sees it: takes every change set and applies it to a fake table.
class ArticleTable final : public StoreDataSourceDelegate<Source::Base> {
public:
    bool dataSourceShouldDeliver(Source::Base&) override { return true; }
    void dataSource(Source::Base& source, const std::shared_ptr<Store::Changes>& changes) override {
        received.push_back(changes);
        deliveredAt.push_back(platform::Clock::current().now());
        table.source = rowsOf(*source.data());
        if (!changes->isEmpty())
            changes->apply(table);
        else
            table.rows = table.source;
    }
    void show(const Source::Base& source) { table.rows = table.source = rowsOf(*source.data()); }
    static Rows rowsOf(const Source::Data& data) {
        Rows rows;
        for (const auto& section : data.sections) {
            rows.emplace_back();
            for (const auto& row : section.items)
                rows.back().push_back(row->id);
        }
        return rows;
    }
    bool waitFor(std::size_t count) {
        return test::runMainUntil([&] { return received.size() >= count; }, 30s);
    }

    test::FakeTable table;
    std::vector<std::shared_ptr<Store::Changes>> received;
    std::vector<platform::Clock::TimePoint> deliveredAt; // on platform::Clock::current()
};

class ArticleListSourceTest : public test::ModelTest {
protected:
    void TearDown() override {
        Item::setSearchText("");
        settings().removeObject("app.item-group-by-feed");
        test::ModelTest::TearDown();
    }

    struct Article {
        std::string extId;
        double published = kMarch1;
        std::string title;
        std::shared_ptr<Feed> feed;
        std::int64_t unread = 0;
    };
    void add(const std::vector<Article>& articles) const {
        write([&] {
            for (const auto& article : articles) {
                auto item = makeItem(article.extId, article.published, article.unread);
                item->setTitle(article.title.empty() ? article.extId : article.title);
                if (article.feed)
                    item->setFeed(article.feed);
                Item::insertSorted(item, Items::shared(*database())->descending());
            }
        });
    }
    std::shared_ptr<Feed> addFeed(std::string_view extId) const {
        std::shared_ptr<Feed> feed;
        write([&] {
            auto stream = Streamable::fetchOrCreate<Feed>(m_user, extId, true, *database());
            feed = std::static_pointer_cast<Feed>(stream->representedObject());
            EXPECT_TRUE(database()->add(feed).has_value());
            EXPECT_TRUE(database()->add(stream).has_value());
        });
        return feed;
    }
    std::string id(std::string_view extId) const { return m_user->id() + "/" + std::string(extId); }
    std::shared_ptr<Item> item(std::string_view extId) const { return database()->object<Item>(id(extId)); }

    std::shared_ptr<Source> open(Stream::Object row = {}, std::optional<std::int64_t> batch = {}) {
        if (row.id.user.empty())
            row = Stream::Object::allOf(m_user, 0);
        auto source = Source::create(true, std::move(row), false, batch);
        source->setDelegate(m_table);
        m_table->show(*source);
        drain(*source);
        return source;
    }
    // Everything the source's own thread was given has run.
    static void drain(Source& source) {
        source.io()->performAndWait(false, [](platform::Database&) {});
    }
    // The source's results are let go on its thread before the store's folder goes.
    static void close(std::shared_ptr<Source>& source) {
        auto io = source->io();
        source.reset();
        io->performAndWait(false, [](platform::Database&) {});
    }
    static std::vector<std::string> sectionNames(const Source& source) {
        std::vector<std::string> names;
        for (const auto& section : source.data()->sections)
            names.push_back(section.name);
        return names;
    }

    std::shared_ptr<ArticleTable> m_table = std::make_shared<ArticleTable>();
};

TEST_F(ArticleListSourceTest, GroupsByDayNewestFirstWithUndatedArticlesLast) {
    add({{"old", kMarch1}, {"new", kMarch2}, {"undated", 0}, {"older", kMarch1 - 3600}});
    auto source = open();
    EXPECT_EQ(source->sectionKeyName(), "publishedDay");
    EXPECT_EQ(sectionNames(*source), (std::vector<std::string>{"20240302", "20240301", "0"}));
    EXPECT_EQ(m_table->table.rows, (Rows{{id("new")}, {id("old"), id("older")}, {id("undated")}}));
    close(source);
}

TEST_F(ArticleListSourceTest, TheOldestFirstUnreadListSortsDaysAscending) {
    settings().set(platform::PropertyValue(std::int64_t{1}), "app.item-order");
    saveStateFilter(kFilterUnread);
    add({{"old", kMarch1, "", nullptr, 1},
         {"new", kMarch2, "", nullptr, 1},
         {"read", kMarch2},
         {"undated", 0, "", nullptr, 1}});
    auto source = open();
    EXPECT_EQ(source->sectionOrdering(), StoreDataSourceSectionOrder::ascending);
    EXPECT_EQ(m_table->table.rows, (Rows{{id("undated")}, {id("old")}, {id("new")}}));
    close(source);
}

// The query sorts by feed so that a first batch is the start of the whole list; the rest arrives as one change set
// that fits what the table shows.
TEST_F(ArticleListSourceTest, GroupsByFeedInFeedOrderAndNeverForASingleFeed) {
    settings().set(platform::PropertyValue(true), "app.item-group-by-feed");
    const auto a = addFeed("a"), b = addFeed("b");
    add({{"a1", kMarch2, "", a},
         {"b1", kMarch1, "", b},
         {"a2", kMarch1, "", a},
         {"b2", kMarch2, "", b},
         {"a3", kMarch1 - 60, "", a}});
    auto source = open({}, 1);
    EXPECT_EQ(source->sectionKeyName(), "feed.id");
    ASSERT_TRUE(m_table->waitFor(1));
    EXPECT_TRUE(m_table->received[0]->isInitialLoad);
    EXPECT_TRUE(m_table->table.ok()) << m_table->table.failure;
    EXPECT_EQ(sectionNames(*source), (std::vector<std::string>{b->id(), a->id()}));
    EXPECT_EQ(m_table->table.rows, (Rows{{id("b2"), id("b1")}, {id("a1"), id("a2"), id("a3")}}));
    close(source);

    auto stream = database()->object<Stream>(a->id());
    ASSERT_TRUE(stream);
    auto feedList = Source::create(true, Stream::Object::topLevel(stream, 0), false);
    EXPECT_FALSE(feedList->itemsGroupedByFeed());
    EXPECT_EQ(feedList->sectionKeyName(), "publishedDay");
    EXPECT_EQ(feedList->data()->items.size(), 3u);
    close(feedList);
}

// Updates that only insert 2 or more rows within a second of the last one wait for the rest of that second, with no
// snapshot of the file kept meanwhile (a refresh's commits would otherwise grow its log by every one), unless the
// article column wakes the list or the account's sync starts or ends; other updates go at once. Each case writes
// 0.2 s after the update before it, on a clock the test steps.
TEST_F(ArticleListSourceTest, SpacesBurstsOfInsertionsToOneUpdateASecond) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    add({{"a", kMarch1 - 10}, {"b", kMarch1 - 20}, {"c", kMarch1 - 30}});
    auto source = open();
    struct Case {
        const char* name;
        int insertions;
        bool deletes;
        bool delayed;
        bool woken = false;
        enum class Sync { none, before, during } sync = Sync::none; // when the account's sync state changes
    };
    const Case cases[] = {
        {"one insertion", 1, false, false},
        {"two insertions", 2, false, true},
        {"two insertions, the wait woken", 2, false, false, true},
        {"two insertions after a sync ended", 2, false, false, false, Case::Sync::before},
        {"two insertions as a sync ends", 2, false, false, false, Case::Sync::during},
        {"a deletion with two insertions", 2, true, false},
        {"a deletion alone", 0, true, false},
    };
    const auto syncStateChanged = [&] {
        platform::NotificationCenter::defaultCenter().post(std::string(kUserSyncStateDidChangeNotification), {},
                                                           {{"id", m_user->id()}});
    };
    int next = 0;
    std::size_t delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drain(*source); // the last update has recorded its time
        const auto previous = source->lastUpdate();
        clock.advance(previous + 200ms - clock.now());
        std::vector<Article> articles;
        for (int i = 0; i < c.insertions; ++i, ++next)
            articles.push_back({"n" + std::to_string(next), kMarch2 + 60.0 * next});
        if (c.sync == Case::Sync::before)
            syncStateChanged();
        const auto written = clock.now();
        write([&] {
            for (const auto& article : articles) {
                auto added = makeItem(article.extId, article.published);
                Item::insertSorted(added, Items::shared(*database())->descending());
            }
            if (c.deletes)
                item(c.insertions == 0 ? "b" : "a")->setDeleted(true);
        });
        if (c.delayed) {
            // The list sleeps out the rest of the second since its last update, and only that.
            ASSERT_TRUE(test::runMainUntil([&] { return clock.waiting() == 1; }));
            EXPECT_TRUE(database()->checkpoint()) << "a reader kept its snapshot through the wait";
            clock.advance(799ms);
            EXPECT_EQ(clock.waiting(), 1u);
            EXPECT_EQ(m_table->received.size(), delivered);
            clock.advance(1ms);
        }
        if (c.woken || c.sync == Case::Sync::during) {
            ASSERT_TRUE(test::runMainUntil([&] { return clock.waiting() == 1; }));
            if (c.woken)
                source->io()->wake();
            else
                syncStateChanged();
        }
        ASSERT_TRUE(m_table->waitFor(++delivered));
        drain(*source);
        EXPECT_EQ(m_table->deliveredAt.back() - written, c.delayed ? 800ms : 0ms);
        EXPECT_EQ(source->lastUpdate() - previous, c.delayed ? 1000ms : 200ms);
        EXPECT_TRUE(m_table->table.ok()) << m_table->table.failure;
    }
    std::vector<std::string> added;
    for (int i = next - 1; i >= 0; --i)
        added.push_back(id("n" + std::to_string(i)));
    EXPECT_EQ(m_table->table.rows, (Rows{added, {id("c")}}));
    close(source);
}

TEST_F(ArticleListSourceTest, ATitleChangeKeepsTheRowsIndexPath) {
    add({{"a", kMarch1 - 10}, {"b", kMarch1 - 20}, {"c", kMarch1 - 30}});
    auto source = open();
    write([&] {
        item("b")->setTitle("A new title");
        Item::insertSorted(makeItem("d", kMarch1 - 40), Items::shared(*database())->descending());
    });
    ASSERT_TRUE(m_table->waitFor(1));
    const auto& changes = *m_table->received[0];
    EXPECT_EQ(changes.insertRows, std::vector<IndexPath>{makeIndexPath(0, 3)});
    EXPECT_TRUE(changes.deleteRows.empty());
    EXPECT_TRUE(changes.moveRows.empty());
    EXPECT_EQ(changes.oldToNewIndexPathUpdates->at(makeIndexPath(0, 1)), makeIndexPath(0, 1));
    EXPECT_EQ(m_table->table.rows, (Rows{{id("a"), id("b"), id("c"), id("d")}}));
    close(source);
}

// The search narrows by title or content with full case folding; clearing it brings every row back through the
// same refresh, and the count line says what the list shows.
TEST_F(ArticleListSourceTest, TheSearchNarrowsAndItsRefreshFollowsTheText) {
    add({{"a", kMarch1 - 10, "Äpfel und Birnen"}, {"b", kMarch1 - 20, "Kirschen"}});
    Item::setSearchText("ÄPFEL");
    auto source = open();
    EXPECT_TRUE(source->isFiltering());
    EXPECT_EQ(m_table->table.rows, (Rows{{id("a")}}));
    EXPECT_EQ(source->countString(), "Filtering: 1 Item");

    Item::setSearchText("");
    source->setNeedsUpdate();
    source->io()->performAndWait(false, [&](platform::Database&) { source->applySearchIfNeeded(); });
    ASSERT_TRUE(m_table->waitFor(1));
    EXPECT_FALSE(source->isFiltering());
    EXPECT_TRUE(m_table->table.ok()) << m_table->table.failure;
    EXPECT_EQ(m_table->table.rows, (Rows{{id("a"), id("b")}}));
    close(source);
}

// Blanks only do not count as filtering, yet they narrow; a later notification, whose positions are those of the
// whole query, must then still go through the narrowing instead of addressing the narrowed rows.
TEST_F(ArticleListSourceTest, ASearchOfBlanksNarrowsWithoutFilteringAndLaterChangesStayNarrowed) {
    add({{"a", kMarch1 - 10, "two words"}, {"b", kMarch1 - 20, "single"}, {"c", kMarch1 - 30, "three more words"}});
    Item::setSearchText(" ");
    auto source = open();
    // The refresh that the first notification runs trims the text.
    EXPECT_TRUE(test::runMainUntil([&] { return !source->isFiltering(); }, 5s));
    EXPECT_EQ(m_table->table.rows, (Rows{{id("a"), id("c")}}));

    write([&] {
        Item::insertSorted(makeItem("d", kMarch1), Items::shared(*database())->descending()); // title "", no blank
        auto spaced = makeItem("e", kMarch1 - 25);
        spaced->setTitle("with blank");
        Item::insertSorted(spaced, Items::shared(*database())->descending());
    });
    ASSERT_TRUE(m_table->waitFor(1));
    EXPECT_TRUE(m_table->table.ok()) << m_table->table.failure;
    EXPECT_EQ(m_table->table.rows, (Rows{{id("a"), id("e"), id("c")}}));
    drain(*source);
    EXPECT_EQ(source->countString(), "No Unread Items"); // the account's count, not the narrowed rows'
    close(source);
}

// The article on screen when the unread filter was chosen stays listed though read; the other read ones, whether
// read for good or in an older list's generation, do not.
TEST_F(ArticleListSourceTest, TheUnreadListKeepsTheArticleItWasAskedToKeep) {
    saveStateFilter(kFilterUnread);
    const std::int64_t olderGeneration = Item::tempGeneration();
    add({{"unread", kMarch2, "", nullptr, 1},
         {"open", kMarch1, "", nullptr, olderGeneration},
         {"read", kMarch1 - 60},
         {"readInAnOlderList", kMarch1 - 120, "", nullptr, olderGeneration}});
    Item::startNewGeneration();
    for (const bool keeping : {false, true}) {
        SCOPED_TRACE(keeping ? "keeping the open article" : "keeping none");
        auto source = Source::create(false, Stream::Object::allOf(m_user, 0), false);
        if (keeping)
            source->keepListing(id("open"));
        source->setDelegate(m_table);
        source->reload();
        m_table->show(*source);
        drain(*source);
        EXPECT_EQ(m_table->table.rows, keeping ? (Rows{{id("unread")}, {id("open")}}) : (Rows{{id("unread")}}));
        close(source);
    }
}

TEST_F(ArticleListSourceTest, TheCountLineFollowsTheFilterAndTheRow) {
    add({{"a", kMarch1}});
    write([&] { m_user->setUnreadCount(1234); });
    int told = 0;
    auto source = open();
    source->setOnCountStringChange([&] { ++told; });
    EXPECT_EQ(source->countString(), platform::localizedDecimal(1234) + " Unread Items");
    // A modification alone changes no rows but counts again, and the list is told on main.
    write([&] { item("a")->setTitle("renamed"); });
    ASSERT_TRUE(test::runMainUntil([&] { return told > 0; }, 5s));
    EXPECT_TRUE(m_table->received.empty());
    close(source);

    auto archive = open(Stream::Object::allOf(m_user, 1));
    EXPECT_EQ(archive->countString(), "1 Archived Item");
    close(archive);
}

} // namespace
} // namespace tarvel

namespace tarvel {
namespace {

// A connector noting which articles it was asked to record read edits for.
class EditNotingConnector final : public AccountConnector {
public:
    void recordUnreadEdit(Item&, std::int64_t, platform::Database&) override {}
    void recordStarredEdit(Item&, std::int64_t, platform::Database&) override {}
    void recordReadEdits(const std::vector<std::shared_ptr<Item>>& items, const std::optional<std::string>&,
                         platform::Database&) override {
        std::lock_guard lock(m_lock);
        for (const auto& item : items)
            m_edited.push_back(item->extId());
    }
    void startEditSync() override {}
    void updateUnreadCounts(platform::Database&) override {}
    std::vector<std::string> takeEdited() {
        std::lock_guard lock(m_lock);
        return std::exchange(m_edited, {});
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_edited;
};

class ItemsBulkReadTest : public ArticleListSourceTest {
protected:
    void SetUp() override {
        ArticleListSourceTest::SetUp();
        AccountConnector::install([connector = m_connector](const User&) { return connector; });
    }
    void TearDown() override {
        AccountConnector::install({});
        ArticleListSourceTest::TearDown();
    }

    std::shared_ptr<Stream> stream(std::string_view id) const { return database()->object<Stream>(id); }
    std::shared_ptr<Stream> addFolder(std::string_view extId, const std::vector<std::shared_ptr<Feed>>& feeds) const {
        std::string id;
        write([&] {
            auto folder = Streamable::fetchOrCreate<Folder>(m_user, extId, true, *database());
            id = folder->id();
            EXPECT_TRUE(database()->add(folder->representedObject()).has_value());
            EXPECT_TRUE(database()->add(folder).has_value());
            auto list = database()->object<Folder>(id)->feeds();
            for (const auto& feed : feeds)
                list.append(database()->object<Feed>(feed->id()));
        });
        return stream(id);
    }
    void setUnreadCounts(const std::vector<std::pair<std::string, std::int64_t>>& counts) const {
        write([&] {
            for (const auto& [id, count] : counts)
                stream(id)->setUnreadCount(count);
        });
    }
    std::int64_t storedUnread(const std::string& id) const { return stream(id)->unreadCount(); }
    std::map<std::string, std::int64_t> unreadOf(const std::vector<std::string>& extIds) const {
        std::map<std::string, std::int64_t> values;
        for (const auto& extId : extIds)
            values[extId] = item(extId)->unread();
        return values;
    }
    // On the executor the article list runs the bulk reads on, in a write transaction.
    static void onReader(Source& source, const std::function<void(platform::Database&)>& block) {
        source.io()->performAndWait(true, block);
    }

    std::shared_ptr<EditNotingConnector> m_connector = std::make_shared<EditNotingConnector>();
};

TEST_F(ItemsBulkReadTest, MarkAllReadUnderASearchMarksOnlyTheMatchingUnreadArticlesAndKeepsTheStreamCount) {
    const auto feed = addFeed("feed");
    const std::int64_t kept = Item::tempGeneration();
    add({{"apple1", kMarch1, "Apple pie", feed, 1},
         {"apple2", kMarch1, "APPLE tart", feed, 1},
         {"banana", kMarch1, "Banana", feed, 1},
         {"appleKept", kMarch1, "Apple kept", feed, kept}});
    setUnreadCounts({{feed->id(), 3}});
    const auto row = Stream::Object::topLevel(stream(feed->id()), 0);
    saveStateFilter(kFilterUnread);
    Item::setSearchText("apple");
    auto source = open(row);

    bool completed = false;
    const std::string userId = m_user->id();
    onReader(*source, [&](platform::Database& db) {
        Source::markAllRead(Source::query(db, *source), "apple", row, userId, db, [&] { completed = true; });
    });
    EXPECT_TRUE(completed);
    EXPECT_EQ(unreadOf({"apple1", "apple2", "banana", "appleKept"}),
              (std::map<std::string, std::int64_t>{{"apple1", 0}, {"apple2", 0}, {"banana", 1}, {"appleKept", 0}}));
    auto edited = m_connector->takeEdited();
    std::sort(edited.begin(), edited.end());
    EXPECT_EQ(edited, (std::vector<std::string>{"apple1", "apple2"})) << "a kept article was recorded when marked";

    Store::IO::reader()->performAndWait(true,
                                        [&](platform::Database& db) { Source::clearUnreadCounts("apple", row, db); });
    EXPECT_EQ(storedUnread(feed->id()), 3);
    close(source);
}

TEST_F(ItemsBulkReadTest, MarkAboveAndBelowSetKeptMarkersWithoutEditsAndMarkUnreadOnesWithEdits) {
    const std::int64_t kept = Item::tempGeneration();
    // Newest first: a, b, c, d; d is read and not listed under the unread filter.
    add({{"a", kMarch1 + 40, "", nullptr, 1},
         {"b", kMarch1 + 30, "", nullptr, kept},
         {"c", kMarch1 + 20, "", nullptr, 1},
         {"d", kMarch1 + 10, "", nullptr, 0}});
    saveStateFilter(kFilterUnread);
    auto source = open();
    const std::vector<std::string> all = {"a", "b", "c", "d"};

    struct MarkCase {
        const char* name;
        bool above;
        const char* extId;
        std::map<std::string, std::int64_t> unread;
        std::vector<std::string> edited;
    } cases[] = {
        {"above the first", true, "a", {{"a", 1}, {"b", kept}, {"c", 1}, {"d", 0}}, {}},
        {"below the last", false, "c", {{"a", 1}, {"b", kept}, {"c", 1}, {"d", 0}}, {}},
        {"below the first", false, "a", {{"a", 1}, {"b", 0}, {"c", 0}, {"d", 0}}, {"c"}},
        {"above the last", true, "c", {{"a", 0}, {"b", 0}, {"c", 1}, {"d", 0}}, {"a"}},
        {"an article not listed", false, "d", {{"a", 1}, {"b", kept}, {"c", 1}, {"d", 0}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write([&] {
            item("a")->setUnreadColumn(1);
            item("b")->setUnreadColumn(kept);
            item("c")->setUnreadColumn(1);
        });
        drain(*source);
        m_connector->takeEdited();
        const std::string itemId = id(c.extId);
        onReader(*source, [&](platform::Database& db) {
            if (c.above)
                source->markReadAbove(itemId, db);
            else
                source->markReadBelow(itemId, db);
        });
        EXPECT_EQ(unreadOf(all), c.unread);
        EXPECT_EQ(m_connector->takeEdited(), c.edited);
    }
    close(source);
}

TEST_F(ItemsBulkReadTest, ClearingAFoldersCountsZeroesItsFeedsAndAnAccountRowChangesNoStream) {
    const auto a = addFeed("a"), b = addFeed("b");
    const auto folder = addFolder("folder", {a, b});
    setUnreadCounts({{folder->id(), 5}, {a->id(), 3}, {b->id(), 2}});
    const std::vector<std::string> ids = {folder->id(), a->id(), b->id()};

    const auto accountRow = Stream::Object::allOf(m_user, 0);
    Store::IO::reader()->performAndWait(true,
                                        [&](platform::Database& db) { Source::clearUnreadCounts("", accountRow, db); });
    EXPECT_EQ(storedUnread(folder->id()), 5);
    EXPECT_EQ(Stream::counter().unreadCount(a->id()), 3);

    const auto folderRow = Stream::Object::topLevel(folder, 0);
    Store::IO::reader()->performAndWait(true,
                                        [&](platform::Database& db) { Source::clearUnreadCounts("", folderRow, db); });
    for (const auto& streamId : ids) {
        EXPECT_EQ(storedUnread(streamId), 0) << streamId;
        EXPECT_EQ(Stream::counter().unreadCount(streamId), 0) << streamId;
    }
}

} // namespace
} // namespace tarvel
