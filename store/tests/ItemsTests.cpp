/*
 * Exercises the global article list, which is kept newest first, together with its ascending
 * mirror, the insertion by date and the reset of temporary unread and starred markers. The tests
 * fill lists inside write transactions through Item::insertSorted, then read back the order, the
 * reported positions or the columns. A reset made outside a transaction is queued on the writer,
 * so a test runs an empty job there and waits for it before reading the result.
 */
#include <algorithm>
#include <future>
#include <random>

#include <gtest/gtest.h>

#include "platform/dispatch/Semaphore.h"
#include "store/Items.h"
#include "store/Store_IO.h"
#include "store/Tag.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using Position = Item::InsertPosition;

class ItemsTest : public test::ModelTest {
protected:
    // The global lists filled with articles of these dates, in this order.
    void insert(const std::vector<double>& published) {
        write([&] {
            for (double date : published)
                Item::insertSorted(makeItem(std::to_string(m_next++), date), Items::shared(*database())->descending());
        });
    }
    // Builds the full id as the user's id, a slash and the short id, so tests can name an article
    // by its short id alone.
    std::shared_ptr<Item> stored(std::string_view extId) {
        return database()->object<Item>(m_user->id() + "/" + std::string(extId));
    }
    // Counts up through a test, so that ids made from it do not repeat. After insert({1}) in a
    // fresh test, the article is stored("0").
    int m_next = 0;
};

