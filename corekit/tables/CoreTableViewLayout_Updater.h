#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "corekit/tables/CoreTableViewLayout.h"
#include "corekit/tables/CoreTableViewTypes.h"
#include "store/Store_Changes.h"

namespace tarvel::corekit::tables {

// One change of a table's data: the rows and sections of the old data that are deleted or moved away, those of the
// new data that are inserted or moved in, and the mapping of every index path between the two. A data source's
// change set fills it through Store::Changes::apply; an updater without entries maps everything to itself (a pure
// relayout). Whole sections are addressed by their section key (row -1). Answers are memoised in both directions,
// so the update pass may ask the same paths over and over. Thread: main.
class CoreTableViewLayout::Updater final : public Store::Changes::Updater {
public:
    using IndexPathMap = Store::Changes::IndexPathMap;
    using SharedIndexPathMap = Store::Changes::SharedIndexPathMap;
    class Animation;

    // `deletion` is the design's `delete`, a keyword here.
    enum class Action : std::uint8_t { insert = 0, deletion = 1, move = 2 };

    struct Update {
        Action action = Action::insert;
        CoreTableViewRowAnimation animation = CoreTableViewRowAnimation::automatic;
        IndexPath from = kNoIndexPath; // all ones for an insertion
        IndexPath to = kNoIndexPath;   // all ones for a deletion
        bool operator==(const Update&) const = default;
    };

    Updater() = default;
    ~Updater() override;
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Filling; a key given twice keeps the last record.
    void insertRows(const std::vector<IndexPath>& rows, CoreTableViewRowAnimation animation);
    void deleteRows(const std::vector<IndexPath>& rows, CoreTableViewRowAnimation animation);
    void insertSections(const std::set<std::int64_t>& sections, CoreTableViewRowAnimation animation);
    void deleteSections(const std::set<std::int64_t>& sections, CoreTableViewRowAnimation animation);

    // What Store::Changes::apply records, every entry with the automatic animation.
    void setIsInitialLoad(bool value) override { m_isInitialLoad = value; }
    void setIndexPathUpdates(SharedIndexPathMap oldToNew, SharedIndexPathMap newToOld) override;
    void appendReloadRows(const std::vector<IndexPath>& rows) override;
    void insertSections(const std::set<std::int64_t>& sections) override;
    void insertRows(const std::vector<IndexPath>& rows) override;
    void moveRow(IndexPath from, IndexPath to) override;
    void deleteSections(const std::set<std::int64_t>& sections) override;
    void deleteRows(const std::vector<IndexPath>& rows) override;
    // After filling: sorts the keys, builds the reversed updater and mirrors the memo into it.
    void prepare() override;

    // No answer: the row or section does not exist on the other side (deleted, or inserted when asked backwards).
    // With a supplied map, that map alone answers.
    std::optional<IndexPath> newIndexPathForOld(IndexPath old);
    std::optional<IndexPath> oldIndexPathForNew(IndexPath path);
    std::optional<std::int64_t> newSectionForOld(std::int64_t section);
    std::optional<std::int64_t> oldSectionForNew(std::int64_t section);

    // The same change seen backwards (new to old); made once, at the latest by prepare().
    void makeReversedUpdater();
    const std::shared_ptr<Updater>& reversedUpdater() const { return m_reversedUpdater; }

    bool isInitialLoad() const { return m_isInitialLoad; }
    const SharedIndexPathMap& oldToNewIndexPathUpdates() const { return m_oldToNew; }
    const SharedIndexPathMap& newToOldIndexPathUpdates() const { return m_newToOld; }
    const std::unordered_map<IndexPath, Update>& from() const { return m_from; }
    const std::unordered_map<IndexPath, Update>& to() const { return m_to; }
    const std::vector<IndexPath>& sortedFromIndexPaths() const { return m_sortedFrom; }
    const std::vector<IndexPath>& sortedToIndexPaths() const { return m_sortedTo; }
    // Collected for the table, which decides what a reload means; the mapping ignores them.
    const std::vector<IndexPath>& reloadRows() const { return m_reloadRows; }
    const IndexPathMap& cached() const { return m_cached; }

private:
    std::optional<IndexPath> sectionMapping(IndexPath sectionKey) const;
    // Whether the entry of `to` under the key inserts (or moves in) a whole section.
    bool insertsSection(IndexPath key) const;
    std::int64_t afterInsertedSections(std::int64_t section) const;
    void remember(IndexPath old, IndexPath path);

    IndexPathMap m_cached;
    SharedIndexPathMap m_newToOld;
    SharedIndexPathMap m_oldToNew;
    bool m_isInitialLoad = false;
    std::unordered_map<IndexPath, Update> m_from;
    std::vector<IndexPath> m_sortedFrom;
    std::unordered_map<IndexPath, Update> m_to;
    std::vector<IndexPath> m_sortedTo;
    std::vector<IndexPath> m_reloadRows;
    std::shared_ptr<Updater> m_reversedUpdater;
};

} // namespace tarvel::corekit::tables
