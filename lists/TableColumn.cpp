#include "lists/TableColumn.h"

#include "corekit/base/ContentSize.h"
#include "corekit/base/ImageDrawing.h"

namespace tarvel::lists {

using corekit::tables::CoreTableView;

std::shared_ptr<CoreTableView> TableColumn::tableView() {
    view();
    return m_table;
}

double TableColumn::spacingTop() const {
    return const_cast<TableColumn*>(this)->tableView()->spacingTop();
}

double TableColumn::visibleSpacingTop() const {
    return const_cast<TableColumn*>(this)->tableView()->visibleSpacingTop();
}

void TableColumn::loadView() {
    CoreSizeableViewController::loadView();
    m_table = CoreTableView::create(corekit::tables::CoreTableViewStyle::plain, corekit::defaultViewFrame());
    auto self = std::dynamic_pointer_cast<TableColumn>(shared_from_this());
    m_table->setDelegate(std::static_pointer_cast<corekit::tables::CoreTableViewDelegate>(self));
    m_table->setDataSource(std::static_pointer_cast<corekit::tables::CoreTableViewDataSource>(self));
    m_table->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    m_table->setFrame(view()->bounds());
    view()->addSubview(m_table);
}

void TableColumn::viewDidLoad() {
    CoreSizeableViewController::viewDidLoad();
    std::weak_ptr<TableColumn> weak = std::dynamic_pointer_cast<TableColumn>(shared_from_this());
    m_fontObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(corekit::kFontDidChangeDefaults), [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->fontsDidChange();
        });
}

void TableColumn::viewWillAppear() {
    CoreSizeableViewController::viewWillAppear();
    tableView()->reloadOnFirstAppearance();
}

void TableColumn::fontsDidChange() {
    tableView()->reloadLayout();
}

} // namespace tarvel::lists
