#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corekit/tables/CoreTableViewReusableView.h"
#include "platform/ui/Geometry.h"

namespace tarvel::corekit::tables {

class CoreTableView;

// A table row: what the layout registers, pools and places. The row's content, states and drawing come with the
// table view's own rows. Thread: main.
class CoreTableViewCell : public CoreTableViewReusableView {
public:
    explicit CoreTableViewCell(std::optional<std::string> reuseIdentifier)
        : CoreTableViewReusableView(std::move(reuseIdentifier)) {}

    // The list rows' insets, which headers share: 15 points at the sides in the classic look, else the standard
    // spacing + 10.
    static ui::EdgeInsets defaultContentInsets();

    std::shared_ptr<CoreTableView> tableView() const { return m_tableView.lock(); }
    void setTableView(std::weak_ptr<CoreTableView> tableView) { m_tableView = std::move(tableView); }

private:
    std::weak_ptr<CoreTableView> m_tableView;
};

} // namespace tarvel::corekit::tables
