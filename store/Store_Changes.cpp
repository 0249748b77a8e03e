#include "store/Store_Changes.h"

#include "platform/support/Check.h"

namespace tarvel {
namespace {

IndexPath shifted(IndexPath path, std::int64_t n) {
    const std::int64_t section = indexPathSection(path);
    return makeIndexPath(section < 0 ? section : section + n, indexPathRow(path));
}

template <typename Map, typename Shift> Map shiftedMap(const Map& map, Shift shift) {
    Map result;
    for (const auto& [from, to] : map)
        result.emplace(shift(from), shift(to));
    return result;
}

} // namespace

bool Store::Changes::isEmpty() const {
    return insertRows.empty() && deleteRows.empty() && moveRows.empty() && reloadRows.empty() &&
           insertSections.empty() && deleteSections.empty() && moveSections.empty() && reloadSections.empty();
}

void Store::Changes::offsetSections(std::int64_t n) {
    TARVEL_CHECK(n >= 0);
    for (auto* rows : {&insertRows, &deleteRows, &reloadRows})
        for (auto& path : *rows)
            path = shifted(path, n);
    moveRows = shiftedMap(moveRows, [n](IndexPath path) { return shifted(path, n); });
    for (auto* sections : {&insertSections, &deleteSections, &reloadSections})
        for (auto& section : *sections)
            section += n;
    moveSections = shiftedMap(moveSections, [n](std::int64_t section) { return section + n; });
    newToOldIndexPathUpdates.reset();
    oldToNewIndexPathUpdates.reset();
    preparedUpdater.reset();
}

void Store::Changes::apply(Table& table) const {
    std::shared_ptr<Updater> updater = preparedUpdater;
    if (!updater) {
        updater = table.makeUpdater();
        updater->setIsInitialLoad(isInitialLoad);
        updater->setIndexPathUpdates(oldToNewIndexPathUpdates, newToOldIndexPathUpdates);
        updater->appendReloadRows(reloadRows);
        updater->insertSections(std::set<std::int64_t>(insertSections.begin(), insertSections.end()));
        updater->insertRows(insertRows);
        for (const auto& [from, to] : moveRows)
            updater->moveRow(from, to);
        updater->deleteSections(std::set<std::int64_t>(deleteSections.begin(), deleteSections.end()));
        updater->deleteRows(deleteRows);
        updater->prepare();
    }
    table.performUpdates(updater);
}

} // namespace tarvel
