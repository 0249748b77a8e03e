#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "corekit/tables/CoreTableViewDataSource.h"
#include "corekit/tables/CoreTableViewDelegate.h"

namespace tarvel::corekit::tables {

// The section and row counts of one state of a table's data: made on every reload and applied update, never
// refreshed, so the table keeps answering the counts its geometry was built from while the data source moves on.
// Counts are asked lazily, each once. A table or data source that is gone counts as empty. Thread: main.
class CoreTableViewData final {
public:
    // The table's data source, and its scroll-view delegate when that is a table delegate; all held weakly.
    CoreTableViewData(std::weak_ptr<CoreTableView> tableView, std::weak_ptr<CoreTableViewDataSource> dataSource,
                      const std::shared_ptr<CoreScrollViewDelegate>& delegate);

    std::int64_t numberOfSections();
    // 0 for a section outside 0 ..< numberOfSections.
    std::int64_t numberOfRowsInSection(std::int64_t section);

    std::shared_ptr<CoreTableView> tableView() const { return m_tableView.lock(); }
    std::shared_ptr<CoreTableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    std::shared_ptr<CoreTableViewDelegate> delegate() const { return m_delegate.lock(); }

private:
    std::weak_ptr<CoreTableView> m_tableView;
    std::weak_ptr<CoreTableViewDataSource> m_dataSource;
    std::weak_ptr<CoreTableViewDelegate> m_delegate;
    std::optional<std::int64_t> m_numberOfSections;
    std::optional<std::vector<std::int64_t>> m_rowsInSection;
};

} // namespace tarvel::corekit::tables
