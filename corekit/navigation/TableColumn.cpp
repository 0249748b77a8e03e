/*
 * Gives a column one table and makes the column its delegate and data source. Loading the view
 * creates the table, appearing asks it for its first reload, and a font change relays it out.
 * Asking for the table or its spacings loads the view, while the empty text and the title location
 * make do with what is loaded. The page variant chooses its close or back item by its place in the
 * navigation and handles presses on those two itself.
 */
#include "corekit/navigation/TableColumn.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/ContentSize.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "corekit/windows/Presentation.h"

namespace tarvel::lists {

using corekit::tables::CoreTableView;

std::shared_ptr<CoreTableView> TableColumn::tableView() {
    // Called for its effect: loading the view runs loadView, which fills m_table.
    view();
    return m_table;
}

double TableColumn::spacingTop() const {
    // Even this const question may load the view, hence the cast.
    return const_cast<TableColumn*>(this)->tableView()->spacingTop();
}

double TableColumn::visibleSpacingTop() const {
    return const_cast<TableColumn*>(this)->tableView()->visibleSpacingTop();
}

void TableColumn::loadView() {
    CoreSizeableViewController::loadView();
    m_table = CoreTableView::create(corekit::tables::CoreTableViewStyle::plain, corekit::defaultViewFrame());
    // Needs a column already owned by a shared_ptr, because shared_from_this throws otherwise; a
    // column must therefore not be loaded from its constructor.
    auto self = std::dynamic_pointer_cast<TableColumn>(shared_from_this());
    m_table->setDelegate(std::static_pointer_cast<corekit::tables::CoreTableViewDelegate>(self));
    m_table->setDataSource(std::static_pointer_cast<corekit::tables::CoreTableViewDataSource>(self));
    m_table->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    // Replaces the default frame the table was created with; from here on the resizing mask keeps
    // it filling the view.
    m_table->setFrame(view()->bounds());
    view()->addSubview(m_table);
}

void TableColumn::viewDidLoad() {
    CoreSizeableViewController::viewDidLoad();
    // The observer holds the column weakly, so the registration does not keep it alive, and a
    // notice that comes after its end does nothing.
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

void TableColumn::faceDidChange() {
    corekit::nav::CoreSizeableViewController::faceDidChange();
    // A label made later takes the colour in showEmptyText, so there is nothing to remember here.
    if (const auto current = face(); current && m_emptyLabel)
        m_emptyLabel->setTextColor(current->text);
}

void TableColumn::showEmptyText(const std::optional<std::string>& text, const std::shared_ptr<const ui::Font>& font,
                                double height) {
    // The text is not kept for later: a call before the view is loaded has no effect, so callers
    // repeat it after loading.
    if (!isViewLoaded())
        return;
    // Only a missing text hides the label; an empty string still shows it, with nothing in it. No
    // label is created just to be hidden.
    if (!text) {
        if (m_emptyLabel)
            m_emptyLabel->setHidden(true);
        return;
    }
    if (!m_emptyLabel) {
        using Autoresizing = ui::View::Autoresizing;
        constexpr double kMargin = 20;
        const ui::Rect b = view()->bounds();
        // In a 400 by 600 view the label starts at x 20, y 240 and is 360 wide. A view narrower
        // than both margins gives width 0, not a negative one.
        m_emptyLabel = corekit::CoreLabel::Unhittable::create(
            ui::Rect(kMargin, std::floor(b.height() * 0.4), std::max(b.width() - 2 * kMargin, 0.0), height));
        // The flexible margins above and below let the label shift with the view's height, while
        // its width follows the view's.
        m_emptyLabel->setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::minYMargin |
                                          Autoresizing::maxYMargin);
        m_emptyLabel->setTextAlignment(corekit::TextAlignment::center);
        m_emptyLabel->setMultiLine(true);
        view()->addSubview(m_emptyLabel);
    }
    // A longer text wraps into more lines: the label grows down from where it stands.
    if (const ui::Rect frame = m_emptyLabel->frame(); frame.height() != height)
        m_emptyLabel->setFrame(ui::Rect(frame.minX(), frame.minY(), frame.width(), height));
    m_emptyLabel->setFont(font);
    if (const auto current = face())
        m_emptyLabel->setTextColor(current->text);
    m_emptyLabel->setText(*text);
    m_emptyLabel->setHidden(false);
}

void TableColumn::deselectRowsWhenPinned(const Group& group) {
    // Membership goes by object identity, not by id. Checking it first also avoids loading the
    // view for a pin that does not concern this column.
    if (std::none_of(group.begin(), group.end(), [&](const auto& member) { return member.get() == this; }))
        return;
    auto table = tableView();
    const auto selected = table->indexPathsForSelectedRows(); // a copy: deselecting changes the table's own list
    for (const auto path : selected)
        table->markRowDeselected(path);
}

void TableColumn::fontsDidChange() {
    tableView()->reloadLayout();
}

TablePageColumn::TablePageColumn(std::string titleIdentifier) : m_titleIdentifier(std::move(titleIdentifier)) {
}

std::vector<std::string> TablePageColumn::navigationBarItemIdentifiers() const {
    const auto navigation = std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(parent());
    // The emptiness check must come before front(), which is undefined on an empty list. A column
    // whose parent is no navigation controller counts as not first and gets the back item.
    const bool first =
        navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front().get() == this;
    std::vector<std::string> identifiers{first ? "close.*" : "navback.*", m_titleIdentifier};
    // The loop keeps the returned temporary list alive, so its strings can be moved out instead of
    // copied.
    for (auto& identifier : trailingItemIdentifiers())
        identifiers.push_back(std::move(identifier));
    return identifiers;
}

bool TablePageColumn::performActionForItem(corekit::nav::CoreBarItem& item, const std::any& /*sender*/) {
    // Items other than these two, the title and trailing ones included, are answered with false; a
    // subclass with its own items has to handle them in an override.
    const auto& identifier = item.identifier();
    if (identifier == "close.*")
        corekit::dismissFromPresenter(*this);
    else if (identifier == "navback.*")
        corekit::nav::navigateBackIfPinned(*this);
    else
        return false;
    return true;
}

double TablePageColumn::largeTitleLocation() const {
    // A view not yet loaded counts as width 0, so asking for the location never forces it to load.
    const double width = isViewLoaded() ? const_cast<TablePageColumn*>(this)->view()->frame().width() : 0;
    return corekit::tables::CoreTableViewCell::contentMinX(width, {}, *corekit::fonts::cellTitle());
}

std::shared_ptr<corekit::nav::CoreBarItem::Title> TablePageColumn::titleItem() const {
    // Null when the bar has no such item or the item is of another kind, so callers must check.
    return std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Title>(corekit::barItem(*this, m_titleIdentifier));
}

bool TablePageColumn::scrollViewDidScroll(corekit::tables::CoreScrollView& /*scrollView*/) {
    // The labels are laid out again on each scroll notice, which lets the title follow the rows;
    // before the bar has its title item there is nothing to do.
    if (auto title = titleItem())
        title->labels()->layoutLabels();
    return true;
}

} // namespace tarvel::lists
