/*
 * Pins down how a change set tells whether it is empty, hands itself to a table and shifts its
 * section numbers. The change set is plain data that the tests fill directly. apply() passes a
 * prepared updater on if there is one; otherwise it takes a new updater from the table, fills it
 * and has the table perform it. FakeTable keeps the updaters it made and performed, and
 * RecordingUpdater logs the calls it gets, so their order can be compared as a list of names.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/Store_Changes.h"
#include "store/testsupport/FakeTable.h"

namespace tarvel {
namespace {

TEST(StoreChanges, IsEmptyCountsOnlyTheEightListsAndMaps) {
    Store::Changes fresh;
    EXPECT_TRUE(fresh.isEmpty());

    // The load flag, both path maps and an updater are set, yet there is no row or section to
    // change, so the set still counts as empty.
    Store::Changes bookkeeping;
    bookkeeping.isInitialLoad = true;
    bookkeeping.oldToNewIndexPathUpdates = std::make_shared<const Store::Changes::IndexPathMap>(
        Store::Changes::IndexPathMap{{makeIndexPath(0, 0), makeIndexPath(0, 1)}});
    bookkeeping.newToOldIndexPathUpdates = std::make_shared<const Store::Changes::IndexPathMap>(
        Store::Changes::IndexPathMap{{makeIndexPath(0, 1), makeIndexPath(0, 0)}});
    bookkeeping.preparedUpdater = std::make_shared<test::RecordingUpdater>();
    EXPECT_TRUE(bookkeeping.isEmpty());

    // Every filler gets a fresh change set, so each container on its own has to make isEmpty()
    // false; one that was left out shows up by its name.
    const std::vector<std::pair<std::string, std::function<void(Store::Changes&)>>> fillers = {
        {"insertRows", [](Store::Changes& c) { c.insertRows.push_back(makeIndexPath(0, 0)); }},
        {"deleteRows", [](Store::Changes& c) { c.deleteRows.push_back(makeIndexPath(0, 0)); }},
        {"moveRows", [](Store::Changes& c) { c.moveRows[makeIndexPath(0, 0)] = makeIndexPath(0, 1); }},
        {"reloadRows", [](Store::Changes& c) { c.reloadRows.push_back(makeIndexPath(0, 0)); }},
        {"insertSections", [](Store::Changes& c) { c.insertSections.push_back(0); }},
        {"deleteSections", [](Store::Changes& c) { c.deleteSections.push_back(0); }},
        {"moveSections", [](Store::Changes& c) { c.moveSections[0] = 1; }},
        {"reloadSections", [](Store::Changes& c) { c.reloadSections.push_back(0); }},
    };
    for (const auto& [name, fill] : fillers) {
        SCOPED_TRACE(name);
        Store::Changes changes;
        fill(changes);
        EXPECT_FALSE(changes.isEmpty());
    }
}

TEST(StoreChanges, ApplyFillsANewUpdaterInOrderPreparesItAndRunsIt) {
    Store::Changes changes;
    changes.isInitialLoad = true;
    // The two maps are inverse to each other and agree with the move below: row (0, 0) becomes (1,
    // 2).
    changes.oldToNewIndexPathUpdates = std::make_shared<const Store::Changes::IndexPathMap>(
        Store::Changes::IndexPathMap{{makeIndexPath(0, 0), makeIndexPath(1, 2)}});
    changes.newToOldIndexPathUpdates = std::make_shared<const Store::Changes::IndexPathMap>(
        Store::Changes::IndexPathMap{{makeIndexPath(1, 2), makeIndexPath(0, 0)}});
    changes.reloadRows = {makeIndexPath(0, 4)};
    changes.insertSections = {2, 3};
    changes.insertRows = {makeIndexPath(1, 0)};
    changes.moveRows[makeIndexPath(0, 0)] = makeIndexPath(1, 2);
    changes.deleteSections = {5};
    changes.deleteRows = {makeIndexPath(0, 1), makeIndexPath(0, 2)};
    changes.moveSections[1] = 0;  // not applied
    changes.reloadSections = {1}; // not applied

    test::FakeTable table;
    changes.apply(table);

    ASSERT_EQ(table.performed.size(), 1u);
    const auto& updater = *table.performed[0];
    EXPECT_EQ(table.current.get(), &updater); // the new updater became the table's current one
    // Two inserted sections and two deleted rows log one call each, so a list is handed over
    // whole. "prepare" has to come last, when the updater holds everything, and the two fields
    // marked as not applied leave no call.
    EXPECT_EQ(updater.calls,
              (std::vector<std::string>{"isInitialLoad", "indexPathUpdates", "reloadRows", "insertSections",
                                        "insertRows", "moveRow", "deleteSections", "deleteRows", "prepare"}));
    EXPECT_TRUE(updater.isInitialLoad);
    // Comparing shared pointers compares addresses: the updater must hold the very same map and
    // not an equal copy.
    EXPECT_EQ(updater.oldToNew, changes.oldToNewIndexPathUpdates);
    EXPECT_EQ(updater.newToOld, changes.newToOldIndexPathUpdates);
    EXPECT_EQ(updater.reloadRows, changes.reloadRows);
    EXPECT_EQ(updater.insertedSections, (std::set<std::int64_t>{2, 3}));
    EXPECT_EQ(updater.insertedRows, (std::set<IndexPath>{makeIndexPath(1, 0)}));
    EXPECT_EQ(updater.moves, changes.moveRows);
    EXPECT_EQ(updater.deletedSections, (std::set<std::int64_t>{5}));
    EXPECT_EQ(updater.deletedRows, (std::set<IndexPath>{makeIndexPath(0, 1), makeIndexPath(0, 2)}));
}

// With a prepared updater the lists of the change set no longer count: insertRows has an entry
// here, but the updater reaches the table without a single call.
TEST(StoreChanges, ApplyHandsAPreparedUpdaterOverUnchanged) {
    auto prepared = std::make_shared<test::RecordingUpdater>();
    Store::Changes changes;
    changes.preparedUpdater = prepared;
    changes.insertRows = {makeIndexPath(0, 0)};

    test::FakeTable table;
    changes.apply(table);

    EXPECT_EQ(table.current, nullptr); // no new updater was made
    ASSERT_EQ(table.performed.size(), 1u);
    EXPECT_EQ(table.performed[0], prepared);
    EXPECT_TRUE(prepared->calls.empty());
}

// Adds the offset to every section number and leaves the rows alone: (2, 5) becomes (3, 5). A move
// shifts at both ends, so (0, 1) to (1, 0) becomes (1, 1) to (2, 0), and a path that stands for a
// whole section shifts in the same way.
TEST(StoreChanges, OffsetSectionsShiftsRowsHeadersAndSectionsAndDropsTheMaps) {
    Store::Changes changes;
    changes.insertRows = {makeIndexPath(0, 0), makeIndexPath(2, 5)};
    changes.deleteRows = {sectionIndexPath(1)};
    changes.reloadRows = {makeIndexPath(3, 1)};
    changes.moveRows = {{makeIndexPath(0, 1), makeIndexPath(1, 0)}};
    changes.insertSections = {0, 4};
    changes.deleteSections = {2};
    changes.reloadSections = {1};
    changes.moveSections = {{1, 3}};
    // The maps and the updater were made for the old section numbers, so keeping them after the
    // shift would contradict the lists.
    changes.oldToNewIndexPathUpdates = std::make_shared<const Store::Changes::IndexPathMap>(
        Store::Changes::IndexPathMap{{makeIndexPath(0, 1), makeIndexPath(1, 0)}});
    changes.newToOldIndexPathUpdates = std::make_shared<const Store::Changes::IndexPathMap>(
        Store::Changes::IndexPathMap{{makeIndexPath(1, 0), makeIndexPath(0, 1)}});
    changes.preparedUpdater = std::make_shared<test::RecordingUpdater>();

    changes.offsetSections(1);

    EXPECT_EQ(changes.insertRows, (std::vector<IndexPath>{makeIndexPath(1, 0), makeIndexPath(3, 5)}));
    EXPECT_EQ(changes.deleteRows, (std::vector<IndexPath>{sectionIndexPath(2)}));
    EXPECT_EQ(changes.reloadRows, (std::vector<IndexPath>{makeIndexPath(4, 1)}));
    EXPECT_EQ(changes.moveRows, (std::map<IndexPath, IndexPath>{{makeIndexPath(1, 1), makeIndexPath(2, 0)}}));
    EXPECT_EQ(changes.insertSections, (std::vector<std::int64_t>{1, 5}));
    EXPECT_EQ(changes.deleteSections, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(changes.reloadSections, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(changes.moveSections, (std::map<std::int64_t, std::int64_t>{{2, 4}}));
    EXPECT_FALSE(changes.oldToNewIndexPathUpdates);
    EXPECT_FALSE(changes.newToOldIndexPathUpdates);
    EXPECT_EQ(changes.preparedUpdater, nullptr);

    Store::Changes none;
    // Shifting this value like any other would turn section -1 into 0, and "no path" would become
    // the path of the first section itself.
    none.insertRows = {kNoIndexPath}; // section -1 stays all ones
    none.offsetSections(1);
    EXPECT_EQ(none.insertRows, (std::vector<IndexPath>{kNoIndexPath}));
}

} // namespace
} // namespace tarvel
