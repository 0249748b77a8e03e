/*
 * Translates row and section positions between the data before a change and the data after it.
 * Edits are collected in two maps, removals under old positions and insertions under new ones,
 * with a move entered in both. prepare sorts their keys and builds a mirrored updater, which
 * answers the questions from new to old with the same code. It has to follow the last edit,
 * because the mirror is built once and copies the sorted keys. Lookups count the removals before a
 * position and then the insertions up to it, and most results are remembered in both directions.
 */
#include "corekit/tables/CoreTableViewLayout_Updater.h"

#include <algorithm>

namespace tarvel::corekit::tables {

namespace {

using Update = CoreTableViewLayout::Updater::Update;
using Action = CoreTableViewLayout::Updater::Action;
constexpr auto kAutomatic = CoreTableViewRowAnimation::automatic;

const Update* find(const std::unordered_map<IndexPath, Update>& map, IndexPath key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

std::vector<IndexPath> sortedKeys(const std::unordered_map<IndexPath, Update>& map) {
    std::vector<IndexPath> keys;
    keys.reserve(map.size());
    for (const auto& [key, update] : map)
        keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

CoreTableViewLayout::Updater::~Updater() {
    // A reversed updater can have its own reversed updater, and so on: release the chain in a loop, not by
    // recursion through the destructors.
    std::shared_ptr<Updater> next = std::move(m_reversedUpdater);
    // Goes on only while this is the sole owner; a link held elsewhere keeps itself and the rest
    // of the chain. Each link loses its successor before it is destroyed, so its own destructor
    // finds nothing to release.
    while (next && next.use_count() == 1) {
        std::shared_ptr<Updater> after = std::move(next->m_reversedUpdater);
        next = std::move(after);
    }
}

// Insertions exist only in the new data, hence no old position. Entering the same row twice leaves
// the later entry.
void CoreTableViewLayout::Updater::insertRows(const std::vector<IndexPath>& rows, CoreTableViewRowAnimation animation) {
    for (IndexPath row : rows)
        m_to[row] = Update{Action::insert, animation, kNoIndexPath, row};
}

void CoreTableViewLayout::Updater::deleteRows(const std::vector<IndexPath>& rows, CoreTableViewRowAnimation animation) {
    for (IndexPath row : rows)
        m_from[row] = Update{Action::deletion, animation, row, kNoIndexPath};
}

void CoreTableViewLayout::Updater::insertSections(const std::set<std::int64_t>& sections,
                                                  CoreTableViewRowAnimation animation) {
    for (std::int64_t section : sections) {
        const IndexPath key = sectionIndexPath(section);
        m_to[key] = Update{Action::insert, animation, kNoIndexPath, key};
    }
}

void CoreTableViewLayout::Updater::deleteSections(const std::set<std::int64_t>& sections,
                                                  CoreTableViewRowAnimation animation) {
    for (std::int64_t section : sections) {
        const IndexPath key = sectionIndexPath(section);
        m_from[key] = Update{Action::deletion, animation, key, kNoIndexPath};
    }
}

// These maps take precedence over all counting. They need to be set before the mirror is built,
// which receives them swapped.
void CoreTableViewLayout::Updater::setIndexPathUpdates(SharedIndexPathMap oldToNew, SharedIndexPathMap newToOld) {
    m_oldToNew = std::move(oldToNew);
    m_newToOld = std::move(newToOld);
}

void CoreTableViewLayout::Updater::appendReloadRows(const std::vector<IndexPath>& rows) {
    m_reloadRows.insert(m_reloadRows.end(), rows.begin(), rows.end());
}

void CoreTableViewLayout::Updater::insertSections(const std::set<std::int64_t>& sections) {
    insertSections(sections, kAutomatic);
}

void CoreTableViewLayout::Updater::insertRows(const std::vector<IndexPath>& rows) {
    insertRows(rows, kAutomatic);
}

// The pair goes straight into the cache as well, so a lookup of the old position returns the
// target without counting.
void CoreTableViewLayout::Updater::moveRow(IndexPath from, IndexPath to) {
    const Update move{Action::move, kAutomatic, from, to};
    m_from[from] = move;
    m_to[to] = move;
    m_cached[from] = to;
}

void CoreTableViewLayout::Updater::deleteSections(const std::set<std::int64_t>& sections) {
    deleteSections(sections, kAutomatic);
}

void CoreTableViewLayout::Updater::deleteRows(const std::vector<IndexPath>& rows) {
    deleteRows(rows, kAutomatic);
}

void CoreTableViewLayout::Updater::prepare() {
    // Sorted before the mirror is made, since it takes these two lists over in exchanged roles.
    m_sortedFrom = sortedKeys(m_from);
    m_sortedTo = sortedKeys(m_to);
    makeReversedUpdater();
    // Also covers pairs that were cached when the mirror already existed and makeReversedUpdater
    // returned at once.
    for (const auto& [old, path] : m_cached)
        m_reversedUpdater->m_cached[path] = old;
}

void CoreTableViewLayout::Updater::makeReversedUpdater() {
    // Built once and then kept, so edits made afterwards do not reach it.
    if (m_reversedUpdater)
        return;
    auto reversed = std::make_shared<Updater>();
    // A deletion seen backwards is an insertion at the same path, and a move swaps its ends. Moves
    // are finished here for both sides, which is why the second loop skips them.
    for (const auto& [key, update] : m_from) {
        if (update.action == Action::move) {
            const Update back{Action::move, kAutomatic, update.to, update.from};
            reversed->m_from[update.to] = back;
            reversed->m_to[update.from] = back;
            if (!isSectionIndexPath(update.from))
                reversed->m_cached[update.to] = update.from;
        } else if (isSectionIndexPath(key)) {
            reversed->insertSections({indexPathSection(key)}, kAutomatic);
        } else {
            reversed->insertRows({key}, kAutomatic);
        }
    }
    for (const auto& [key, update] : m_to) {
        if (update.action == Action::move)
            continue;
        if (isSectionIndexPath(key))
            reversed->deleteSections({indexPathSection(key)}, kAutomatic);
        else
            reversed->deleteRows({key}, kAutomatic);
    }
    reversed->m_sortedFrom = m_sortedTo;
    reversed->m_sortedTo = m_sortedFrom;
    reversed->m_oldToNew = m_newToOld;
    reversed->m_newToOld = m_oldToNew;
    m_reversedUpdater = std::move(reversed);
}

// True for a section key, and also for a key that is the target of a move whose source was a
// section.
bool CoreTableViewLayout::Updater::insertsSection(IndexPath key) const {
    if (isSectionIndexPath(key))
        return true;
    const Update* update = find(m_to, key);
    return update && update->action == Action::move && isSectionIndexPath(update->from);
}

// Stores the pair in the mirror too, so asking for the way back needs no counting.
void CoreTableViewLayout::Updater::remember(IndexPath old, IndexPath path) {
    m_cached[old] = path;
    makeReversedUpdater();
    m_reversedUpdater->m_cached[path] = old;
}

// Each section inserted (or moved in) at or above the section moves it one further down.
std::int64_t CoreTableViewLayout::Updater::afterInsertedSections(std::int64_t section) const {
    // Compared with the running value, not the original. With sections 0 and 2 inserted, old
    // section 1 becomes 2 at the first key and 3 at the second. The early exit needs sorted keys.
    for (IndexPath key : m_sortedTo) {
        if (!insertsSection(key))
            continue;
        if (indexPathSection(key) > section)
            break;
        ++section;
    }
    return section;
}

std::optional<IndexPath> CoreTableViewLayout::Updater::sectionMapping(IndexPath sectionKey) const {
    // A section that was itself deleted or moved has its answer in its own entry, and counting
    // applies to the others.
    if (const Update* own = find(m_from, sectionKey))
        return own->action == Action::deletion ? std::nullopt : std::optional<IndexPath>(own->to);
    const std::int64_t section = indexPathSection(sectionKey);
    std::int64_t mapped = section;
    // Removed and moved-away sections above close up. Section 4 with section 1 removed becomes 3,
    // and a section inserted at 0 makes it 4 again.
    for (IndexPath key : m_sortedFrom) {
        if (!isSectionIndexPath(key))
            continue;
        if (indexPathSection(key) >= section)
            break;
        --mapped;
    }
    return sectionIndexPath(afterInsertedSections(mapped));
}

std::optional<IndexPath> CoreTableViewLayout::Updater::newIndexPathForOld(IndexPath old) {
    // With explicit maps a position that is not listed counts as gone, and neither the cache nor
    // the edits are consulted.
    if (m_oldToNew) {
        auto it = m_oldToNew->find(old);
        return it == m_oldToNew->end() ? std::nullopt : std::optional<IndexPath>(it->second);
    }
    if (auto it = m_cached.find(old); it != m_cached.end())
        return it->second;

    if (isSectionIndexPath(old)) {
        auto mapped = sectionMapping(old);
        if (mapped)
            remember(old, *mapped);
        return mapped;
    }

    if (const Update* own = find(m_from, old))
        return own->action == Action::deletion ? std::nullopt : std::optional<IndexPath>(own->to);

    const std::int64_t section = indexPathSection(old);
    const std::int64_t row = indexPathRow(old);
    // The row has no entry of its own here, so its fate depends on its section first.
    if (const Update* whole = find(m_from, sectionIndexPath(section))) {
        if (whole->action == Action::deletion)
            return std::nullopt; // the row's section is gone
        // The section moved: count the row's place in its new section afresh; the section's own key counts once on
        // each side and cancels.
        const std::int64_t target = indexPathSection(whole->to);
        // Row 3 of a moved section that lost its row 1 drops to 1, the section key included. The
        // target's section key lifts it to 2, and a row inserted at 0 to 3.
        std::int64_t mappedRow = row;
        for (IndexPath key : m_sortedFrom)
            if (indexPathSection(key) == section && (isSectionIndexPath(key) || indexPathRow(key) < row))
                --mappedRow;
        for (IndexPath key : m_sortedTo)
            if (indexPathSection(key) == target && indexPathRow(key) <= mappedRow)
                ++mappedRow;
        return makeIndexPath(target, mappedRow);
    }

    // Take row 4 of section 1, with section 0 and rows 1 and 2 of section 1 removed: the loop
    // leaves section 0, row 2. It can stop at the position itself because later removals do not
    // shift it.
    std::int64_t mappedSection = section;
    std::int64_t mappedRow = row;
    // Removals before the row: whole sections above it, and rows above it in its section.
    for (IndexPath key : m_sortedFrom) {
        if (key >= old)
            break;
        if (isSectionIndexPath(key))
            --mappedSection;
        else if (indexPathSection(key) == section)
            --mappedRow;
    }
    // The section must be final before rows are counted, because inserted rows are keyed by their
    // new section.
    mappedSection = afterInsertedSections(mappedSection);
    // Rows inserted at or above it in its new section. Keys are sorted, so the section's rows form one run.
    auto it = std::lower_bound(m_sortedTo.begin(), m_sortedTo.end(), makeIndexPath(mappedSection, 0));
    for (; it != m_sortedTo.end(); ++it) {
        const IndexPath key = *it;
        if (indexPathSection(key) != mappedSection)
            break;
        // A section moved in was counted with the sections and must not push rows down.
        if (insertsSection(key))
            continue;
        // Again against the running row: from row 2, insertions at 0 and 3 give 3 and then 4,
        // while one at 5 ends the loop.
        if (indexPathRow(key) > mappedRow)
            break;
        ++mappedRow;
    }
    const IndexPath mapped = makeIndexPath(mappedSection, mappedRow);
    remember(old, mapped);
    return mapped;
}

// Here an insertion appears as a deletion in the mirror, so a new row has no old position and the
// answer is empty.
std::optional<IndexPath> CoreTableViewLayout::Updater::oldIndexPathForNew(IndexPath path) {
    makeReversedUpdater();
    return m_reversedUpdater->newIndexPathForOld(path);
}

// Sections use the same lookup through their section key, so they share its cache and explicit
// maps.
std::optional<std::int64_t> CoreTableViewLayout::Updater::newSectionForOld(std::int64_t section) {
    auto mapped = newIndexPathForOld(sectionIndexPath(section));
    if (!mapped)
        return std::nullopt;
    return indexPathSection(*mapped);
}

std::optional<std::int64_t> CoreTableViewLayout::Updater::oldSectionForNew(std::int64_t section) {
    makeReversedUpdater();
    return m_reversedUpdater->newSectionForOld(section);
}

} // namespace tarvel::corekit::tables
