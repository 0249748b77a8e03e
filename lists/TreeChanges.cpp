#include "lists/TreeChanges.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace tarvel::lists {
namespace {

// A section's identity: its header's row id; the first section, which has no header, is the one without.
std::optional<Stream::Object::ID> sectionKey(const Tree& tree, std::size_t section) {
    if (section == 0 || tree[section].empty())
        return std::nullopt;
    return tree[section].front().id;
}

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
    std::optional<std::size_t> lastKept;
    for (std::size_t s = 0; s < to.size(); ++s) {
        const auto found = oldSections.find(sectionKey(to, s));
        if (found != oldSections.end() && (!lastKept || found->second > *lastKept)) {
            kept[found->second] = true;
            lastKept = found->second;
        } else {
            changes.insertSections.push_back(static_cast<std::int64_t>(s));
        }
    }
    for (std::size_t s = 0; s < from.size(); ++s)
        if (!kept[s])
            changes.deleteSections.push_back(static_cast<std::int64_t>(s));

    // Rows by identity.
    std::unordered_map<Stream::Object::ID, IndexPath> oldRows;
    for (std::size_t s = 0; s < from.size(); ++s)
        for (std::size_t r = 0; r < from[s].size(); ++r)
            oldRows.try_emplace(from[s][r].id,
                                makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r)));
    std::unordered_set<Stream::Object::ID> stays;
    stays.reserve(oldRows.size());
    for (std::size_t s = 0; s < to.size(); ++s) {
        for (std::size_t r = 0; r < to[s].size(); ++r) {
            const IndexPath path = makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r));
            const auto found = oldRows.find(to[s][r].id);
            if (found == oldRows.end()) {
                changes.insertRows.push_back(path);
                continue;
            }
            // A row listed twice in the new tree moves once; the second place is new.
            if (!stays.insert(found->first).second) {
                changes.insertRows.push_back(path);
                continue;
            }
            changes.moveRows.emplace(found->second, path);
        }
    }
    for (std::size_t s = 0; s < from.size(); ++s)
        for (std::size_t r = 0; r < from[s].size(); ++r) {
            const IndexPath path = makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r));
            const auto found = oldRows.find(from[s][r].id);
            if (found->second != path || !stays.contains(from[s][r].id))
                changes.deleteRows.push_back(path);
        }
    return changes;
}

} // namespace tarvel::lists
