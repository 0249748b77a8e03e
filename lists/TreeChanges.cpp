#include "lists/TreeChanges.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvel::lists {
namespace {

// A section's identity: its header's row id; the first section, which has no header, is the one without.
std::optional<Stream::Object::ID> sectionKey(const Tree& tree, std::size_t section) {
    if (section == 0 || tree[section].empty())
        return std::nullopt;
    return tree[section].front().id;
}

// Rows are looked up through their ids where they lie, so building the table copies no text.
struct IdHash {
    std::size_t operator()(const Stream::Object::ID* id) const { return id->hash(); }
};
struct IdEqual {
    bool operator()(const Stream::Object::ID* left, const Stream::Object::ID* right) const { return *left == *right; }
};

} // namespace

bool hasSameRows(const Tree& from, const Tree& to) {
    if (from.size() != to.size())
        return false;
    for (std::size_t s = 0; s < from.size(); ++s) {
        if (from[s].size() != to[s].size())
            return false;
        for (std::size_t r = 0; r < from[s].size(); ++r)
            if (!(from[s][r].id == to[s][r].id))
                return false;
    }
    return true;
}

Store::Changes treeChanges(const Tree& from, const Tree& to) {
    Store::Changes changes;

    // Sections: a table pairs the old sections it keeps with the new ones it does not insert in order, so a section
    // that comes back before one kept ahead of it is deleted and inserted rather than kept.
    std::unordered_map<std::optional<Stream::Object::ID>, std::size_t> oldSections;
    for (std::size_t s = 0; s < from.size(); ++s)
        oldSections.try_emplace(sectionKey(from, s), s);
    std::vector<bool> kept(from.size(), false);
    std::vector<std::optional<std::size_t>> keptFrom(to.size()); // the old section of each kept new one
    std::optional<std::size_t> lastKept;
    for (std::size_t s = 0; s < to.size(); ++s) {
        const auto found = oldSections.find(sectionKey(to, s));
        if (found != oldSections.end() && (!lastKept || found->second > *lastKept)) {
            kept[found->second] = true;
            keptFrom[s] = found->second;
            lastKept = found->second;
        } else {
            changes.insertSections.push_back(static_cast<std::int64_t>(s));
        }
    }
    for (std::size_t s = 0; s < from.size(); ++s)
        if (!kept[s])
            changes.deleteSections.push_back(static_cast<std::int64_t>(s));

    // Rows by identity. Most rows of a kept section are the old section's rows in order, give or take one that
    // left: walking both sections side by side pairs those, and only the rest are looked up by id, among the old rows
    // still unpaired (the first of them when an id is listed twice). Each old row is thus moved at most once and each
    // new place filled once, and the moves are entered in the order of their old places, so the ordered map only
    // ever appends.
    std::vector<std::size_t> firstRow(from.size()); // each old section's start among the old rows, flattened
    std::size_t oldCount = 0;
    for (std::size_t s = 0; s < from.size(); ++s) {
        firstRow[s] = oldCount;
        oldCount += from[s].size();
    }
    std::vector<std::optional<IndexPath>> target(oldCount); // where each old row went
    std::vector<IndexPath> pending;                          // new places not paired by the walk
    for (std::size_t s = 0; s < to.size(); ++s) {
        if (!keptFrom[s]) {
            for (std::size_t r = 0; r < to[s].size(); ++r)
                pending.push_back(makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r)));
            continue;
        }
        const auto& old = from[*keptFrom[s]];
        const std::size_t base = firstRow[*keptFrom[s]];
        std::size_t next = 0;
        for (std::size_t r = 0; r < to[s].size(); ++r) {
            const IndexPath path = makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r));
            const auto& id = to[s][r].id;
            if (next < old.size() && old[next].id == id) {
                target[base + next++] = path;
            } else if (next + 1 < old.size() && old[next + 1].id == id) {
                target[base + next + 1] = path;
                next += 2;
            } else {
                pending.push_back(path);
            }
        }
    }
    if (!pending.empty()) {
        std::unordered_map<const Stream::Object::ID*, std::size_t, IdHash, IdEqual> unpaired; // keys into `from`
        for (std::size_t s = 0; s < from.size(); ++s)
            for (std::size_t r = 0; r < from[s].size(); ++r)
                if (!target[firstRow[s] + r])
                    unpaired.try_emplace(&from[s][r].id, firstRow[s] + r);
        for (IndexPath path : pending) {
            const auto found = unpaired.find(&to[indexPathSection(path)][indexPathRow(path)].id);
            if (found == unpaired.end()) {
                changes.insertRows.push_back(path);
                continue;
            }
            target[found->second] = path;
            unpaired.erase(found);
        }
    }
    for (std::size_t s = 0; s < from.size(); ++s)
        for (std::size_t r = 0; r < from[s].size(); ++r) {
            const IndexPath path = makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r));
            if (const auto& went = target[firstRow[s] + r])
                changes.moveRows.emplace_hint(changes.moveRows.end(), path, *went);
            else
                changes.deleteRows.push_back(path);
        }
    return changes;
}

} // namespace tarvel::lists
