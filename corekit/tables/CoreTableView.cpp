#include "corekit/tables/CoreTableView.h"

#include "corekit/tables/CoreTableViewLayout-Cache.h"

namespace tarvel::corekit::tables {

std::shared_ptr<CoreTableView> CoreTableView::create(CoreTableViewStyle style, ui::Rect frame) {
    auto table = make<CoreTableView>(style, frame);
    // Both hold the table weakly, which needs its owner.
    table->m_layout = std::make_unique<CoreTableViewLayout>(table);
    table->renewData();
    return table;
}

CoreTableView::CoreTableView(CoreTableViewStyle style, ui::Rect frame)
    : CoreScrollView(frame), m_style(tableViewStyleFromRawValue(static_cast<std::int64_t>(style))) {
}

CoreTableView::~CoreTableView() = default;

void CoreTableView::renewData() {
    m_data = std::make_unique<CoreTableViewData>(std::static_pointer_cast<CoreTableView>(shared_from_this()),
                                                 m_dataSource, delegate());
}

} // namespace tarvel::corekit::tables
