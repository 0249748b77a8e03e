/*
 * Lists the preference panes and the accounts in a two-section table and shows the page of the
 * chosen row in the preferences window. viewDidLoad registers the cell types and creates the
 * account source, whose changes come back through dataSource() and are moved from the source's
 * section 0 to the table's section 1. A click passes through shouldHighlightRowAt, which notes
 * whether the row is already selected, and then didSelectRowAt, which uses that note to decide
 * whether to load a page. The row after the accounts is an account cell without a user ID, and
 * selection relies on that absence.
 */
#include "preferences/PrefSectionsViewController.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/forms/FormColumn.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/tables/CoreTableViewHeaderTitleView.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/Presentation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "preferences/PreferencesViewController.h"
#include "preferences/accounts/AccountCell.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "setup/UserSetup_ServicesController.h"
#include "store/User_Defaults.h"

namespace tarvel::prefs {
namespace {

using corekit::tables::CoreTableView;

constexpr std::string_view kCellIdentifier = "cell";
constexpr std::string_view kAccountIdentifier = "account";
constexpr std::string_view kHeaderIdentifier = "header";
constexpr std::string_view kTitleItem = "title.preferences";

} // namespace

void PrefSectionsViewController::Cell::drawImage(const ui::Image& image, std::optional<ui::Color>, ui::Rect rect) {
    // The symbol's square shrinks with a small rect: in 48 by 48 points the side is 24 with 12
    // points free around it, in a rect 20 points high it is 20.
    const double side = std::min({kSymbolSide, rect.width(), rect.height()});
    const ui::Rect box =
        corekit::aspectFitRect(image.size(), ui::Rect(rect.midX() - side / 2, rect.midY() - side / 2, side, side));
    corekit::drawImage(image, box, corekit::ImageAlignment::center, corekit::ImageAlignment::center, imageColor(),
                       std::nullopt, std::nullopt, true);
}

ui::Rect PrefSectionsViewController::Cell::drawTitle(const std::string& title, ui::Rect rect) {
    const auto font = titleFont();
    // A title that wraps gets a box two lines high, however many lines it would need, centred on
    // the given rect's middle and cut to the cell's bounds. With a line height of 20 and a middle
    // at 24, the box runs from 4 to 44.
    if (lineCount(title, *font, rect.width()) > 1) {
        const double height = 2 * font->lineHeight();
        const double top = std::max(bounds().minY(), std::round(rect.midY() - height / 2));
        rect = ui::Rect(rect.minX(), top, rect.width(), std::min(height, bounds().maxY() - top));
    }
    return CoreTableViewCell::drawTitle(title, rect);
}

std::shared_ptr<PrefSectionsViewController> PrefSectionsViewController::create() {
    return std::make_shared<PrefSectionsViewController>();
}

// The source is created in viewDidLoad, so it is null here when the view was never loaded.
PrefSectionsViewController::~PrefSectionsViewController() {
    if (m_accounts)
        m_accounts->invalidate();
}

// Needs a shared_ptr that already owns the object, so it can't be used in the constructor;
// create() provides that owner before viewDidLoad asks for it.
std::shared_ptr<PrefSectionsViewController> PrefSectionsViewController::self() {
    return std::dynamic_pointer_cast<PrefSectionsViewController>(shared_from_this());
}

void PrefSectionsViewController::viewDidLoad() {
    TableColumn::viewDidLoad();
    setHasToolbar(false);
    m_userImage = ui::Image::named("User");
    auto table = tableView();
    // TRANSLATORS: the list of the preferences' pages (General, Appearance, …), as a screen reader names it.
    table->setAccessibilityName(platform::localizedString("Preference Pages")); // unnamed, it read as the window
    table->setPullToCloseEnabled(true);
    // The same spacing is read back in two places: heightForHeaderInSection drops the first header
    // because of it, and navigationBarSeparatorVisiblity subtracts it from the scroll offset.
    table->setSpacingTop(corekit::nav::CoreBarItem::Title::regularHeaderHeightShort());
    table->registerCell<Cell>(std::string(kCellIdentifier));
    // cellForRowAt casts the cell dequeued under this identifier to AccountCell and uses it
    // without a null check, so identifier and type must stay paired.
    table->registerCell<lists::AccountCell>(std::string(kAccountIdentifier));
    table->registerHeaderFooter<corekit::tables::CoreTableViewHeaderTitleView>(std::string(kHeaderIdentifier));
    m_accounts = Source::create();
    m_accounts->setDelegate(std::static_pointer_cast<StoreDataSourceDelegate<Source::Generic>>(self()));
}

std::int64_t PrefSectionsViewController::accountCount() const {
    if (!m_accounts)
        return 0;
    const auto data = m_accounts->data();
    return data->sections.empty() ? 0 : static_cast<std::int64_t>(data->sections.front().items.size());
}

// --- bar ---

std::vector<std::string> PrefSectionsViewController::navigationBarItemIdentifiers() const {
    return {"close.*", std::string(kTitleItem), "dummy"};
}

std::shared_ptr<corekit::nav::CoreBarItem>
PrefSectionsViewController::itemWithIdentifier(const std::string& identifier) {
    // The title is the one item built here; the other identifiers in the bar's list get null. The
    // close item is still handled in performActionForItem, by the same literal identifier.
    if (identifier != kTitleItem)
        return nullptr;
    auto item =
        corekit::nav::CoreBarItem::Title::create(identifier, corekit::nav::CoreBarItem::Title::SizeMode::regular);
    item->labels()->setTitle(platform::localizedString("Preferences"));
    item->setAssociatedScrollView(tableView());
    return item;
}

bool PrefSectionsViewController::performActionForItem(corekit::nav::CoreBarItem& item, const std::any&) {
    if (item.identifier() != "close.*")
        return false;
    // In a CorePanel, closing means closing the panel. With no loaded view, no window or another
    // kind of window, control falls through to dismissal from the presenter.
    if (const auto window = isViewLoaded() ? view()->window() : nullptr)
        if (auto* panel = dynamic_cast<corekit::CorePanel*>(window.get())) {
            panel->close();
            return true;
        }
    corekit::dismissFromPresenter(*this);
    return true;
}

double PrefSectionsViewController::largeTitleLocation() const {
    // At the rows' images rather than their titles: "Preferences" would not fit the 240 points otherwise.
    return corekit::tables::CoreTableViewCell::defaultContentInsets().left;
}

double PrefSectionsViewController::navigationBarSeparatorVisiblity() const {
    if (!isViewLoaded())
        return 0;
    auto table = const_cast<PrefSectionsViewController*>(this)->tableView();
    // The distance scrolled past the resting position below the top spacing. The separator fades
    // in over 10 points: 4 points give 0.4, 10 or more give 1, and a pull downwards gives 0.
    const double offset = table->bounds().minY() - table->contentRect().minY() - table->spacingTop();
    return std::clamp(offset * 0.1, 0.0, 1.0);
}

bool PrefSectionsViewController::navigationControllerWillPin(
    corekit::nav::CoreNavigationViewController&, const std::shared_ptr<corekit::nav::CoreSizeableViewController>&,
    const Group& group) {
    deselectRowsWhenPinned(group);
    return true;
}

// --- accounts ---

void PrefSectionsViewController::dataSource(Source::Generic&, const std::shared_ptr<Store::Changes>& changes) {
    if (!changes || changes->isEmpty())
        return;
    // The source's one section is the table's second.
    auto shifted = *changes;
    // Works on a copy, since the change set is shared. A change at source row 3 becomes section 1,
    // row 3. Section inserts and deletes are dropped because the table has two sections at all
    // times, even with no accounts; passing them on would contradict numberOfSectionsIn.
    shifted.offsetSections(kAccountsSection);
    shifted.insertSections.clear();
    shifted.deleteSections.clear();
    auto table = tableView();
    // Add Account, the last row, stays whole in view while accounts come and go above it, as it was: otherwise the
    // account added from it pushes it half out under the window's edge.
    bool lastRowShown = false;
    const auto& cells = table->tableLayout().cellForIndexPath();
    // Must be measured before the changes are applied. The count comes from the table rather than
    // from accountCount(), which reads the source's current data.
    const IndexPath lastRow = makeIndexPath(kAccountsSection, table->numberOfRowsInSection(kAccountsSection) - 1);
    // A last row without a laid-out cell counts as not shown. The half point of tolerance absorbs
    // fractional positions: a row ending at 600.4 in a view ending at 600 still counts as whole.
    if (const auto found = cells.find(lastRow); found != cells.end()) {
        const ui::Rect row = found->second->frame();
        const ui::Rect shown = table->bounds();
        lastRowShown = row.minY() >= shown.minY() - 0.5 && row.maxY() <= shown.maxY() + 0.5;
    }
    shifted.apply(*table);
    // Several rows inserted at once leave the selection alone.
    if (shifted.insertRows.size() == 1) {
        // A new account is highlighted without its page replacing the right column.
        m_disableControllerLoadingOnSelection = true;
        // The flag has to be raised around this call so that didSelectRowAt, if reached from it,
        // returns before showing a page. Left raised, it would stop later clicks from loading
        // anything.
        table->markRowSelected(shifted.insertRows.front());
        m_disableControllerLoadingOnSelection = false;
    }
    if (lastRowShown)
        table->scrollRowToVisible(addAccountRow(), 0);
}

// --- table ---

std::int64_t PrefSectionsViewController::numberOfRowsInSection(CoreTableView&, std::int64_t section) {
    if (section == kPanesSection)
        return static_cast<std::int64_t>(prefPanes().size());
    // One row more than the accounts: with three accounts, rows 0 to 2 are accounts and row 3 is
    // Add Account. With none, row 0 is Add Account.
    if (section == kAccountsSection)
        return accountCount() + 1;
    return 0;
}

std::shared_ptr<corekit::tables::CoreTableViewCell> PrefSectionsViewController::cellForRowAt(CoreTableView& table,
                                                                                             IndexPath indexPath) {
    const auto row = indexPathRow(indexPath);
    if (indexPathSection(indexPath) == kPanesSection) {
        auto cell = table.dequeueReusableCell(std::string(kCellIdentifier));
        const auto& pane = prefPanes().at(static_cast<std::size_t>(row));
        cell->setTitle(pane.title());
        cell->setImage(pane.image());
        cell->invalidateDisplay();
        return cell;
    }
    auto cell =
        std::dynamic_pointer_cast<lists::AccountCell>(table.dequeueReusableCell(std::string(kAccountIdentifier)));
    cell->setUseUserNameAsText(true);
    if (row >= accountCount()) {
        // Cells are reused, so an earlier account's ID and image name must be cleared. A leftover
        // ID would make didSelectRowAt open that account's settings instead of the setup.
        cell->setUserId(std::nullopt);
        cell->setImageName(std::nullopt);
        cell->setImage(m_userImage);
        cell->setTitle(platform::localizedString("Add Account\u2026"));
        cell->setText(std::nullopt);
    } else {
        // Back from the table's section 1 to the source's section 0; the row number is the same in
        // both.
        const auto& object = m_accounts->data()->object(makeIndexPath(0, row));
        cell->setUserId(object.id);
        cell->setImageName(object.imageName);
    }
    cell->invalidateDisplay();
    return cell;
}

std::optional<std::optional<std::string>> PrefSectionsViewController::titleForHeaderInSection(CoreTableView&,
                                                                                              std::int64_t section) {
    if (section == kAccountsSection)
        return std::optional<std::string>(platform::localizedString("Accounts"));
    // The outer optional is filled, the inner one empty: the answer is "no title", not "no
    // answer".
    return std::optional<std::string>();
}

std::optional<std::shared_ptr<ui::View>> PrefSectionsViewController::viewForHeaderInSection(CoreTableView& table,
                                                                                            std::int64_t section) {
    auto header = std::dynamic_pointer_cast<corekit::tables::CoreTableViewHeaderTitleView>(
        table.dequeueReusableHeaderFooterView(std::string(kHeaderIdentifier)));
    if (!header)
        return std::shared_ptr<ui::View>();
    header->prepareForReuse();
    header->setTitle(section == kAccountsSection ? std::optional<std::string>(platform::localizedString("Accounts"))
                                                 : std::nullopt);
    return std::static_pointer_cast<ui::View>(header);
}

std::optional<double> PrefSectionsViewController::heightForHeaderInSection(CoreTableView& table, std::int64_t section) {
    // The top spacing already separates the panes from the bar. Otherwise the height follows the
    // caption font: 11 points give 27.5, floored to 27.
    if (section == kPanesSection && table.spacingTop() != 0)
        return 0;
    return std::floor(2.5 * corekit::fonts::preferredFont("caption1")->pointSize());
}

std::optional<double> PrefSectionsViewController::heightForFooterInSection(CoreTableView&, std::int64_t section) {
    return section == kAccountsSection ? 10 : 0;
}

std::optional<double> PrefSectionsViewController::heightForRowAt(CoreTableView&, IndexPath indexPath) {
    const auto font = corekit::fonts::cellTitle();
    const double title = font->pointSize() * 2.4;
    // Doubling the rounded-up half gives an even height. At 18 points with a line height of 24,
    // the candidates are 44, 48 and 52, so the row is 52 high. The last one leaves room for the
    // two-line box of drawTitle.
    if (indexPathSection(indexPath) == kPanesSection) // two lines of a title fit too
        return std::max({2 * std::ceil(title / 2), 48.0, 2 * std::ceil(font->lineHeight()) + 4});
    const auto body = corekit::fonts::bodyRegular();
    // Title height plus one line of body text, rounded up to an even number and at least 60. The
    // absolute value makes the sum right for a descender given as a negative number.
    return std::max(2 * std::ceil((title + std::ceil(body->ascender() + std::abs(body->descender()))) / 2), 60.0);
}

std::optional<bool> PrefSectionsViewController::shouldHighlightRowAt(CoreTableView& table, IndexPath indexPath) {
    const auto& selected = table.indexPathsForSelectedRows();
    // Has to be noted before the selection changes, because by didSelectRowAt the clicked row
    // could no longer be told from one that was selected before.
    m_reselecting = !selected.empty() && selected.front() == indexPath;
    return true;
}

bool PrefSectionsViewController::didSelectRowAt(CoreTableView& table, IndexPath indexPath) {
    if (m_reselecting || m_disableControllerLoadingOnSelection)
        return true;
    const auto window = preferencesViewController(*this);
    if (!window)
        return true;
    const auto row = indexPathRow(indexPath);
    if (indexPathSection(indexPath) == kAccountsSection) {
        std::shared_ptr<lists::AccountCell> cell;
        const auto& shown = table.tableLayout().cellForIndexPath();
        if (const auto found = shown.find(indexPath); found != shown.end())
            cell = std::dynamic_pointer_cast<lists::AccountCell>(found->second);
        // The user ID on the cell, not the row number, separates an account from Add Account.
        if (cell && cell->userId()) {
            auto page = std::make_shared<accounts::UserSettingsViewController>(*cell->userId());
            window->show(forms::FormColumn::create(std::move(page)));
        } else {
            window->show(setup::UserSetup::ServicesController::create());
        }
        return true;
    }
    const auto& panes = prefPanes();
    // A pane without a make function leaves both the right column and the remembered pane as they
    // were.
    if (row >= 0 && static_cast<std::size_t>(row) < panes.size() && panes[static_cast<std::size_t>(row)].make) {
        const auto& pane = panes[static_cast<std::size_t>(row)];
        window->show(pane.make()); // always a fresh pane
        // Stores the pane's titleKey, not the title() shown in its row. Account pages return
        // earlier and so don't change the remembered pane.
        platform::UserDefaults::standard()->set(platform::PropertyValue(std::string(pane.titleKey)), kLastPaneKey);
    }
    return true;
}

bool PrefSectionsViewController::didDeselectRowAt(CoreTableView& table, IndexPath) {
    // With another row still selected, the right column is kept; it is cleared when the selection
    // has become empty.
    if (!table.indexPathsForSelectedRows().empty())
        return true;
    if (const auto window = preferencesViewController(*this))
        window->clearRightColumn();
    return true;
}

} // namespace tarvel::prefs
