#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/IndexPath.h"
#include "store/Store_Changes.h"

namespace tarvel::test {

// An updater that keeps what it is told, in the order it is told.
class RecordingUpdater final : public Store::Changes::Updater {
public:
    void setIsInitialLoad(bool value) override {
        calls.push_back("isInitialLoad");
        isInitialLoad = value;
    }
    void setIndexPathUpdates(Store::Changes::SharedIndexPathMap oldToNewMap,
                             Store::Changes::SharedIndexPathMap newToOldMap) override {
        calls.push_back("indexPathUpdates");
        oldToNew = std::move(oldToNewMap);
        newToOld = std::move(newToOldMap);
    }
    void appendReloadRows(const std::vector<IndexPath>& rows) override {
        calls.push_back("reloadRows");
        reloadRows.insert(reloadRows.end(), rows.begin(), rows.end());
    }
    void insertSections(const std::set<std::int64_t>& sections) override {
        calls.push_back("insertSections");
        insertedSections.insert(sections.begin(), sections.end());
    }
    void insertRows(const std::vector<IndexPath>& rows) override {
        calls.push_back("insertRows");
        insertedRows.insert(rows.begin(), rows.end());
    }
    void moveRow(IndexPath from, IndexPath to) override {
        calls.push_back("moveRow");
        moves[from] = to;
    }
    void deleteSections(const std::set<std::int64_t>& sections) override {
        calls.push_back("deleteSections");
        deletedSections.insert(sections.begin(), sections.end());
    }
    void deleteRows(const std::vector<IndexPath>& rows) override {
        calls.push_back("deleteRows");
        deletedRows.insert(rows.begin(), rows.end());
    }
    void prepare() override {
        calls.push_back("prepare");
        prepared = true;
    }

    std::vector<std::string> calls;
    bool isInitialLoad = false;
    Store::Changes::SharedIndexPathMap oldToNew, newToOld;
    std::vector<IndexPath> reloadRows;
    std::set<std::int64_t> insertedSections, deletedSections;
    std::set<IndexPath> insertedRows, deletedRows;
    std::map<IndexPath, IndexPath> moves;
    bool prepared = false;
};

// A table that shows rows by identifier and applies each update the way a table does: what survives keeps its
// identity, inserted places are read from the data source. It fails (ok() false, with a reason) when an update does
// not fit the rows it has, which a real table would answer by crashing or showing the wrong rows.
class FakeTable final : public Store::Changes::Table {
public:
    using Rows = std::vector<std::vector<std::string>>; // sections of identifiers

    std::shared_ptr<Store::Changes::Updater> makeUpdater() override {
        current = std::make_shared<RecordingUpdater>();
        return current;
    }
    void performUpdates(const std::shared_ptr<Store::Changes::Updater>& updater) override {
        performed.push_back(std::static_pointer_cast<RecordingUpdater>(updater));
        apply(*performed.back());
    }

