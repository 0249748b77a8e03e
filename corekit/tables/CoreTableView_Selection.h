#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewTypes.h"

namespace tarvel::corekit::tables {

// One user-driven selection change: from a mouse down to its mouse up, or one keyboard or list command. It gathers
// the row under the pointer as the highlighted one and, on commit, asks the delegate and reports what changed. While
// it runs the old selection is not drawn as selected. Thread: main.
class CoreTableView::Selection {
public:
    explicit Selection(const std::shared_ptr<CoreTableView>& tableView);

    // The row under the pointer, or none.
    void select(std::optional<IndexPath> indexPath);
    // Applies the change and tells the delegate.
    void commit();
    // Ends without a change: the highlight goes and the old selection is drawn selected again.
    void abandon();

    std::vector<IndexPath> indexPathsForSelectedRows;
    std::optional<IndexPath> indexPathForHighlightedRow;
    std::vector<IndexPath> prev_indexPathsForSelectedRows;

private:
    std::weak_ptr<CoreTableView> m_tableView;
};

} // namespace tarvel::corekit::tables
