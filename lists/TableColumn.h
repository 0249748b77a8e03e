#pragma once

#include <memory>

#include "corekit/navigation/CoreSizeableViewController.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewDataSource.h"
#include "corekit/tables/CoreTableViewDelegate.h"
#include "platform/foundation/NotificationCenter.h"

namespace tarvel::lists {

// A column whose content is one table filling its view, the column answering the table's data-source and delegate
// questions. The table controller base is no column (both derive from the base controller without virtual
// inheritance), so list columns start here: the table is made when the view loads, reloaded when the view first
// appears and relaid out when the fonts change. Thread: main.
class TableColumn : public corekit::nav::CoreSizeableViewController,
                    public corekit::tables::CoreTableViewDataSource,
                    public corekit::tables::CoreTableViewDelegate {
public:
    // Loads the view first.
    std::shared_ptr<corekit::tables::CoreTableView> tableView();
    virtual void fontsDidChange();

    double spacingTop() const override;
    double visibleSpacingTop() const override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    std::shared_ptr<corekit::tables::CoreTableView> m_table;
    platform::NotificationCenter::Observation m_fontObservation;
};

} // namespace tarvel::lists