    // What the data source shows now, read the way the table reads it before animating.
    Rows source;
    Rows rows;
    std::shared_ptr<RecordingUpdater> current;
    std::vector<std::shared_ptr<RecordingUpdater>> performed;
    std::string failure;
    bool ok() const { return failure.empty(); }

private:
    void fail(const std::string& reason) {
        if (failure.empty())
            failure = reason;
    }
    void apply(const RecordingUpdater& update) {
        std::set<IndexPath> movedFrom, movedTo;
        for (const auto& [from, to] : update.moves) {
            movedFrom.insert(from);
            movedTo.insert(to);
        }
        // Old sections that stay, in order, meet the new sections that are not inserted, in order.
        std::vector<std::size_t> keptOld, keptNew;
        for (std::size_t s = 0; s < rows.size(); ++s)
            if (!update.deletedSections.contains(static_cast<std::int64_t>(s)))
                keptOld.push_back(s);
        for (std::size_t s = 0; s < source.size(); ++s)
            if (!update.insertedSections.contains(static_cast<std::int64_t>(s)))
                keptNew.push_back(s);
        if (keptOld.size() != keptNew.size())
            return fail("section counts do not add up");
        for (IndexPath path : update.deletedRows)
            if (indexPathSection(path) >= static_cast<std::int64_t>(rows.size()) ||
                indexPathRow(path) >= static_cast<std::int64_t>(rows[indexPathSection(path)].size()))
                return fail("a deleted row is outside the old rows");
        std::map<IndexPath, std::string> movedIn;
        for (const auto& [from, to] : update.moves) {
            const auto s = indexPathSection(from), r = indexPathRow(from);
            if (s >= static_cast<std::int64_t>(rows.size()) || r >= static_cast<std::int64_t>(rows[s].size()))
                return fail("a move starts outside the old rows");
            movedIn[to] = rows[s][r];
        }
        Rows next(source.size());
        for (std::size_t k = 0; k < keptOld.size(); ++k) {
            const std::size_t o = keptOld[k], n = keptNew[k];
            std::vector<std::string> staying;
            for (std::size_t r = 0; r < rows[o].size(); ++r) {
                const IndexPath path = makeIndexPath(static_cast<std::int64_t>(o), static_cast<std::int64_t>(r));
                if (!update.deletedRows.contains(path) && !movedFrom.contains(path))
                    staying.push_back(rows[o][r]);
            }
            std::size_t taken = 0;
            for (std::size_t r = 0; r < source[n].size(); ++r) {
                const IndexPath path = makeIndexPath(static_cast<std::int64_t>(n), static_cast<std::int64_t>(r));
                if (update.insertedRows.contains(path))
                    next[n].push_back(source[n][r]);
                else if (movedIn.contains(path))
                    next[n].push_back(movedIn[path]);
                else if (taken < staying.size())
                    next[n].push_back(staying[taken++]);
                else
                    return fail("a section has more rows than its old rows and insertions give");
            }
            if (taken != staying.size())
                return fail("a section has fewer rows than its old rows and insertions give");
        }
        for (std::size_t s = 0; s < source.size(); ++s) {
            if (!update.insertedSections.contains(static_cast<std::int64_t>(s)))
                continue;
            for (std::size_t r = 0; r < source[s].size(); ++r) {
                const IndexPath path = makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r));
                next[s].push_back(movedIn.contains(path) ? movedIn[path] : source[s][r]);
            }
        }
        // Identity must come out as the data source has it; a row left in the wrong place shows stale content.
        if (next != source)
            return fail("the rows after the update are not the data source's rows");
        // A given map is all the table asks where a row went, so it must follow every row that stays or moves.
        if (update.oldToNew) {
            for (std::size_t s = 0; s < rows.size(); ++s) {
                for (std::size_t r = 0; r < rows[s].size(); ++r) {
                    const IndexPath from = makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r));
                    const bool gone =
                        update.deletedRows.contains(from) ||
                        (update.deletedSections.contains(static_cast<std::int64_t>(s)) && !movedFrom.contains(from));
                    const auto found = update.oldToNew->find(from);
                    if (gone != (found == update.oldToNew->end()))
                        return fail("the old-to-new map misses a surviving row or names a deleted one");
                    if (gone)
                        continue;
                    const IndexPath to = found->second;
                    const auto ts = indexPathSection(to), tr = indexPathRow(to);
                    if (ts < 0 || ts >= static_cast<std::int64_t>(next.size()) || tr < 0 ||
                        tr >= static_cast<std::int64_t>(next[ts].size()))
                        return fail("the old-to-new map points outside the new rows");
                    if (next[indexPathSection(to)][indexPathRow(to)] != rows[s][r] || !update.newToOld ||
                        update.newToOld->at(to) != from)
                        return fail("the index-path maps send a row elsewhere than it went");
                }
            }
        }
        rows = std::move(next);
    }
};

} // namespace tarvel::test
