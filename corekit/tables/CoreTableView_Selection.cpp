/*
 * Changes which rows of a table are selected, by two routes. Commands such as selectNext go
 * through runSelection, which makes a Selection, lets it highlight the target and commits it,
 * asking and telling the delegate on the way. The scrolling selectRow and the two mark methods
 * write the table's list directly, without a Selection. m_selecting is set while runSelection
 * works, so a stepping command called from a delegate callback returns at once and cannot start a
 * second change inside the first.
 */
#include "corekit/tables/CoreTableView_Selection.h"

#include <algorithm>

#include "corekit/tables/CoreTableView.h"

namespace tarvel::corekit::tables {

namespace {
bool contains(const std::vector<IndexPath>& rows, IndexPath row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}
} // namespace

// Takes the table's rows twice: one list follows the pointer, the other stays as the baseline
// commit compares with. Only the cells are changed here; the table's own list stays intact until
// commit, which is what lets abandon restore it.
CoreTableView::Selection::Selection(const std::shared_ptr<CoreTableView>& tableView)
    : indexPathsForSelectedRows(tableView->indexPathsForSelectedRows()),
      prev_indexPathsForSelectedRows(tableView->indexPathsForSelectedRows()), m_tableView(tableView) {
    for (IndexPath row : prev_indexPathsForSelectedRows)
        tableView->setCellSelected(row, false);
}

void CoreTableView::Selection::select(std::optional<IndexPath> indexPath) {
    auto table = m_tableView.lock();
    // Staying on the highlighted row returns early, so the delegate is not asked again for each
    // pointer move within it.
    if (!table || (indexPath && indexPath == indexPathForHighlightedRow))
        return;
    const std::optional<IndexPath> before = indexPathForHighlightedRow;
    auto delegate = table->tableLayout().tableDelegate();
    // A delegate that gives no answer allows the highlight. A refused row is treated like no row:
    // the pending selection becomes empty, and a commit would then deselect the old rows.
    if (indexPath && (!delegate || delegate->shouldHighlightRowAt(*table, *indexPath).value_or(true))) {
        table->highlightRow(*indexPath);
        indexPathForHighlightedRow = indexPath;
        indexPathsForSelectedRows = {*indexPath};
    } else {
        indexPathForHighlightedRow.reset();
        indexPathsForSelectedRows.clear();
    }
    if (before && before != indexPathForHighlightedRow)
        table->unhighlightRow(*before);
}

// With row 2 selected and row 5 highlighted, selected and added become {5} and deselected becomes
// {2}. Both will-calls come before the table's list changes, both did-calls after it.
void CoreTableView::Selection::commit() {
    auto table = m_tableView.lock();
    if (!table)
        return;
    if (indexPathForHighlightedRow)
        table->unhighlightRow(*indexPathForHighlightedRow);
    auto delegate = table->tableLayout().tableDelegate();
    std::vector<IndexPath> selected, added, deselected;
    for (IndexPath row : indexPathsForSelectedRows) {
        // A row that was selected before is kept without asking the delegate and does not count as
        // added.
        if (contains(prev_indexPathsForSelectedRows, row)) {
            selected.push_back(row);
            continue;
        }
        // The delegate may name another row: answering 6 for 5 stores and reports 6. An empty
        // answer means the row itself, not a refusal.
        const IndexPath chosen = delegate ? delegate->willSelectRowAt(*table, row).value_or(row) : row;
        selected.push_back(chosen);
        added.push_back(chosen);
    }
    for (IndexPath row : prev_indexPathsForSelectedRows)
        if (!contains(selected, row))
            deselected.push_back(delegate ? delegate->willDeselectRowAt(*table, row).value_or(row) : row);

    // Stored before the did-calls, so a delegate that reads the table's selection from one of them
    // sees the new rows.
    table->setIndexPathsForSelectedRows(selected);
    for (IndexPath row : deselected) {
        table->setCellSelected(row, false);
        // Fetched again for each row, so a delegate replaced during an earlier callback is not
        // called.
        if (auto current = table->tableLayout().tableDelegate())
            current->didDeselectRowAt(*table, row);
    }
    for (IndexPath row : selected) {
        // Kept rows need this too, since the constructor took the selected look from their cells.
        table->setCellSelected(row, true);
        // When row 2 is clicked while {2} is selected, added is empty and nothing is reported
        // here; the loop below makes the report.
        if (contains(added, row))
            if (auto current = table->tableLayout().tableDelegate())
                current->didSelectRowAt(*table, row);
    }
    // The selected row clicked again is reported once more.
    if (!selected.empty() && selected == prev_indexPathsForSelectedRows)
        for (IndexPath row : selected) {
            table->setCellSelected(row, true);
            if (auto current = table->tableLayout().tableDelegate())
                current->didSelectRowAt(*table, row);
        }
}

void CoreTableView::Selection::abandon() {
    auto table = m_tableView.lock();
    if (!table)
        return;
    if (indexPathForHighlightedRow)
        table->unhighlightRow(*indexPathForHighlightedRow);
    indexPathForHighlightedRow.reset();
    // Reads the table's list and not this object's, which select may have changed or emptied.
    for (IndexPath row : table->indexPathsForSelectedRows())
        table->setCellSelected(row, true);
}

// The table's selection operations.

void CoreTableView::setCellSelected(IndexPath indexPath, bool selected) {
    const auto& cells = m_layout->cellForIndexPath();
    // A row without a cell is skipped; its selection lives only in the table's list. The
    // comparison spares the cell a call that would change nothing.
    if (auto it = cells.find(indexPath); it != cells.end() && it->second->isSelected() != selected)
        it->second->setSelected(selected);
}

// Select and commit in one go; no row means clear the selection. The table must be owned by a
// shared_ptr.
void CoreTableView::runSelection(std::optional<IndexPath> indexPath) {
    m_selecting = std::make_shared<Selection>(std::static_pointer_cast<CoreTableView>(shared_from_this()));
    // A second owner keeps the object alive through commit even if a callback resets m_selecting.
    const auto selection = m_selecting;
    selection->select(indexPath);
    selection->commit();
    m_selecting.reset();
}

// Looks only at the front of the list: with rows 2 and 5 selected in that order, row 5 gives
// false.
bool CoreTableView::isFirstSelectedRow(IndexPath indexPath) const {
    return !m_indexPathsForSelectedRows.empty() && m_indexPathsForSelectedRows.front() == indexPath;
}

std::optional<IndexPath> CoreTableView::selectRow(IndexPath indexPath, int direction) {
    if (m_selecting)
        return std::nullopt;
    // A direction of 1 or -1 raises one flag and other values raise neither. The flags stay up
    // while the delegate is called and drop before the return.
    selectingNext = direction == 1;
    selectingPrevious = direction == -1;
    std::optional<IndexPath> result;
    // Already selected at the front counts as success, but no change runs and the delegate hears
    // nothing.
    if (isFirstSelectedRow(indexPath)) {
        result = indexPath;
    } else {
        const auto section = indexPathSection(indexPath), row = indexPathRow(indexPath);
        // Indexes outside the table give an empty result: a section of 3 rows accepts 0 to 2.
        if (section >= 0 && section < numberOfSections() && row >= 0 && row < numberOfRowsInSection(section)) {
            runSelection(indexPath);
            result = indexPath;
        }
    }
    selectingNext = selectingPrevious = false;
    return result;
}

std::optional<IndexPath> CoreTableView::selectStep(bool& flag, bool down) {
    if (m_selecting)
        return std::nullopt;
    // The flag is one of the table's own members, passed by reference, and is up both for the
    // search and for the delegate calls. Without a target the selection stays as it is.
    flag = true;
    const auto target = down ? nextIndexPath() : previousIndexPath();
    if (target)
        runSelection(target);
    flag = false;
    return target;
}

std::optional<IndexPath> CoreTableView::selectNext() {
    return selectStep(selectingNext, true);
}

std::optional<IndexPath> CoreTableView::selectPrevious() {
    return selectStep(selectingPrevious, false);
}

void CoreTableView::selectLast() {
    if (m_selecting)
        return;
    selectingLast = true;
    // Skipped when the last row is already at the front of the selection, so repeating the command
    // does not report it again.
    if (const auto last = lastIndexPath(); last && !isFirstSelectedRow(*last))
        runSelection(last);
    selectingLast = false;
}

void CoreTableView::selectFirst() {
    if (m_selecting)
        return;
    selectingFirst = true;
    const IndexPath first = makeIndexPath(0, 0);
    // The row counts are checked first because makeIndexPath(0, 0) names a row even in an empty
    // table.
    if (numberOfSections() > 0 && numberOfRowsInSection(0) > 0 && !isFirstSelectedRow(first))
        runSelection(first);
    selectingFirst = false;
}

void CoreTableView::deselectAll() {
    // Goes through a full commit, so the delegate hears of each row that is deselected.
    if (!m_selecting)
        runSelection(std::nullopt);
}

void CoreTableView::selectRow(IndexPath indexPath, bool scrollsToTop) {
    setIndexPathsForSelectedRows({indexPath});
    const auto& cells = m_layout->cellForIndexPath();
    // The row is stored above even when it has no cell yet; a cell that exists loses its highlight
    // before it is drawn selected.
    if (auto it = cells.find(indexPath); it != cells.end()) {
        it->second->setHighlighted(false);
        it->second->setSelected(true);
    }
    if (scrollsToTop)
        scrollToShowAtOnce(indexPath, kRowVisibleMargin);
}

void CoreTableView::markRowSelected(std::optional<IndexPath> indexPath) {
    if (!allowsSelection || !indexPath || contains(m_indexPathsForSelectedRows, *indexPath))
        return;
    // Only the front row makes way: marking 5 turns {2} into {5}, but {2, 4} into {4, 5}.
    if (!m_indexPathsForSelectedRows.empty())
        markRowDeselected(m_indexPathsForSelectedRows.front());
    std::vector<IndexPath> rows = m_indexPathsForSelectedRows;
    rows.push_back(*indexPath);
    setIndexPathsForSelectedRows(rows);
    // Sorting puts the lowest row at the front, which is the one isFirstSelectedRow compares with:
    // {6} plus 1 ends as {1, 6}.
    std::sort(rows.begin(), rows.end());
    setIndexPathsForSelectedRows(std::move(rows));
    setCellSelected(*indexPath, true);
}

void CoreTableView::markRowDeselected(IndexPath indexPath) {
    if (!allowsSelection || !contains(m_indexPathsForSelectedRows, indexPath))
        return;
    std::vector<IndexPath> rows = m_indexPathsForSelectedRows;
    // The contains check above guarantees that find succeeds; erasing at end() would be undefined.
    rows.erase(std::find(rows.begin(), rows.end(), indexPath));
    setIndexPathsForSelectedRows(std::move(rows));
    setCellSelected(indexPath, false);
}

} // namespace tarvel::corekit::tables
