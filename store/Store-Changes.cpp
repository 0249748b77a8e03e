/*
 * Tells whether a change set is empty and applies one to a table, through an updater prepared
 * beforehand or else one built and prepared on the spot.
 */
#include "store/Store-Changes.h"

namespace tarvel {

bool Store::Changes::isEmpty() const {
    return insertRows.empty() && deleteRows.empty() && moveRows.empty() && reloadRows.empty() &&
           insertSections.empty() && deleteSections.empty() && moveSections.empty() && reloadSections.empty();
}

void Store::Changes::apply(Table& table) const {
    std::shared_ptr<Updater> updater = preparedUpdater;
    // A prepared updater is used as it stands; the lists are not read here, so changing them
    // afterwards does not reach the table.
    if (!updater) {
        updater = table.makeUpdater();
        updater->setIsInitialLoad(isInitialLoad);
        updater->setIndexPathUpdates(oldToNewIndexPathUpdates, newToOldIndexPathUpdates);
        updater->appendReloadRows(reloadRows);
        // The set sorts the section numbers and drops duplicates: 3, 1, 3 becomes 1, 3.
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
