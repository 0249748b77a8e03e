#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "store/IndexPath.h"
#include "store/Store.h"

namespace tarvel {

// One change of a list's contents, as a table animates it: the rows and sections to insert, delete, move and reload,
// and the maps from every surviving row (and section header) to its place on the other side. Made by a data source on
// its store thread, handed to the main thread through the data source's queue and used there once; never locked.
// Deleted positions count in the old contents, inserted ones in the new.
class Store::Changes final {
public:
    class Updater;
    class Table;
    using IndexPathMap = std::unordered_map<IndexPath, IndexPath>;
    // Shared, not copied: a long list's maps hold a row each and pass through the table's updater and its reverse.
    using SharedIndexPathMap = std::shared_ptr<const IndexPathMap>;

    std::shared_ptr<Updater> preparedUpdater; // when set, apply() runs it instead of filling a new one
    bool isInitialLoad = false;
    SharedIndexPathMap newToOldIndexPathUpdates;
    SharedIndexPathMap oldToNewIndexPathUpdates;
    std::vector<IndexPath> insertRows;
    std::vector<IndexPath> deleteRows;
    std::map<IndexPath, IndexPath> moveRows; // old index path to new
    std::vector<IndexPath> reloadRows;
    std::vector<std::int64_t> insertSections; // ascending
    std::vector<std::int64_t> deleteSections; // ascending
    std::map<std::int64_t, std::int64_t> moveSections;
    std::vector<std::int64_t> reloadSections;

    // The eight lists and maps only: the flag, the two index-path maps and a prepared updater do not count.
    bool isEmpty() const;

    // For a table that shows n sections of its own above the data source's: adds n to every section number, in the
    // row lists (headers included) and the section lists and maps. The two index-path maps and a prepared updater no
    // longer fit the shifted numbering and are dropped. n must not be negative.
    void offsetSections(std::int64_t n);

    // Main thread. Fills a new updater of the table (or takes the prepared one), prepares it and has the table run it.
    // Section moves and section reloads are not applied.
    void apply(Table& table) const;
};

// What apply() records into a table's update, every entry with the automatic row animation; the table view's
// layout updater implements it. Thread: main.
class Store::Changes::Updater {
public:
    virtual ~Updater() = default;
    virtual void setIsInitialLoad(bool value) = 0;
    virtual void setIndexPathUpdates(SharedIndexPathMap oldToNew, SharedIndexPathMap newToOld) = 0;
    virtual void appendReloadRows(const std::vector<IndexPath>& rows) = 0;
    virtual void insertSections(const std::set<std::int64_t>& sections) = 0;
    virtual void insertRows(const std::vector<IndexPath>& rows) = 0;
    // Seeds the old-to-new memo with the pair and records one move under the old path (deletion side) and under the
    // new one (insertion side).
    virtual void moveRow(IndexPath from, IndexPath to) = 0;
    virtual void deleteSections(const std::set<std::int64_t>& sections) = 0;
    virtual void deleteRows(const std::vector<IndexPath>& rows) = 0;
    virtual void prepare() = 0;
};

// The table side of apply(). Thread: main.
class Store::Changes::Table {
public:
    virtual ~Table() = default;
    // A new, empty updater, installed as the table's current one.
    virtual std::shared_ptr<Updater> makeUpdater() = 0;
    // Adopts the updater, rereads its rows from its data source, carries the selection across and animates.
    virtual void performUpdates(const std::shared_ptr<Updater>& updater) = 0;
};

} // namespace tarvel