TEST_F(ItemsTest, TheOneRowExistsFromTheStartOnEveryThread) {
    auto items = Items::shared(*database());
    ASSERT_NE(items, nullptr);
    insert({10});
    // The other thread opens its own database handle and must find the same single row, with the
    // one article of date 10 already in its list.
    auto elsewhere = std::async(std::launch::async, [] {
        auto database = Store::realm();
        return std::make_pair(database->objects<Items>().size(), Items::shared(*database)->descending().count());
    });
    ASSERT_EQ(elsewhere.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(elsewhere.get(), std::make_pair(std::size_t{1}, std::size_t{1}));
    // Asked inside a write transaction it begins none of its own.
    write([&] { EXPECT_TRUE(Items::shared(*database())->isSameObject(*items)); });
}

TEST_F(ItemsTest, InsertsAtTheDatePositionAndSaysWhere) {
    struct Case {
        const char* name;
        std::vector<double> list; // newest first
        double date;
        Position position;
    };
    const std::vector<double> tenNewer(10, 100), tenOlder(10, 1);
    // An article goes after those with an equal date: 20 put into {30, 20, 20, 10} lands at index
    // 3. The lists called long hold ten or more articles, the length from which insertion works by
    // halving instead of checking article by article, and both ways must give the same positions.
    const Case cases[] = {
        {"empty", {}, 5, {0, false}},
        {"short, between", {30, 20, 10}, 25, {1, false}},
        {"short, after equal dates", {30, 20, 20, 10}, 20, {3, false}},
        {"short, oldest", {30, 20}, 5, {2, false}},
        {"long, all newer", tenNewer, 5, {10, false}},
        {"long, all older", tenOlder, 5, {0, false}},
        {"long, after equal dates", {90, 80, 70, 60, 50, 50, 50, 40, 30, 20, 10}, 50, {7, false}},
        {"long, after equal oldest dates", {90, 80, 70, 60, 50, 40, 30, 20, 10, 10}, 10, {10, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write([&] {
            auto tag = std::make_shared<Tag>();
            tag->setId(std::string("tag ") + c.name);
            ASSERT_TRUE(database()->add(tag).has_value());
            // Reads the tag back by id, so that the lists below belong to the row in the database.
            tag = database()->object<Tag>(tag->id());
            for (double date : c.list)
                tag->descending().append(makeItem(std::to_string(m_next++), date));
            EXPECT_EQ(Item::insertSorted(makeItem(std::to_string(m_next++), c.date), tag->descending()), c.position);
            // A list that is sorted when read backwards is newest first, with equal dates allowed
            // next to each other.
            auto inserted = dates(tag->descending());
            EXPECT_TRUE(std::is_sorted(inserted.rbegin(), inserted.rend()));
        });
    }
}

TEST_F(ItemsTest, OnlyAShortListIsCheckedForTheSameArticle) {
    // These two lengths lie on either side of the change of method: 9 is still scanned, 10 is
    // halved.
    for (std::size_t length : {9u, 10u}) {
        SCOPED_TRACE(length);
        write([&] {
            auto tag = std::make_shared<Tag>();
            tag->setId("tag " + std::to_string(length));
            ASSERT_TRUE(database()->add(tag).has_value());
            tag = database()->object<Tag>(tag->id());
            // The dates run 100, 99, 98 and so on, so plain appending already leaves the list
            // newest first, as insertSorted needs it.
            for (std::size_t index = 0; index < length; ++index)
                tag->descending().append(makeItem(std::to_string(m_next++), 100.0 - double(index)));
            auto present = tag->descending().at(0); // newest, so met before the insertion point
            auto again = Item::insertSorted(present, tag->descending());
            if (length == 9) {
                // The result names the place of the article already there, and the list keeps its
                // 9 entries.
                EXPECT_EQ(again, (Position{0, true}));
                EXPECT_EQ(tag->descending().count(), 9u);
            } else {
                EXPECT_FALSE(again.alreadyPresent); // the halving path keeps no such check
                // Ten appended and one inserted again make 11, so the article is now in the list
                // twice. A caller with a long list has to rule out duplicates itself.
                EXPECT_EQ(tag->descending().count(), 11u);
            }
        });
    }
}

TEST_F(ItemsTest, AscendingStaysTheExactMirrorAfterRandomInserts) {
    // The fixed seed makes each run insert the same dates in the same order.
    std::mt19937 random(8);
    std::uniform_int_distribution<int> day(0, 60); // few distinct dates, so equal dates meet
    std::vector<double> published(300);
    for (auto& date : published)
        date = day(random);
    std::vector<Position> reported;
    write([&] {
        auto list = Items::shared(*database())->descending();
        for (double date : published) {
            auto item = makeItem(std::to_string(m_next++), date);
            auto position = Item::insertSorted(item, list);
            ASSERT_FALSE(position.alreadyPresent);
            ASSERT_EQ(list.at(position.index)->id(), item->id()); // the index says where it went
            reported.push_back(position);
        }
    });
    auto items = Items::shared(*database());
    auto descending = dates(items->descending());
    auto ascending = dates(items->ascending());
    EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend()));
    std::vector<std::string> down, up;
    for (const auto& item : items->descending())
        down.push_back(item->id());
    for (const auto& item : items->ascending())
        up.push_back(item->id());
    // Ids are compared because dates alone would hide a wrong order among equal ones. If
    // descending holds A then B with the same date, ascending must hold B then A.
    std::reverse(up.begin(), up.end());
    EXPECT_EQ(up, down);
    EXPECT_EQ(down.size(), published.size());
}

TEST_F(ItemsTest, ResettingClearsOnlyTemporaryMarkers) {
    write([&] {
        auto list = Items::shared(*database())->descending();
        // Each number serves as the date and as both columns, so one pass covers unread and
        // starred together.
        for (std::int64_t value : {0, 1, 7, 8})
            Item::insertSorted(makeItem("v" + std::to_string(value), double(value), value, value), list);
    });
    write([] { Items::resetTemporaryStates(); }); // inside a transaction: at once
    // 0 and 1 are real states and stay as they are; 7 and 8 are temporary markers and both fall
    // back to 0.
    for (auto [extId, expected] : {std::pair{"v0", 0}, {"v1", 1}, {"v7", 0}, {"v8", 0}}) {
        SCOPED_TRACE(extId);
        EXPECT_EQ(stored(extId)->unread(), expected);
        EXPECT_EQ(stored(extId)->starred(), expected);
    }
}

TEST_F(ItemsTest, KeepingTheCurrentItemSparesTheArticleOnScreen) {
    struct Case {
        const char* name;
        bool keeping;
        std::optional<std::string> current;
        std::int64_t currentAfter;
    };
    // The marker 7 survives only if the caller asks for it and a current article is saved; missing
    // either one, it becomes 0. The other article's 8 is reset in each case.
    const Case cases[] = {
        {"kept", true, "Feedly/abc/current", 7},
        {"not asked", false, "Feedly/abc/current", 0},
        {"no current article", true, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write([&] {
            auto list = Items::shared(*database())->descending();
            // The articles remain from one case to the next, so they are inserted once, and only
            // their markers are set again.
            if (!stored("current"))
                Item::insertSorted(makeItem("current", 1), list);
            if (!stored("other"))
                Item::insertSorted(makeItem("other", 2), list);
            stored("current")->setUnreadColumn(7);
            stored("other")->setUnreadColumn(8);
        });
        saveStateItemId(c.current);
        // Outside a transaction the reset is posted to the writer; drain it before reading.
        Items::resetTemporaryStates(c.keeping);
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        EXPECT_EQ(stored("current")->unread(), c.currentAfter);
        EXPECT_EQ(stored("other")->unread(), 0);
    }
    // Clears the saved id, so that it does not outlast this test.
    saveStateItemId(std::nullopt);
}

TEST_F(ItemsTest, AResetFromMainReturnsBeforeItWrites) {
    insert({1});
    write([&] { stored("0")->setUnreadColumn(5); });
    // Shared ownership lets the queued job keep the semaphore alive even if the test ends before
    // the job does.
    auto held = std::make_shared<platform::Semaphore>(0);
    // Occupies the writer until the signal, or for 10 seconds at most, so the reset has to queue
    // behind this job. That makes the 5 read below certain: the reset was asked for but cannot
    // have been written yet.
    Store::IO::writer()->perform(false, [held](platform::Database&) { held->waitFor(10s); });
    Items::resetTemporaryStates();
    EXPECT_EQ(stored("0")->unread(), 5);
    held->signal();
    // The empty job is queued after the reset, so once it has run, the reset has been written too.
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
    EXPECT_EQ(stored("0")->unread(), 0);
}

} // namespace
} // namespace tarvel
