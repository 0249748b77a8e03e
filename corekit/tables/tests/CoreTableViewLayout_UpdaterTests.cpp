/*
 * Checks how an updater translates index paths between the table before a change and the table
 * after it. The prepared() helper lets a lambda record changes and then prepares the updater, and
 * the two expect helpers query it in each direction. Deletions and the sources of moves are
 * numbered in the old table, insertions and the destinations of moves in the new one, and the
 * expected values rest on that split. Later tests look at the stored records, the release of a
 * long reversed chain, and the way from a Store::Changes through apply() into the updater a
 * recording table hands out.
 */
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/tables/CoreTableViewLayout_Updater.h"
#include "store/Store_Changes.h"

namespace tarvel::corekit::tables {
namespace {

using Updater = CoreTableViewLayout::Updater;
constexpr std::optional<IndexPath> kNone = std::nullopt;

// The changes are recorded before prepare() runs, so the queries that follow see the complete set.
// A lambda may name its changes in whatever order reads best, as the tests mix insertions, moves
// and deletions.
std::shared_ptr<Updater> prepared(const std::function<void(Updater&)>& fill) {
    auto updater = std::make_shared<Updater>();
    fill(*updater);
    updater->prepare();
    return updater;
}

IndexPath at(std::int64_t section, std::int64_t row) {
    return makeIndexPath(section, row);
}

// Old to new and new to old for one updater; both are checked, the second through the reversed updater.
struct Mapping {
    IndexPath from;
    // Empty means the path has no counterpart: a deleted row on the way forwards, an inserted one
    // on the way back, or a path missing from supplied maps.
    std::optional<IndexPath> to;
};

// Asks each question twice, because the first answer is stored and the second is served from that
// store. The trace names the old path, as a failure inside the loop would otherwise not tell which
// mapping it was.
void expectForwards(Updater& updater, const std::vector<Mapping>& mappings) {
    for (const auto& m : mappings) {
        SCOPED_TRACE(testing::Message() << "old " << indexPathSection(m.from) << "," << indexPathRow(m.from));
        EXPECT_EQ(updater.newIndexPathForOld(m.from), m.to);
        EXPECT_EQ(updater.newIndexPathForOld(m.from), m.to); // the memo answers the same
    }
}

// The tests call this after expectForwards(), so some of its answers were already mirrored by the
// forward queries. Lists that also hold paths not asked for before cover the calculation as well
// as the stored answer.
void expectBackwards(Updater& updater, const std::vector<Mapping>& mappings) {
    for (const auto& m : mappings) {
        SCOPED_TRACE(testing::Message() << "new " << indexPathSection(m.from) << "," << indexPathRow(m.from));
        EXPECT_EQ(updater.oldIndexPathForNew(m.from), m.to);
    }
}

TEST(CoreTableViewLayoutUpdater, DeletedAndInsertedRowsShiftTheirNeighbours) {
    // One deletion at 2 lowers the rows after it by one, so 4 becomes 3 and 5 becomes 4, while row
    // 1 keeps its number and row 2 itself has no new path.
    auto deletion = prepared([](Updater& u) { u.deleteRows({at(0, 2)}); });
    expectForwards(*deletion, {{at(0, 4), at(0, 3)}, {at(0, 1), at(0, 1)}, {at(0, 2), kNone}, {at(0, 5), at(0, 4)}});
    // New row 2 was old row 3, which no forward query above asked about, so this answer does not
    // come from the mirrored ones.
    expectBackwards(*deletion, {{at(0, 3), at(0, 4)}, {at(0, 2), at(0, 3)}, {at(0, 1), at(0, 1)}});
    // Forward answers are mirrored, so the way back is a dictionary read.
    EXPECT_EQ(deletion->reversedUpdater()->cached().at(at(0, 3)), at(0, 4));

    // An insertion at 0 pushes every old row of section 0 down by one. Section 1 is untouched,
    // since a row change counts only within its own section.
    auto insertion = prepared([](Updater& u) { u.insertRows({at(0, 0)}); });
    expectForwards(*insertion, {{at(0, 0), at(0, 1)}, {at(0, 5), at(0, 6)}, {at(1, 0), at(1, 0)}});
    expectBackwards(*insertion, {{at(0, 0), kNone}, {at(0, 1), at(0, 0)}});

    // Several in one section: each old row passes the deletions above it and the insertions at or above its place.
    auto mixed = prepared([](Updater& u) {
        // Both deletions are old row numbers, and the three insertions below are final row
        // numbers. Old row 4 first loses the two deleted rows above it and stands at 2, then the
        // insertion at 1 lifts it to 3 and the one at 2 to 4, and the one at 6 lies beyond it. Old
        // row 6 goes from 4 to 5 to 6, where the insertion at 6 still counts and gives 7.
        u.deleteRows({at(0, 0), at(0, 3)});
        u.insertRows({at(0, 1), at(0, 2), at(0, 6)});
    });
    // New order: old 1, inserted, inserted, old 2, old 4, old 5, inserted, old 6.
    expectForwards(
        *mixed,
        {{at(0, 1), at(0, 0)}, {at(0, 2), at(0, 3)}, {at(0, 4), at(0, 4)}, {at(0, 5), at(0, 5)}, {at(0, 6), at(0, 7)}});
    expectBackwards(*mixed, {{at(0, 0), at(0, 1)}, {at(0, 1), kNone}, {at(0, 3), at(0, 2)}, {at(0, 7), at(0, 6)}});
}

TEST(CoreTableViewLayoutUpdater, SectionChangesRenumberTheSectionsAfterThem) {
    // A new section at 0 raises the section of each old path by one and leaves the row alone, so
    // 2,7 becomes 3,7. The path that stands for a section itself follows the same rule.
    auto inserted = prepared([](Updater& u) { u.insertSections({0}); });
    expectForwards(*inserted, {{at(0, 0), at(1, 0)}, {at(2, 7), at(3, 7)}, {sectionIndexPath(1), sectionIndexPath(2)}});
    EXPECT_EQ(inserted->newSectionForOld(0), 1);
    EXPECT_EQ(inserted->oldSectionForNew(0), std::nullopt);
    EXPECT_EQ(inserted->oldSectionForNew(3), 2);
    // The rows of an inserted section have no old path, although no row insertion was recorded for
    // them.
    expectBackwards(*inserted, {{at(0, 0), kNone}, {at(1, 4), at(0, 4)}});

    // Deleting the section is enough to drop its rows: 1,0 and 1,9 have no new path without any
    // row deletion being recorded.
    auto deleted = prepared([](Updater& u) { u.deleteSections({1}); });
    expectForwards(*deleted, {{at(1, 0), kNone}, {at(1, 9), kNone}, {at(2, 3), at(1, 3)}, {at(0, 3), at(0, 3)}});
    EXPECT_EQ(deleted->newSectionForOld(1), std::nullopt);
    EXPECT_EQ(deleted->newSectionForOld(2), 1);
    EXPECT_EQ(deleted->oldSectionForNew(1), 2);
    expectBackwards(*deleted, {{at(1, 3), at(2, 3)}});

    // Only deletions before a section count against it. Old section 3 has both in front of it and
    // becomes 1, old section 1 has just section 0 in front and becomes 0.
    auto twoDeleted = prepared([](Updater& u) { u.deleteSections({0, 2}); });
    EXPECT_EQ(twoDeleted->newSectionForOld(3), 1);
    EXPECT_EQ(twoDeleted->newSectionForOld(1), 0);
    EXPECT_EQ(twoDeleted->newSectionForOld(2), std::nullopt);
    expectForwards(*twoDeleted, {{at(4, 2), at(2, 2)}});
    // The way back has to step over both gaps: new section 1 is the second survivor of 0 1 2 3,
    // which is old section 3.
    EXPECT_EQ(twoDeleted->oldSectionForNew(1), 3);
}

TEST(CoreTableViewLayoutUpdater, AMovedRowLandsWhereItWasMovedAndComesBack) {
    // Within one section: 0 1 2 3 4 with row 1 moved to 3 gives 0 2 3 1 4.
    auto within = prepared([](Updater& u) { u.moveRow(at(0, 1), at(0, 3)); });
    expectForwards(
        *within,
        {{at(0, 0), at(0, 0)}, {at(0, 1), at(0, 3)}, {at(0, 2), at(0, 1)}, {at(0, 3), at(0, 2)}, {at(0, 4), at(0, 4)}});
    expectBackwards(*within, {{at(0, 3), at(0, 1)}, {at(0, 1), at(0, 2)}, {at(0, 2), at(0, 3)}});

    // Whatever else changed around it, the move's own answer is its destination.
    auto around = prepared([](Updater& u) {
        // The section insertion turns old section 0 into 1 and old section 1 into 2. Old row 0,2
        // then loses the deleted row 0 and the moved row 1 and arrives at 1,0. Old row 1,0 goes to
        // section 2 and is pushed to row 1 by the insertion at 2,0. The destination 2,3 is already
        // a final path and must not be shifted again.
        u.insertSections({0});
        u.insertRows({at(2, 0)});
        u.moveRow(at(0, 1), at(2, 3));
        u.deleteRows({at(0, 0)});
    });
    expectForwards(*around, {{at(0, 1), at(2, 3)}, {at(0, 2), at(1, 0)}, {at(1, 0), at(2, 1)}});
    expectBackwards(*around, {{at(2, 3), at(0, 1)}, {at(2, 0), kNone}, {at(1, 0), at(0, 2)}});
}

TEST(CoreTableViewLayoutUpdater, AMovedSectionCarriesItsRows) {
    // A change set may move a section's own key: sections 0 1 2 3 become 0 2 3 1.
    auto updater = prepared([](Updater& u) { u.moveRow(sectionIndexPath(1), sectionIndexPath(3)); });
    EXPECT_EQ(updater->newSectionForOld(1), 3);
    EXPECT_EQ(updater->newSectionForOld(2), 1);
    EXPECT_EQ(updater->newSectionForOld(3), 2);
    EXPECT_EQ(updater->newSectionForOld(0), 0);
    expectForwards(*updater, {{at(1, 2), at(3, 2)}, {at(3, 0), at(2, 0)}, {at(0, 4), at(0, 4)}});
    EXPECT_EQ(updater->oldSectionForNew(3), 1);
    EXPECT_EQ(updater->oldSectionForNew(1), 2);
    expectBackwards(*updater, {{at(3, 2), at(1, 2)}, {at(2, 0), at(3, 0)}});
}

TEST(CoreTableViewLayoutUpdater, SuppliedMapsAloneAnswer) {
    auto updater = prepared([](Updater& u) {
        // The two maps are handed over as a pair, the first from old to new and the second from
        // new to old, and each direction is answered from its own.
        u.setIndexPathUpdates(
            std::make_shared<const Updater::IndexPathMap>(Updater::IndexPathMap{{at(0, 0), at(0, 1)}}),
            std::make_shared<const Updater::IndexPathMap>(Updater::IndexPathMap{{at(0, 1), at(0, 0)}}));
        u.insertRows({at(0, 0)}); // would shift row 5 too, but the maps win
    });
    // A path the map does not hold gets no answer instead of falling back to itself or to the
    // recorded insertion.
    expectForwards(*updater, {{at(0, 0), at(0, 1)}, {at(0, 5), kNone}});
    expectBackwards(*updater, {{at(0, 1), at(0, 0)}, {at(0, 5), kNone}});
    // The supplied maps hold one row path each and no path for a section, so the section query
    // comes back empty too.
    EXPECT_EQ(updater->newSectionForOld(0), std::nullopt);
}

TEST(CoreTableViewLayoutUpdater, AnEmptyUpdaterMapsEverythingToItself) {
    // With nothing recorded the identity has to hold whether or not prepare() has run, for rows,
    // for section paths and for plain section numbers.
    for (bool prepare : {false, true}) {
        SCOPED_TRACE(prepare);
        auto updater = std::make_shared<Updater>();
        if (prepare)
            updater->prepare();
        const std::vector<Mapping> same = {
            {at(0, 0), at(0, 0)}, {at(3, 17), at(3, 17)}, {sectionIndexPath(2), sectionIndexPath(2)}};
        expectForwards(*updater, same);
        expectBackwards(*updater, same);
        EXPECT_EQ(updater->newSectionForOld(4), 4);
        EXPECT_EQ(updater->oldSectionForNew(4), 4);
    }
}

TEST(CoreTableViewLayoutUpdater, RecordsEachChangeUnderItsPaths) {
    Updater updater;
    updater.insertRows({at(0, 1)}, CoreTableViewRowAnimation::fade);
    updater.insertRows({at(0, 1)}, CoreTableViewRowAnimation::top); // a key given twice keeps the last record
    updater.deleteSections({3}, CoreTableViewRowAnimation::left);
    updater.moveRow(at(1, 0), at(2, 5));
    updater.appendReloadRows({at(0, 4)});
    updater.appendReloadRows({at(0, 2)});
    updater.prepare();

    using U = Updater::Update;
    using A = Updater::Action;
    // An insertion is stored under its new path with no old one, and a deletion the other way
    // round. The record's last two fields are the old and the new path.
    EXPECT_EQ(updater.to().at(at(0, 1)), (U{A::insert, CoreTableViewRowAnimation::top, kNoIndexPath, at(0, 1)}));
    EXPECT_EQ(updater.from().at(sectionIndexPath(3)),
              (U{A::deletion, CoreTableViewRowAnimation::left, sectionIndexPath(3), kNoIndexPath}));
    const U move{A::move, CoreTableViewRowAnimation::automatic, at(1, 0), at(2, 5)};
    // A move has both ends, so the same record is found under its source in from() and under its
    // destination in to().
    EXPECT_EQ(updater.from().at(at(1, 0)), move);
    EXPECT_EQ(updater.to().at(at(2, 5)), move);
    // Paths sort by section and then by row, so the deleted section 3 follows 1,0. Reloaded rows
    // appear in neither sorted list, and the path 0,1 that was given twice appears once.
    EXPECT_EQ(updater.sortedFromIndexPaths(), (std::vector<IndexPath>{at(1, 0), sectionIndexPath(3)}));
    EXPECT_EQ(updater.sortedToIndexPaths(), (std::vector<IndexPath>{at(0, 1), at(2, 5)}));
    // Reloads keep the order in which they were appended, here 4 before 2.
    EXPECT_EQ(updater.reloadRows(), (std::vector<IndexPath>{at(0, 4), at(0, 2)}));

    // The reversed updater is the inverse change.
    const auto& reversed = *updater.reversedUpdater();
    // Turning the change round swaps the two sides: the insertion becomes a deletion of the same
    // path, the deletion an insertion, and the move runs from 2,5 back to 1,0.
    EXPECT_EQ(reversed.from().at(at(0, 1)).action, A::deletion);
    EXPECT_EQ(reversed.to().at(sectionIndexPath(3)).action, A::insert);
    EXPECT_EQ(reversed.from().at(at(2, 5)), (U{A::move, CoreTableViewRowAnimation::automatic, at(2, 5), at(1, 0)}));
}

TEST(CoreTableViewLayoutUpdater, ReleasesALongChainOfReversedUpdatersWithoutRecursion) {
    auto root = std::make_shared<Updater>();
    // A plain pointer will do for walking the chain, because each updater holds the next and root
    // holds the first. It must not be used after root is reset.
    Updater* last = root.get();
    for (int i = 0; i < 300000; ++i) {
        last->makeReversedUpdater();
        last = last->reversedUpdater().get();
    }
    // The far end still answers as an empty updater, which also shows that the whole chain was
    // built.
    EXPECT_EQ(last->oldIndexPathForNew(at(1, 1)), at(1, 1));
    root.reset(); // recursion this deep would overflow the stack
}

// The table side of apply(): keeps the updater it made and the one it was asked to run.
class RecordingTable final : public Store::Changes::Table {
public:
    // Keeps the concrete type for the test's queries while apply() gets only the interface it
    // fills in.
    std::shared_ptr<Store::Changes::Updater> makeUpdater() override {
        made = std::make_shared<Updater>();
        return made;
    }
    void performUpdates(const std::shared_ptr<Store::Changes::Updater>& updater) override { performed = updater; }
    std::shared_ptr<Updater> made;
    std::shared_ptr<Store::Changes::Updater> performed;
};

TEST(CoreTableViewLayoutUpdater, IsFilledByAStoreChangeSet) {
    // Old: sections of 6, 3, 2, 1 and 2 rows. Rows 0,1 and 0,2 deleted, 0,0 moved to 1,2, a row inserted at 1,0,
    // section 2 inserted, section 3 deleted, row 0,4 reloaded.
    Store::Changes changes;
    changes.reloadRows = {at(0, 4)};
    changes.insertSections = {2};
    changes.insertRows = {at(1, 0)};
    changes.moveRows[at(0, 0)] = at(1, 2);
    changes.deleteSections = {3};
    changes.deleteRows = {at(0, 1), at(0, 2)};
    // Section moves and section reloads are set here to show that apply() passes them by: old
    // section 1 still maps to 1 below, and not to 0.
    changes.moveSections[1] = 0;  // not applied
    changes.reloadSections = {1}; // not applied

    RecordingTable table;
    changes.apply(table);
    ASSERT_NE(table.made, nullptr);
    // The updater handed to performUpdates() must be the very object that makeUpdater() returned,
    // not a second one.
    ASSERT_EQ(table.performed, table.made);
    Updater& updater = *table.made;

    // A change set describes an update of rows already there, so the updater must not count as a
    // first load.
    EXPECT_FALSE(updater.isInitialLoad());
    EXPECT_EQ(updater.reloadRows(), changes.reloadRows);
    ASSERT_NE(updater.reversedUpdater(), nullptr); // prepared
    // Section 0 keeps old rows 3, 4 and 5, which become 0, 1 and 2. In section 1 the insertion at
    // 0 lifts old row 0 to 1, the moved row takes 2, and old rows 1 and 2 follow at 3 and 4.
    // Section 2 moves to 3 behind the inserted section, and section 4 stays at 4 because one
    // insertion and one deletion before it cancel out.
    expectForwards(updater, {{at(0, 0), at(1, 2)},
                             {at(0, 1), kNone},
                             {at(0, 3), at(0, 0)},
                             {at(0, 4), at(0, 1)},
                             {at(0, 5), at(0, 2)},
                             {at(1, 0), at(1, 1)},
                             {at(1, 1), at(1, 3)},
                             {at(1, 2), at(1, 4)},
                             {at(2, 1), at(3, 1)},
                             {at(3, 0), kNone},
                             {at(4, 1), at(4, 1)}});
    EXPECT_EQ(updater.newSectionForOld(3), std::nullopt);
    EXPECT_EQ(updater.newSectionForOld(1), 1);
    EXPECT_EQ(updater.newSectionForOld(4), 4);
    expectBackwards(updater, {{at(1, 2), at(0, 0)},
                              {at(1, 0), kNone},
                              {at(1, 3), at(1, 1)},
                              {at(2, 0), kNone},
                              {at(3, 1), at(2, 1)},
                              {at(0, 2), at(0, 5)}});
    EXPECT_EQ(updater.oldSectionForNew(2), std::nullopt);
    EXPECT_EQ(updater.oldSectionForNew(4), 4);
}

} // namespace
} // namespace tarvel::corekit::tables
