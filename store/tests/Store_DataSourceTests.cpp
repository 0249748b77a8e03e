/*
 * Drives data sources from one end and watches a fake table at the other. Changes go in as
 * positions, as whole new results or as notifications; the source turns them into change sets,
 * keeps these in its update queue and hands them to the delegate when the main queue runs, which
 * the tests bring about themselves. The table applies each set to the rows it shows and records a
 * failure when one does not fit. The earlier tests start from a Harness loaded by hand, while the
 * StoreDataSourceLoad tests load through an executor. Source hooks count the rows made and can
 * hold a load up.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Service.h"
#include "store/Store_DataSource.h"
#include "store/Store_FlatDataSource.h"
#include "store/Store_IO.h"
#include "store/testsupport/FakeDataSource.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using test::FakeChange;
using test::FakeResults;
using test::FlatSource;
using test::SectionedSource;
using test::SourceHooks;
using test::TableDelegate;
using test::things;
using Rows = test::FakeTable::Rows;

IndexPath ip(std::int64_t section, std::int64_t row) {
    return makeIndexPath(section, row);
}

// A row of the services query, sectioned by service type as the account-setup list is.
struct ServiceRow {
    std::string id;
    std::int64_t type = 0;
    // Only the id counts, so a service that comes back with another type is still the same row and
    // can be seen as a move between sections.
    friend bool operator==(const ServiceRow& a, const ServiceRow& b) { return a.id == b.id; }
};

} // namespace
} // namespace tarvel

// Has to stand outside the unnamed namespace and ahead of any use that would instantiate the
// general template, which is why the namespaces are closed and opened again around it. It hashes
// the id alone, in step with the equality above.
template <> struct std::hash<tarvel::ServiceRow> {
    std::size_t operator()(const tarvel::ServiceRow& row) const { return std::hash<std::string>{}(row.id); }
};

namespace tarvel {
namespace {

// A source over real Service objects. The first dataItems() turns queried objects into rows, the
// second groups those rows into sections, and both must follow the order that query() gives.
class ServiceSource final : public Store::DataSource<Service, std::int64_t, ServiceRow> {
public:
    using Base = Store::DataSource<Service, std::int64_t, ServiceRow>;
    using Generic = Base;

    explicit ServiceSource(std::shared_ptr<Store::IO> io)
        : Base(Options{.sectionKeyName = "serviceType"},
               [](platform::Database& database, Base&) { return query(database); }),
          m_io(std::move(io)) {}
    // Static, so that a test can run the same query on another executor and compare. Sorting by
    // service type before index keeps the rows of one section next to each other.
    static platform::Results<Service> query(platform::Database& database) {
        return database.query<Service>().sorted({{platform::keyPath(Service::Properties::serviceType), true},
                                                 {platform::keyPath(Service::Properties::index), true}});
    }
    std::shared_ptr<Store::IO> io() const override { return m_io; }

protected:
    // Copies the id and the type out of each object, so the rows no longer depend on the database
    // objects they came from.
    std::vector<ServiceRow> dataItems(const std::vector<std::shared_ptr<Service>>& objects) override {
        std::vector<ServiceRow> rows;
        for (const auto& service : objects)
            rows.push_back({service->id(), service->serviceType()});
        return rows;
    }
    // The map puts the sections in ascending order of type, and push_back keeps the query's order
    // within each of them. A type without rows gets no section.
    std::vector<Section> dataItems(const std::vector<ServiceRow>& rows) override {
        std::map<std::int64_t, std::vector<ServiceRow>> groups;
        for (const auto& row : rows)
            groups[row.type].push_back(row);
        std::vector<Section> sections;
        for (auto& [type, items] : groups)
            sections.push_back({type, std::move(items)});
        return sections;
    }

private:
    std::shared_ptr<Store::IO> m_io;
};

// A sectioned source that starts on rows made on the test thread, shown by a fake table; main delivers.
struct Harness {
    explicit Harness(const std::string& rows)
        : results(things(rows)), hooks(std::make_shared<SourceHooks>()),
          source(std::make_shared<SectionedSource>(results, hooks)),
          delegate(std::make_shared<TableDelegate<SectionedSource>>()) {
        // The initial load is called directly on this thread, without a database.
        source->loadInitial(results, nullptr, {});
        source->setDelegate(delegate);
        // The table has to copy the starting rows before any change is delivered, or the first
        // change set would not fit what it shows.
        delegate->show(*source);
    }
    // Runs the main queue until nothing waits in the source's queue; false means that something
    // still waited after five seconds.
    bool deliver() {
        return test::runMainUntil([&] { return source->updateQueue().isEmpty(); }, 5s);
    }

    // Members are built in the order they are declared, and source is made from results and hooks,
    // so these two have to stay ahead of it.
    FakeResults results;
    std::shared_ptr<SourceHooks> hooks;
    std::shared_ptr<SectionedSource> source;
    std::shared_ptr<TableDelegate<SectionedSource>> delegate;
};

// Works out the expected table without the data source: sections in order of their names, rows in
// the order given. "A:y B:x C:y" becomes {B}, {A, C}, and an empty list has no section at all.
Rows rowsOf(const std::vector<test::Thing>& things) {
    std::map<std::string, std::vector<std::string>> groups;
    for (const auto& thing : things)
        groups[thing.group].push_back(thing.key);
    Rows rows;
    for (auto& [name, ids] : groups)
        rows.push_back(std::move(ids));
    return rows;
}

TEST(StoreDataSourceIndexPath, PacksSectionAndRowIntoOneValue) {
    struct Case {
        std::int64_t section, row;
        IndexPath packed;
    };
    // The section takes the upper 32 bits and the row the lower 32, so section 2 with row 5 is
    // 0x0000000200000005.
    const Case cases[] = {
        {2, 5, (IndexPath{2} << 32) | 5},
        {2, -1, (IndexPath{2} << 32) | 0xFFFFFFFFu}, // the section itself
        {0, 0, 0},
        {-1, 3, ~IndexPath{0}}, // a negative section packs as all ones
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.section << "," << c.row);
        EXPECT_EQ(makeIndexPath(c.section, c.row), c.packed);
        EXPECT_EQ(indexPathSection(c.packed), c.section);
        // A negative section loses its row in the packing: (-1, 3) reads back as row -1.
        EXPECT_EQ(indexPathRow(c.packed), c.section < 0 ? -1 : c.row);
    }
    EXPECT_TRUE(isSectionIndexPath(sectionIndexPath(2)));
    EXPECT_FALSE(isSectionIndexPath(ip(2, 5)));
}

TEST(StoreDataSourceData, IndexesRowsSectionBySectionSkippingEmptySections) {
    using Data = StoreDataSourceData<std::string, test::Row>;
    // The flat items must list the rows of all sections one after the other, and both have to be
    // in place before buildIndex() links them.
    Data data;
    data.sections = {{"a", {{"A"}, {"B"}}}, {"b", {}}, {"c", {{"C"}, {"D"}, {"E"}}}};
    data.items = {{"A"}, {"B"}, {"C"}, {"D"}, {"E"}};
    data.buildIndex();

    EXPECT_EQ(data.indexPathForIndex, (std::vector<IndexPath>{ip(0, 0), ip(0, 1), ip(2, 0), ip(2, 1), ip(2, 2)}));
    // Two rows in the first section, none in the second and one row ahead of it in the third make
    // index 3.
    EXPECT_EQ(data.index(ip(2, 1)), 3);
    EXPECT_EQ(data.index(ip(0, 1)), 1);
    EXPECT_EQ(data.index(ip(1, 0)), -1); // the empty section holds no row
    EXPECT_EQ(data.index(ip(2, 3)), -1);
    EXPECT_EQ(data.numberOfItems(1), 0);
    EXPECT_EQ(data.object(ip(2, 0)).id, "C"); // the first row of the last section
    EXPECT_EQ(data.sectionName(2), "c");

    auto copy = data.object(ip(0, 0));
    copy.group = "changed";
    EXPECT_EQ(data.sections[0].items[0].group, ""); // a value row is handed out as a copy
}

struct ChangeCase {
    const char* name;
    const char* before;
    const char* after;
    // Input as a notifier gives it: deletions are flat positions in the old rows, insertions flat
    // positions in the new ones. The expected paths below follow the same split, old for deletions
    // and new for insertions.
    std::vector<std::int64_t> deletions, insertions;
    std::vector<IndexPath> deleteRows, insertRows;
    std::map<IndexPath, IndexPath> moveRows;
    std::vector<std::int64_t> deleteSections, insertSections;
    // A target of kNoIndexPath stands for "this old path must not be in the map at all".
    std::vector<std::pair<IndexPath, IndexPath>> mapped; // some old-to-new pairs the maps must hold
};

TEST(StoreDataSourceUpdate, ComputesTheChangeSetATableCanApply) {
    // Rows that come or go with their whole section are covered by the section lists alone:
    // deleting the only row of x gives deleteSections {0} and no deleted row. In the last case A B
    // C D E loses positions 1 and 3, leaving A C E, then gains X at 1 and Y at 4; that takes E
    // from (0, 4) to (0, 3).
    const ChangeCase cases[] = {
        {"a deletion",
         "A B C",
         "A C",
         {1},
         {},
         {ip(0, 1)},
         {},
         {},
         {},
         {},
         {{ip(0, 0), ip(0, 0)}, {ip(0, 2), ip(0, 1)}}},
        {"insertions at both ends",
         "A B C",
         "X A B C Y",
         {},
         {0, 4},
         {},
         {ip(0, 0), ip(0, 4)},
         {},
         {},
         {},
         {{ip(0, 0), ip(0, 1)}, {ip(0, 2), ip(0, 3)}}},
        {"the same id deleted and inserted is a move",
         "A B C",
         "B C A",
         {0},
         {2},
         {},
         {},
         {{ip(0, 0), ip(0, 2)}},
         {},
         {},
         {{ip(0, 0), ip(0, 2)}, {ip(0, 1), ip(0, 0)}}},
        {"the last row of a section deletes the section",
         "A:x B:y C:y",
         "B:y C:y",
         {0},
         {},
         {},
         {},
         {},
         {0},
         {},
         {{sectionIndexPath(0), kNoIndexPath}, {sectionIndexPath(1), sectionIndexPath(0)}}},
        {"a row into a new section and one into an old",
         "A:x B:x",
         "A:x D:x B:x C:y",
         {},
         {1, 3},
         {},
         {ip(0, 1)},
         {},
         {},
         {1},
         {{ip(0, 1), ip(0, 2)}}},
        {"a move across sections empties the old one",
         "A:x B:y C:y",
         "B:y C:y A:y",
         {0},
         {2},
         {},
         {},
         {{ip(0, 0), ip(0, 2)}},
         {0},
         {},
         {{ip(1, 0), ip(0, 0)}}},
        {"a move into a section that stays",
         "A:x B:x C:y",
         "B:x C:y A:y",
         {0},
         {2},
         {},
         {},
         {{ip(0, 0), ip(1, 1)}},
         {},
         {},
         {{ip(0, 1), ip(0, 0)}, {ip(1, 0), ip(1, 0)}}},
        {"deletions and insertions together",
         "A B C D E",
         "A X C E Y",
         {1, 3},
         {1, 4},
         {ip(0, 1), ip(0, 3)},
         {ip(0, 1), ip(0, 4)},
         {},
         {},
         {},
         {{ip(0, 2), ip(0, 2)}, {ip(0, 4), ip(0, 3)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness(c.before);
        const auto after = harness.results.with(things(c.after));
        harness.source->update(after, c.deletions, c.insertions, {});
        ASSERT_TRUE(harness.deliver());

        // One update has to give exactly one change set, however many rows it touches.
        ASSERT_EQ(harness.delegate->received.size(), 1u);
        const auto& changes = *harness.delegate->received[0];
        EXPECT_EQ(changes.deleteRows, c.deleteRows);
        EXPECT_EQ(changes.insertRows, c.insertRows);
        EXPECT_EQ(changes.moveRows, c.moveRows);
        EXPECT_EQ(changes.deleteSections, c.deleteSections);
        EXPECT_EQ(changes.insertSections, c.insertSections);
        EXPECT_FALSE(changes.isInitialLoad);
        ASSERT_TRUE(changes.oldToNewIndexPathUpdates);
        for (const auto& [from, to] : c.mapped) {
            const auto found = changes.oldToNewIndexPathUpdates->find(from);
            if (to == kNoIndexPath) {
                EXPECT_EQ(found, changes.oldToNewIndexPathUpdates->end());
            } else {
                ASSERT_NE(found, changes.oldToNewIndexPathUpdates->end());
                EXPECT_EQ(found->second, to);
            }
        }
        // Checked next to the exact lists, because a change set can look right and still not fit
        // the rows the table shows.
        EXPECT_TRUE(harness.delegate->table.ok()) << harness.delegate->table.failure;
        EXPECT_EQ(harness.delegate->table.rows, rowsOf(things(c.after)));
    }
}

TEST(StoreDataSourceUpdate, OnlyModificationsQueueNothing) {
    Harness harness("A B C");
    // A and C are reported as modified in place. No row comes, goes or moves, so not even a new
    // snapshot is queued.
    harness.source->update(harness.results, {}, {}, {0, 2});
    EXPECT_TRUE(harness.source->updateQueue().isEmpty());
    EXPECT_EQ(harness.source->updateQueue().lastData(), nullptr);
    EXPECT_EQ(harness.hooks->willPublishCalls, 1); // the first batch only
}

TEST(StoreDataSourceUpdate, TwoUpdatesBeforeDeliveryStartFromTheLastQueued) {
    Harness harness("A B C");
    harness.source->update(harness.results.with(things("B C")), {0}, {}, {});
    // Position 0 now means B, since A is already gone in the queued snapshot. Worked out against
    // the rows still on show, it would delete A a second time.
    harness.source->update(harness.results.with(things("C D")), {0}, {1}, {});
    EXPECT_EQ(harness.delegate->received.size(), 0u); // main has not run yet
    ASSERT_TRUE(harness.deliver());

    ASSERT_EQ(harness.delegate->received.size(), 2u);
    EXPECT_EQ(harness.delegate->received[0]->deleteRows, std::vector<IndexPath>{ip(0, 0)});
    EXPECT_EQ(harness.delegate->received[1]->deleteRows, std::vector<IndexPath>{ip(0, 0)}); // B, in "B C"
    EXPECT_EQ(harness.delegate->received[1]->insertRows, std::vector<IndexPath>{ip(0, 1)});
    EXPECT_TRUE(harness.delegate->table.ok()) << harness.delegate->table.failure;
    EXPECT_EQ(harness.delegate->table.rows, (Rows{{"C", "D"}}));
    EXPECT_EQ(harness.source->itemCount(), 2);
}

TEST(StoreDataSourceUpdate, PositionsThatDoNotFitTheLastRowsAreComparedByIdentity) {
    // The old rows end at position 2, so deletion 3 cannot be meant for them. The source then has
    // to compare ids, finding that B has gone and X has come.
    Harness harness("A B C");
    // Three old rows cannot lose a fourth; the rows still end as the results have them.
    harness.source->update(harness.results.with(things("A C X")), {3}, {2}, {});
    ASSERT_TRUE(harness.deliver());
    EXPECT_TRUE(harness.delegate->table.ok()) << harness.delegate->table.failure;
    EXPECT_EQ(harness.delegate->table.rows, (Rows{{"A", "C", "X"}}));
}

// Random changes as a notifier reports them (deletions in the old results, insertions in the new, moves as both),
// some delivered in bursts: the table always ends on the results' rows.
TEST(StoreDataSourceUpdate, RandomChangesKeepTheTableOnTheResults) {
    // A fixed seed gives the same run everywhere, because the standard defines the output of
    // mt19937. Plain remainders are used since the library's distributions may differ between
    // implementations.
    std::mt19937 random(20261216);
    const std::string groups[] = {"m", "n", "o", "p"};
    std::vector<test::Thing> current;
    for (int i = 0; i < 30; ++i)
        current.push_back({"t" + std::to_string(i), groups[i % 4]});
    const auto grouped = [&](std::vector<test::Thing> list) {
        // The sort must be stable: rows of one group have to keep their order, or rows nobody
        // reported would seem to have moved.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.group < b.group; });
        return list;
    };
    current = grouped(current);
    Harness harness("");
    // The harness starts empty, so the first update brings in all thirty things, with every
    // position from 0 to 29 as an insertion.
    harness.source->update(harness.results.with(current), {},
                           [&] {
                               std::vector<std::int64_t> all;
                               for (int i = 0; i < 30; ++i)
                                   all.push_back(i);
                               return all;
                           }(),
                           {});
    int next = 30;
    for (int round = 0; round < 150; ++round) {
        // One to three updates are queued before main runs, so the later ones of a burst must
        // build on snapshots that are not yet delivered.
        const int burst = 1 + static_cast<int>(random() % 3);
        for (int b = 0; b < burst; ++b) {
            std::vector<std::int64_t> deletions;
            std::vector<test::Thing> survivors, moved;
            for (std::size_t i = 0; i < current.size(); ++i) {
                // Of ten rolls, 0 deletes the row, 1 moves it and the other eight leave it. A move
                // is a deletion here and an insertion under the same key further down.
                const auto roll = random() % 10;
                if (roll == 0) {
                    deletions.push_back(static_cast<std::int64_t>(i));
                } else if (roll == 1) {
                    deletions.push_back(static_cast<std::int64_t>(i));
                    moved.push_back({current[i].key, groups[random() % 4]}); // may change section too
                } else {
                    survivors.push_back(current[i]);
                }
            }
            const int fresh = static_cast<int>(random() % 4);
            for (int f = 0; f < fresh; ++f)
                moved.push_back({"t" + std::to_string(next++), groups[random() % 4]});
            // Place the entering things among the survivors, then read off their positions in the grouped order.
            std::vector<test::Thing> after = survivors;
            // The remainder is taken from size + 1, which allows a place behind the last row and
            // avoids dividing by zero when no row survived.
            for (const auto& thing : moved)
                after.insert(after.begin() + static_cast<std::ptrdiff_t>(random() % (after.size() + 1)), thing);
            after = grouped(after);
            // Read off only after the final sorting, because insertions are positions in the
            // finished list. Walking that list from the front gives them in ascending order.
            std::vector<std::int64_t> insertions;
            for (std::size_t i = 0; i < after.size(); ++i)
                for (const auto& thing : moved)
                    if (thing.key == after[i].key)
                        insertions.push_back(static_cast<std::int64_t>(i));
            // Survivors must keep their relative order, as a notifier reports; regrouping may reorder them, so
            // such survivors are reported as moves.
            std::vector<std::string> keptOrder;
            // The distance from after.data() is the position of the element. This works only while
            // the loop variable is a reference into the vector; a copy would have an unrelated
            // address.
            for (const auto& thing : after)
                if (std::find(insertions.begin(), insertions.end(), &thing - after.data()) == insertions.end())
                    keptOrder.push_back(thing.key);
            std::vector<std::string> survivorOrder;
            for (const auto& thing : survivors)
                survivorOrder.push_back(thing.key);
            if (keptOrder != survivorOrder)
                continue; // a round the notifier would report differently; skip it
            harness.source->update(harness.results.with(after), deletions, insertions, {});
            // The deletions of the next update are positions in this list, so it moves on only
            // together with the source.
            current = after;
        }
        // These are ASSERTs because every later round builds on this one; going on after a failure
        // would only report the same trouble again.
        ASSERT_TRUE(harness.deliver());
        ASSERT_TRUE(harness.delegate->table.ok()) << "round " << round << ": " << harness.delegate->table.failure;
        ASSERT_EQ(harness.delegate->table.rows, rowsOf(current)) << "round " << round;
    }
}

TEST(StoreDataSourceReconcile, LeavesTheRowsExactlyInTheResultsOrder) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"A B C D", "D A B C"},
        {"A B C D E", "E D C B A"},
        {"A B C", "C X A"},
        {"A:x B:x C:y", "C:x A:x B:x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        Harness harness(c.before);
        // No positions are given here: the source has to find the changes by comparing its rows
        // with the results.
        harness.source->reconcile(harness.results.with(things(c.after)));
        ASSERT_TRUE(harness.deliver());
        ASSERT_EQ(harness.delegate->received.size(), 1u);
        EXPECT_TRUE(harness.delegate->table.ok()) << harness.delegate->table.failure;
        EXPECT_EQ(harness.delegate->table.rows, rowsOf(things(c.after)));
        EXPECT_EQ(harness.source->data()->items.size(), things(c.after).size());
    }
    Harness moved("A B C D");
    moved.source->reconcile(moved.results.with(things("D A B C")));
    ASSERT_TRUE(moved.deliver());
    // Moving D alone is enough to get from A B C D to D A B C. Three moves for A, B and C would
    // end on the same rows but disturb more of the table.
    EXPECT_EQ(moved.delegate->received[0]->moveRows, (std::map<IndexPath, IndexPath>{{ip(0, 3), ip(0, 0)}}));
}

TEST(StoreDataSourceReconcile, EqualRowsQueueNothing) {
    Harness harness("A B C");
    harness.source->reconcile(harness.results.with(things("A B C")));
    EXPECT_TRUE(harness.source->updateQueue().isEmpty());
    // Even the snapshot is missing, so equal rows do not merely queue an empty change set.
    EXPECT_EQ(harness.source->updateQueue().lastData(), nullptr);
}

// Rows are costly to make (the article list measures each one's text): a reconciliation makes rows only for the
// objects that enter or move, and keeps the very rows that stay.
TEST(StoreDataSourceReconcile, MakesRowsOnlyForTheObjectsThatEnterOrMove) {
    struct Case {
        const char* before;
        const char* after;
        std::size_t made;
    };
    // From "A B C" to "C X A" two rows are made: one for X, which enters, and one for A or C,
    // since only one of them can stay in place when their order turns round.
    const Case cases[] = {
        {"A B C D", "A B C D", 0}, {"A B C D", "D A B C", 1}, {"A B C", "C X A", 2}, {"A:x B:x C:y", "C:x A:x B:x", 1},
        {"A B", "A B A", 1}, // the second A is a row of its own
        {"A B C", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        Harness harness(c.before);
        std::size_t made = 0;
        // Set after the harness has loaded, so the rows of the initial load are not counted.
        harness.hooks->onRows = [&](std::size_t objects) { made += objects; };
        harness.source->reconcile(harness.results.with(things(c.after)));
        // Checked before delivery, because the rows are made during reconcile() itself.
        EXPECT_EQ(made, c.made);
        ASSERT_TRUE(harness.deliver());
        EXPECT_EQ(harness.delegate->table.rows, rowsOf(things(c.after)));
    }
}

// A query whose sort does not group its rows as the sections: the flat rows still follow the sections, and later
// positional changes cannot mislead the table.
TEST(StoreDataSourceReconcile, RowsOutOfSectionOrderStillFollowTheSections) {
    // The query gives A B C, but section x comes before y, so the flat rows become B A C.
    Harness harness("A:y B:x C:y");
    const auto data = harness.source->data();
    std::vector<std::string> flat;
    for (const auto& row : data->items)
        flat.push_back(row.id);
    EXPECT_EQ(flat, (std::vector<std::string>{"B", "A", "C"}));
    // Whatever order the query has, flat position and path must lead to the same row.
    for (std::size_t i = 0; i < data->items.size(); ++i)
        EXPECT_EQ(data->object(data->indexPath(static_cast<std::int64_t>(i))), data->items[i]);

    // Positions as the query has them: D enters at the end.
    FakeChange change;
    change.kind = FakeChange::Kind::update;
    change.results = harness.results.with(things("A:y B:x C:y D:x"));
    // Position 3 is D's place in the query. In the order of the sections, B D A C, the same row
    // stands at 1, so the number cannot be used for the flat rows as it is.
    change.insertions = {3};
    harness.source->collectionDidChange(change);
    ASSERT_TRUE(harness.deliver());
    EXPECT_TRUE(harness.delegate->table.ok()) << harness.delegate->table.failure;
    EXPECT_EQ(harness.delegate->table.rows, (Rows{{"B", "D"}, {"A", "C"}}));
}

TEST(StoreDataSourceLookups, FindTheFirstMatchingRowInTableOrder) {
    Harness empty("");
    int asked = 0;
    EXPECT_EQ(empty.source->data()->sections.size(), 0u);
    // The comma counts the call and then answers true, so the search would stop at the very first
    // row if there were one.
    EXPECT_EQ(empty.source->firstIndexPath([&](const test::Row&) { return ++asked, true; }), std::nullopt);
    EXPECT_EQ(asked, 0);

    Harness harness("A:x D:x B:y C:y");
    std::vector<std::string> visited;
    const auto found = harness.source->firstIndexPath([&](const test::Row& row) {
        visited.push_back(row.id);
        return row.id == "C" || row.id == "D";
    });
    EXPECT_EQ(found, ip(0, 1)); // D, in the earlier section
    // B and C are not visited: the search ends with the first match, although C would have matched
    // too.
    EXPECT_EQ(visited, (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(harness.source->indexPath(test::Thing{"C", "y"}), ip(1, 1));
    EXPECT_EQ(harness.source->indexPath(test::Thing{"Z", "y"}), std::nullopt);
    EXPECT_EQ(harness.source->numberOfItems(1), 2);
}

TEST(StoreDataSourceDelivery, DeclinedChangesWaitATenthOfASecondAndArriveInOrder) {
    platform::ManualClock clock;
    // Takes effect before the harness exists, so the retry below is timed by the manual clock.
    // Being declared after the clock, the override is also undone before the clock goes.
    platform::ClockOverride useClock(clock);
    Harness harness("A B C");
    // Each update posts a delivery of its own, so the delegate is asked twice and turns both down.
    harness.delegate->declines = 2; // both deliveries posted at once
    harness.source->update(harness.results.with(things("B C")), {0}, {}, {});
    harness.source->update(harness.results.with(things("C")), {0}, {}, {});
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_EQ(harness.delegate->asked, 2);
    EXPECT_EQ(clock.scheduled(), 1u) << "one retry at a time, however many changes wait";

    // One millisecond short of the tenth of a second nothing may arrive; the next step of 1 ms
    // makes it due.
    clock.advance(99ms);
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_TRUE(harness.delegate->received.empty());
    clock.advance(1ms);
    ASSERT_TRUE(harness.deliver());
    ASSERT_EQ(harness.delegate->received.size(), 2u);
    EXPECT_TRUE(harness.delegate->table.ok()) << harness.delegate->table.failure;
    EXPECT_EQ(harness.delegate->table.rows, (Rows{{"C"}}));
    // The source's own data moves on with the delivery and ends on the last of the two snapshots.
    EXPECT_EQ(harness.source->data()->items.size(), 1u);
    EXPECT_EQ(clock.scheduled(), 0u);
}

TEST(StoreDataSourceDelivery, InvalidationDropsWhatWaits) {
    Harness harness("A B C");
    harness.source->update(harness.results.with(things("B C")), {0}, {}, {});
    // Stands between two updates on purpose: the first is already queued and has to be dropped,
    // the second comes too late and has to be ignored. The source keeps the three rows it last
    // showed.
    harness.source->invalidate();
    harness.source->update(harness.results.with(things("C")), {0}, {}, {});
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_TRUE(harness.delegate->received.empty());
    EXPECT_EQ(harness.source->data()->items.size(), 3u);
    EXPECT_EQ(harness.source->delegate(), nullptr);
}

TEST(StoreDataSourceDelivery, WithoutADelegateTheSnapshotIsTakenOver) {
    Harness harness("A B C");
    harness.source->setDelegate({});
    // With nobody to ask or to animate for, the new rows simply replace the old ones when main
    // runs.
    harness.source->update(harness.results.with(things("A")), {1, 2}, {}, {});
    ASSERT_TRUE(harness.deliver());
    EXPECT_EQ(harness.source->itemCount(), 1);
}

// Loading goes through a store executor of the test's own, as an article list does.
class StoreDataSourceLoad : public testing::Test {
protected:
    void SetUp() override { hooks->io = Store::IO::create("Test.DataSrc"); }
    // A source let go hands its query to its executor to release; that must run before the store folder goes.
    void TearDown() override { drain(); }
    // Hands an empty block to the executor and waits for it, which also waits for the work queued
    // there before it.
    void drain() {
        hooks->io->performAndWait(false, [](platform::Database&) {});
    }
    static std::vector<test::Thing> numbered(int count, int perGroup) {
        std::vector<test::Thing> result;
        for (int i = 0; i < count; ++i) {
            char group[16];
            // The zeros in front make the order of the names match the order of the numbers: g002
            // sorts before g010, where g2 would come after g10.
            std::snprintf(group, sizeof group, "g%03d", i / perGroup);
            result.push_back({"t" + std::to_string(i), group});
        }
        return result;
    }

    // Declared ahead of the hooks and so destroyed after them: the executor the hooks hold is let
    // go while the folder still exists.
    test::TempStore store;
    std::shared_ptr<SourceHooks> hooks = std::make_shared<SourceHooks>();
};

TEST_F(StoreDataSourceLoad, ALongListPublishesAFirstBatchThenInsertsTheRest) {
    FakeResults results(numbered(250, 1000));
    auto source = makeDataSource<FlatSource>(true, results, hooks);
    EXPECT_EQ(source->data()->items.size(), 100u); // the caller waited for the first batch only
    EXPECT_EQ(source->itemCount(), 100);
    auto delegate = std::make_shared<TableDelegate<FlatSource>>();
    // The table has to show the first hundred rows before main runs, so that the insertion at (0,
    // 100) continues them. Nothing can be delivered earlier, as main is run only below.
    delegate->show(*source);
    source->setDelegate(delegate);
    ASSERT_TRUE(test::runMainUntil([&] { return delegate->received.size() == 1; }, 5s));

    const auto& changes = *delegate->received[0];
    EXPECT_TRUE(changes.isInitialLoad);
    ASSERT_EQ(changes.insertRows.size(), 150u);
    EXPECT_EQ(changes.insertRows.front(), ip(0, 100));
    EXPECT_EQ(changes.insertRows.back(), ip(0, 249));
    EXPECT_TRUE(changes.insertSections.empty());
    EXPECT_TRUE(delegate->table.ok()) << delegate->table.failure;
    EXPECT_EQ(source->itemCount(), 250);
    drain(); // ready once the rest is queued, which main may have delivered already
    EXPECT_TRUE(source->isReady());
}

TEST_F(StoreDataSourceLoad, TheRestOfALongSectionedListExtendsTheLastSectionAndAddsNewOnes) {
    // The first hundred rows fill section 0 and 40 places of section 1. Of the other 150, twenty
    // complete section 1 as rows 40 to 59, and 130 arrive with the new sections 2, 3 and 4, which
    // are inserted whole.
    FakeResults results(numbered(250, 60)); // sections of 60, 60, 60, 60, 10
    auto source = makeDataSource<SectionedSource>(true, results, hooks);
    EXPECT_EQ(source->data()->sections.size(), 2u); // 60 and 40 rows
    auto delegate = std::make_shared<TableDelegate<SectionedSource>>();
    delegate->show(*source);
    source->setDelegate(delegate);
    ASSERT_TRUE(test::runMainUntil([&] { return delegate->received.size() == 1; }, 5s));

    const auto& changes = *delegate->received[0];
    EXPECT_EQ(changes.insertSections, (std::vector<std::int64_t>{2, 3, 4}));
    ASSERT_EQ(changes.insertRows.size(), 20u);
    EXPECT_EQ(changes.insertRows.front(), ip(1, 40));
    EXPECT_EQ(changes.insertRows.back(), ip(1, 59));
    EXPECT_TRUE(delegate->table.ok()) << delegate->table.failure;
}

TEST_F(StoreDataSourceLoad, UpToTwiceTheBatchLoadsAtOnceAndNothingIsQueued) {
    struct Case {
        int count;
        std::size_t sections;
    };
    // 200 is exactly twice the first batch of 100 and still loads in one go; the 250 rows of the
    // test above are split.
    for (const Case c : {Case{200, 1}, Case{0, 1}}) {
        SCOPED_TRACE(c.count);
        auto source = makeDataSource<FlatSource>(true, FakeResults(numbered(c.count, 1000)), hooks);
        EXPECT_EQ(source->data()->items.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(source->data()->sections.size(), c.sections); // even empty, one unsectioned section
        EXPECT_EQ(source->numberOfItems(0), c.count);
        drain();
        EXPECT_TRUE(source->isReady());
        EXPECT_TRUE(source->updateQueue().isEmpty());
        EXPECT_EQ(source->updateQueue().lastData(), nullptr);
    }
}

TEST_F(StoreDataSourceLoad, InvalidationDuringTheLoadDeliversNothing) {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    // Lets the small first batch pass, so that making the source does not block, and holds the
    // executor when it makes rows for the whole list. The wait has a limit, so a failing test
    // cannot hang for good.
    hooks->onRows = [&](std::size_t objects) {
        if (objects < 250)
            return;
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 5s, [&] { return open; });
    };
    auto source = makeDataSource<FlatSource>(true, FakeResults(numbered(250, 1000)), hooks);
    auto delegate = std::make_shared<TableDelegate<FlatSource>>();
    source->setDelegate(delegate);
    // The rest of the load cannot get past the hook yet, so the source is invalidated before that
    // part can be queued.
    source->invalidate();
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    changed.notify_all();
    // The hook uses local variables of this test by reference, so the executor must be done with
    // them before the function ends.
    drain();
    // The condition is never met, so main simply runs for 150 ms, which gives a wrong delivery
    // time to show up.
    test::runMainUntil([] { return false; }, 150ms);
    EXPECT_TRUE(delegate->received.empty());
    EXPECT_FALSE(source->isReady());
    EXPECT_TRUE(source->updateQueue().isEmpty());
}

TEST_F(StoreDataSourceLoad, LoadsOnceAndACompletionRunsOnMainAfterTheFirstBatch) {
    // With false the source is made without loading; the first reload() starts that.
    auto source = makeDataSource<FlatSource>(false, FakeResults(numbered(300, 1000)), hooks);
    bool completed = false;
    source->reload([&] { completed = true; });
    ASSERT_TRUE(test::runMainUntil([&] { return completed; }, 5s));
    // At least 100 and not exactly 100: main may already have delivered the remaining rows in the
    // same run.
    EXPECT_GE(source->data()->items.size(), 100u);
    source->reload(); // does nothing, and does not wait
    drain();
    EXPECT_TRUE(source->isReady());
}

TEST_F(StoreDataSourceLoad, NotificationsReachTheSourceUntilItIsInvalidated) {
    FakeResults results(things("A B C"));
    auto source = makeDataSource<FlatSource>(true, results, hooks);
    auto delegate = std::make_shared<TableDelegate<FlatSource>>();
    delegate->show(*source);
    source->setDelegate(delegate);
    const auto notify = [&](FakeChange change) {
        // Notifies on the source's own executor and waits, so the change has been taken in when
        // this returns and may be passed by reference.
        hooks->io->performAndWait(false, [&](platform::Database&) { results.notifier()->notify(change); });
    };

    // The first notification carries what changed between the query and the registration.
    FakeChange initial;
    initial.results = results.with(things("A B C D"));
    notify(initial);
    ASSERT_TRUE(test::runMainUntil([&] { return delegate->received.size() == 1; }, 5s));
    EXPECT_EQ(delegate->received[0]->insertRows, std::vector<IndexPath>{ip(0, 3)});

    FakeChange update;
    update.kind = FakeChange::Kind::update;
    update.results = results.with(things("B C D"));
    update.deletions = {0};
    notify(update);
    ASSERT_TRUE(test::runMainUntil([&] { return delegate->received.size() == 2; }, 5s));
    EXPECT_TRUE(delegate->table.ok()) << delegate->table.failure;
    EXPECT_EQ(delegate->table.rows, (Rows{{"B", "C", "D"}}));

    FakeChange error;
    error.kind = FakeChange::Kind::error;
    // An error must not reach the table: the count at the end still stands at two.
    notify(error);
    source->invalidate();
    update.results = results.with(things("C D"));
    // The same kind of change as before, now sent after the invalidation, so it must find nobody
    // listening.
    notify(update);
    test::runMainUntil([] { return false; }, 150ms);
    EXPECT_EQ(delegate->received.size(), 2u);
}

// A row keeps the section it was made in for as long as the database reports its object in place (only modified),
// so another section is reached the way the stores write one: the object goes and comes back under the same id.
void moveToType(platform::Database& database, const std::shared_ptr<Service>& service, std::int64_t type) {
    // Everything needed is copied into a new object before the old one is removed, and the removal
    // comes first so that the two do not hold the same id at once. Has to be called inside a
    // write.
    auto moved = std::make_shared<Service>();
    moved->setId(service->id());
    moved->setIndex(service->index());
    moved->setServiceType(type);
    database.remove(service);
    ASSERT_TRUE(database.add(moved).has_value());
}

// Random writes committed on another executor reach the table through the object layer's notifications: after
// each burst the table shows exactly the query's rows, and every change set it got fitted what it showed.
TEST_F(StoreDataSourceLoad, TheTableFollowsTheQueryThroughRandomWrites) {
    // A second executor makes the writes, so the source learns of them only through notifications.
    auto writer = Store::IO::create("Test.DSWriter");
    auto source = makeDataSource<ServiceSource>(true, hooks->io);
    auto delegate = std::make_shared<TableDelegate<ServiceSource>>();
    delegate->show(*source);
    source->setDelegate(delegate);
    // Runs on the writer behind the commits already queued there, so it reads the state after the
    // last of them. The rows are grouped by type in the same way as the source's sections.
    const auto queryRows = [&] {
        Rows rows;
        writer->performAndWait(false, [&](platform::Database& database) {
            std::map<std::int64_t, std::vector<std::string>> groups;
            for (const auto& service : ServiceSource::query(database))
                groups[service->serviceType()].push_back(service->id());
            for (auto& [type, ids] : groups)
                rows.push_back(std::move(ids));
        });
        return rows;
    };

    std::mt19937 random(1216);
    // The ids that will exist once the planned writes have run. It is kept up to date while
    // planning, so a later write of a batch can pick a service that the same batch adds.
    std::vector<std::string> existing;
    int next = 0;
    for (int round = 0; round < 40; ++round) {
        struct Write {
            int kind; // 0 add, 1 delete, 2 new index (a re-sort), 3 the same id in another section
            std::string id;
            std::int64_t value;
        };
        std::vector<Write> writes;
        const int count = 1 + static_cast<int>(random() % 6);
        for (int w = 0; w < count; ++w) {
            const int kind = existing.empty() ? 0 : static_cast<int>(random() % 4);
            if (kind == 0) {
                existing.push_back("s" + std::to_string(next++));
                writes.push_back({0, existing.back(), static_cast<std::int64_t>(random() % 4)});
                continue;
            }
            const auto at = random() % existing.size();
            // The value is a section from 0 to 3 for a change of section and an index from 0 to 29
            // for a re-sort; a deletion does not use it.
            writes.push_back({kind, existing[at], static_cast<std::int64_t>(random() % (kind == 3 ? 4 : 30))});
            if (kind == 1)
                existing.erase(existing.begin() + static_cast<std::ptrdiff_t>(at));
        }
        // The list is captured by value, because perform() does not wait and the block may run
        // after this line is left.
        writer->perform(true, [writes](platform::Database& database) {
            for (const auto& write : writes) {
                if (write.kind == 0) {
                    auto service = std::make_shared<Service>();
                    service->setId(write.id);
                    service->setServiceType(write.value);
                    // The length of the id makes many equal indexes: s0 to s9 all get 2. The sort
                    // therefore has ties within a section.
                    service->setIndex(static_cast<std::int64_t>(write.id.size()));
                    ASSERT_TRUE(database.add(service).has_value());
                    continue;
                }
                // Looked up anew for every write, since an earlier one in the same batch may have
                // replaced the object under this id.
                auto service = database.object<Service>(write.id);
                ASSERT_NE(service, nullptr);
                if (write.kind == 1)
                    database.remove(service);
                else if (write.kind == 2)
                    service->setIndex(write.value);
                else
                    moveToType(database, service, write.value);
            }
        });
        // One commit at a time: the notification's positions and the rows read for them must be of the same commit.
        const auto expected = queryRows();
        // Also stops when the table reports a failure, so a bad change set shows at once with its
        // message and not after five seconds of waiting.
        ASSERT_TRUE(
            test::runMainUntil([&]() -> bool { return delegate->table.rows == expected || !delegate->table.ok(); }, 5s))
            << "round " << round;
        ASSERT_TRUE(delegate->table.ok()) << "round " << round << ": " << delegate->table.failure;
    }
    // Guards against a run that passes although hardly anything was delivered.
    EXPECT_GT(delegate->received.size(), 5u);
}

} // namespace
} // namespace tarvel
