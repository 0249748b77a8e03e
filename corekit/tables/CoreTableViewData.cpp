#include "corekit/tables/CoreTableViewData.h"

#include <algorithm>

#include "platform/foundation/Localization.h"

namespace tarvel::corekit::tables {

CoreTableViewData::CoreTableViewData(std::weak_ptr<CoreTableView> tableView,
                                     std::weak_ptr<CoreTableViewDataSource> dataSource,
                                     const std::shared_ptr<CoreScrollViewDelegate>& delegate)
    : m_tableView(std::move(tableView)), m_dataSource(std::move(dataSource)),
      m_delegate(std::dynamic_pointer_cast<CoreTableViewDelegate>(delegate)) {
}

std::int64_t CoreTableViewData::numberOfSections() {
    auto table = m_tableView.lock();
    auto source = m_dataSource.lock();
    if (!table || !source)
        return 0;
    if (!m_numberOfSections)
        // A negative count from the data source would make every later loop over the sections run backwards.
        m_numberOfSections = std::max<std::int64_t>(0, source->numberOfSectionsIn(*table).value_or(0));
    return *m_numberOfSections;
}

std::int64_t CoreTableViewData::numberOfRowsInSection(std::int64_t section) {
    // Answered from the counts without taking references: a screen reader's sync asks this for every row on screen
    // each frame.
    if (m_rowsInSection && !m_tableView.expired() && !m_dataSource.expired())
        return section >= 0 && section < static_cast<std::int64_t>(m_rowsInSection->size())
                   ? (*m_rowsInSection)[static_cast<std::size_t>(section)]
                   : 0;
    auto table = m_tableView.lock();
    auto source = m_dataSource.lock();
    if (!table || !source)
        return 0;
    if (!m_rowsInSection) {
        const std::int64_t sections = numberOfSections();
        std::vector<std::int64_t> rows;
        rows.reserve(static_cast<std::size_t>(sections));
        for (std::int64_t s = 0; s < sections; ++s)
            rows.push_back(std::max<std::int64_t>(0, source->numberOfRowsInSection(*table, s)));
        m_rowsInSection = std::move(rows);
        // Every row publishes its list's length ("3 of 12"), and rows the layout keeps where they are are not told.
        platform::noteComposedTextsChanged();
    }
    if (section < 0 || section >= static_cast<std::int64_t>(m_rowsInSection->size()))
        return 0;
    return (*m_rowsInSection)[static_cast<std::size_t>(section)];
}

} // namespace tarvel::corekit::tables
