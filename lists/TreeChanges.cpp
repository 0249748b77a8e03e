#include "lists/TreeChanges.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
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

// How far past the walk's next old row a new row is looked for: far enough for the few rows one edit takes out at
// one place (a feed moved away beside one deleted), short enough that a row that is new costs little.
constexpr std::size_t kLookahead = 8;

// Rows left to the lookup are found through their ids where they lie, so building the table copies no text. The
// hash reads the one text that names most rows (the stream, else a header's section): rows with equal ids hash
// alike, and the rows of one column share the account.
struct IdHash {
    std::size_t operator()(const Stream::Object::ID* id) const {
        std::hash<std::string_view> text;
        std::size_t seed = text(id->stream ? std::string_view(*id->stream) : std::string_view(id->section));
        if (id->parent)
            seed ^= text(*id->parent) * 0x9E3779B97F4A7C15ULL;
        return seed ^ static_cast<std::size_t>(id->type);
    }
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

    // Rows by identity. Most rows of a kept section are the old section's rows in order, give or take the few an
    // edit took out or put in at one place: walking both sections side by side, a new row is looked for among the
    // next old rows, and one that is not there (or whose successor is the next old row, as after an insert) is left
    // to a lookup by id among the old rows still unpaired (the first of them when an id is listed twice). Each old
    // row is thus moved at most once and each new place filled once, and the moves are entered in the order of their
    // old places, so the ordered map only ever appends.
    std::vector<std::size_t> firstRow(from.size()); // each old section's start among the old rows, flattened
    std::size_t oldCount = 0;
    for (std::size_t s = 0; s < from.size(); ++s) {
        firstRow[s] = oldCount;
        oldCount += from[s].size();
    }
    std::vector<IndexPath> target(oldCount, kNoIndexPath); // where each old row went
    std::vector<IndexPath> pending;                        // new places not paired by the walk
    for (std::size_t s = 0; s < to.size(); ++s) {
        const auto& rows = to[s];
        if (!keptFrom[s]) {
            for (std::size_t r = 0; r < rows.size(); ++r)
                pending.push_back(makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r)));
            continue;
        }
        const auto& old = from[*keptFrom[s]];
        const std::size_t base = firstRow[*keptFrom[s]];
        std::size_t next = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const IndexPath path = makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r));
            const auto& id = rows[r].id;
            std::size_t found = next;
            if (found < old.size() && !(old[found].id == id)) {
                // A row put in just before the next old one goes to the lookup; else the next few old rows are tried.
                const bool putIn = r + 1 < rows.size() && rows[r + 1].id == old[next].id;
                const std::size_t end = putIn ? next + 1 : std::min(old.size(), next + 1 + kLookahead);
                do
                    ++found;
                while (found < end && !(old[found].id == id));
                if (found == end)
                    found = old.size();
            }
            if (found < old.size()) {
                target[base + found] = path;
                next = found + 1;
            } else {
                pending.push_back(path);
            }
        }
    }
    if (!pending.empty()) {
        std::unordered_map<const Stream::Object::ID*, std::size_t, IdHash, IdEqual> unpaired; // keys into `from`
        for (std::size_t s = 0; s < from.size(); ++s)
            for (std::size_t r = 0; r < from[s].size(); ++r)
                if (target[firstRow[s] + r] == kNoIndexPath)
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
            if (const IndexPath went = target[firstRow[s] + r]; went != kNoIndexPath)
                changes.moveRows.emplace_hint(changes.moveRows.end(), path, went);
            else
                changes.deleteRows.push_back(path);
        }
    return changes;
}

} // namespace tarvel::lists
