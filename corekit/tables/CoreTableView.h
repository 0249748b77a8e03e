#pragma once

#include <cstdint>
#include <memory>

#include "corekit/base/Reusables.h"
#include "corekit/tables/CoreScrollView.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "corekit/tables/CoreTableViewData.h"
#include "corekit/tables/CoreTableViewDataSource.h"
#include "corekit/tables/CoreTableViewHeaderFooterView.h"
#include "corekit/tables/CoreTableViewLayout.h"
#include "corekit/tables/CoreTableViewTypes.h"

namespace tarvel::corekit::tables {

// The toolkit's list: a scroll view showing rows in sections, asking its data source for counts and rows and its
// delegate (the scroll view's, when it is a table delegate) for heights and header views. It owns the count
// snapshot, the layout and the two reuse pools; pooled views stay its subviews, hidden. Thread: main.
class CoreTableView : public CoreScrollView {
public:
    static std::shared_ptr<CoreTableView> create(CoreTableViewStyle style, ui::Rect frame);
    CoreTableView(CoreTableViewStyle style, ui::Rect frame);
    ~CoreTableView() override;

    CoreTableViewStyle style() const { return m_style; }
    std::shared_ptr<CoreTableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<CoreTableViewDataSource> dataSource) { m_dataSource = std::move(dataSource); }

    // The counts the geometry was built from; renewData takes a new snapshot.
    CoreTableViewData& data() { return *m_data; }
    void renewData();
    std::int64_t numberOfSections() { return m_data->numberOfSections(); }
    std::int64_t numberOfRowsInSection(std::int64_t section) { return m_data->numberOfRowsInSection(section); }

    // The design's `layout`; ui::View::layout() is the view's own layout pass.
    CoreTableViewLayout& tableLayout() { return *m_layout; }
    const CoreTableViewLayout& tableLayout() const { return *m_layout; }

    // The heights the layout uses where the delegate gives none.
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height) { m_rowHeight = height; }
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height) { m_sectionHeaderHeight = height; }
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height) { m_sectionFooterHeight = height; }

    Reusables<CoreTableViewCell>& cellReusables() { return m_cellReusables; }
    Reusables<CoreTableViewHeaderFooterView>& headerFooterReusables() { return m_headerFooterReusables; }

    // Places the views of the visible rows, headers and footers; the base places none.
    virtual void layoutVisibleViews(bool /*animated*/) {}

private:
    CoreTableViewStyle m_style;
    std::weak_ptr<CoreTableViewDataSource> m_dataSource;
    std::unique_ptr<CoreTableViewData> m_data;
    std::unique_ptr<CoreTableViewLayout> m_layout;
    double m_rowHeight = -1;
    double m_sectionHeaderHeight = 0;
    double m_sectionFooterHeight = 0;
    Reusables<CoreTableViewCell> m_cellReusables;
    Reusables<CoreTableViewHeaderFooterView> m_headerFooterReusables;
};

} // namespace tarvel::corekit::tables
