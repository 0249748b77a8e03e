/*
 * Shows the accounts an export offers as rows to switch on and off, and passes the chosen ones on.
 * The accounts and the choice flags are parallel lists, so a row works by its index; the content
 * of local accounts is found by account id instead. Toggling a row updates its flag and the Import
 * button, which is enabled while at least one flag is set. Importing freezes the rows, copies the
 * chosen accounts with their content and pushes the importing page. Accounts already present are
 * listed below as locked rows.
 */
#include "setup/UserSetup_ImportSelectController.h"

#include <algorithm>
#include <utility>

#include "corekit/forms/FormView_Cell.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "platform/foundation/Localization.h"
#include "preferences/accounts/SettingsRows.h"
#include "setup/AccountSetupFormColumn.h"
#include "setup/UserSetup_ImportController.h"
#include "setup/UserSetup_ImportingController.h"

namespace tarvel::setup {

using ImportSelectController = UserSetup::ImportSelectController;
using forms::FormView;
using platform::localizedString;

namespace {

constexpr std::string_view kSelectTitleItem = "title.import-select";
constexpr std::string_view kSelectBackItem = "navback.import-select";
constexpr std::string_view kHeaderKey = "add-account";

// The count in the locale's digits within its plural form ("1 stream", "1.234 Streams").
std::string counted(std::size_t count, const std::string& form) {
    return platform::fillingPlaceholder(form, platform::localizedDecimal(static_cast<std::int64_t>(count)));
}

} // namespace

std::shared_ptr<ImportSelectController>
ImportSelectController::create(std::vector<User::Backup> users, std::vector<User::Backup> existing,
                               std::map<std::string, User::StreamsBackup> streams, bool compactLayout) {
    return std::make_shared<ImportSelectController>(std::move(users), std::move(existing), std::move(streams),
                                                    compactLayout);
}

// m_chosen is sized from m_users, since the users parameter has been moved from by then. Members
// are initialized in the order of their declaration, so m_users must be declared before m_chosen.
ImportSelectController::ImportSelectController(std::vector<User::Backup> users, std::vector<User::Backup> existing,
                                               std::map<std::string, User::StreamsBackup> streams, bool compactLayout)
    : FormViewController(compactLayout), m_users(std::move(users)), m_existing(std::move(existing)),
      m_streams(std::move(streams)), m_chosen(m_users.size(), false) {
    setId("form-import-select");
}

std::shared_ptr<ImportSelectController> ImportSelectController::self() {
    return std::dynamic_pointer_cast<ImportSelectController>(shared_from_this());
}

// Copies the accounts in row order and leaves m_users as it is, so the indexes held by the rows
// stay valid.
std::vector<User::Backup> ImportSelectController::accountsToAdd() const {
    std::vector<User::Backup> chosen;
    for (std::size_t i = 0; i < m_users.size(); ++i)
        if (m_chosen[i])
            chosen.push_back(m_users[i]);
    return chosen;
}

// An account with no exported content shows just its user name. With three listed feeds and one
// starred article, the user name ann gives "ann with 3 streams and 1 starred article" in English.
std::string ImportSelectController::rowText(const User::Backup& user) const {
    auto found = m_streams.find(User::identifier(user.serviceId, user.extId));
    if (found == m_streams.end())
        return user.username;
    const auto& streams = found->second;
    // Feeds not marked as listed are left out: five feeds of which two are unlisted count as 3.
    const auto listed = static_cast<std::size_t>(
        std::count_if(streams.feeds.begin(), streams.feeds.end(), [](const auto& feed) { return feed.listed; }));
    const auto starred = streams.starredItems.size();
    // TRANSLATORS: after an account's user name: "with 3 streams and 1 starred article".
    const std::string with = localizedString("with %@ and %@");
    // The raw count picks the plural form; counted then puts the localized digits in it.
    return user.username + " " +
           platform::fillingPlaceholders(
               with, counted(listed, platform::localizedPlural("%@ stream", "%@ streams", listed)),
               counted(starred, platform::localizedPlural("%@ starred article", "%@ starred articles", starred)));
}

void ImportSelectController::addHeader(const std::string& text) {
    // The compact layout has a gap of 8 in place of the text.
    if (compactLayout()) {
        addSpace("", 8);
        return;
    }
    formView()->addCell(FormView::Cell::make<FormView::TextCell>(FormView::Cell::Size::regular, std::string(kHeaderKey),
                                                                 text, corekit::TextAlignment::left, std::nullopt, true,
                                                                 false));
}

void ImportSelectController::viewDidLoad() {
    FormViewController::viewDidLoad();
    setHasToolbar(false);
    auto form = formView();
    form->setSpacingTop(corekit::nav::CoreBarItem::Title::regularHeaderHeight());
    addHeader(localizedString("Accounts from Tarvel 4"));

    std::weak_ptr<ImportSelectController> weak = self();
    for (std::size_t i = 0; i < m_users.size(); ++i) {
        const auto& user = m_users[i];
        // The row is keyed by the same id as the content, while its handler holds the index into
        // m_users and m_chosen.
        auto row = FormView::Cell::make<FormView::MultiButtonCell>(
            FormView::Cell::Size::regular, User::identifier(user.serviceId, user.extId), user.title, rowText(user),
            std::nullopt, [weak, i](FormView::MultiButtonCell& cell) {
                if (auto page = weak.lock())
                    page->toggleAccount(cell, i);
            });
        form->addCell(row);
        m_rows.push_back(row);
    }
    addSpace("space", 8);
    auto button = addButton(std::string(kImportKey), localizedString("Import"), [weak](FormView::ButtonCell&) {
        auto page = weak.lock();
        if (!page)
            return;
        // No way back once the import starts: every choice is frozen.
        if (auto import = page->m_importButton.lock())
            import->button()->setEnabled(false);
        for (const auto& row : page->m_rows)
            if (auto cell = row.lock())
                cell->button()->setEnabled(false);
        page->startImport();
    });
    // No flag is set yet, so there is nothing to import; toggleAccount enables the button.
    button->button()->setEnabled(false);
    m_importButton = button;

    if (m_existing.empty())
        return;
    addSpace("space", 8);
    addHeader(localizedString("Already added accounts from Tarvel 4"));
    for (const auto& user : m_existing) {
        // These rows look selected but are disabled, so their handler is empty, and they are not
        // added to m_rows.
        auto row = FormView::Cell::make<FormView::MultiButtonCell>(
            FormView::Cell::Size::regular, User::identifier(user.serviceId, user.extId), user.title, user.username,
            std::nullopt, [](FormView::MultiButtonCell&) {});
        row->button()->setSelected(true);
        row->button()->setEnabled(false);
        form->addCell(row);
    }
}

void ImportSelectController::toggleAccount(FormView::MultiButtonCell& row, std::size_t index) {
    if (index >= m_chosen.size())
        return;
    // The new state comes from the button, and the flag is set to match it, so both agree after
    // the call.
    const bool selected = !row.button()->isSelected();
    row.button()->setSelected(selected);
    m_chosen[index] = selected;
    // The flags are searched again: with two accounts chosen, switching one off leaves the button
    // enabled, switching off the second disables it.
    if (auto import = m_importButton.lock())
        import->button()->setEnabled(std::find(m_chosen.begin(), m_chosen.end(), true) != m_chosen.end());
}

void ImportSelectController::startImport() {
    auto users = accountsToAdd();
    // The button is disabled while nothing is chosen; a direct call with no choice goes back to
    // the first column.
    if (users.empty()) {
        returnToFirstColumn(*this);
        return;
    }
    std::map<std::string, User::StreamsBackup> streams;
    for (const auto& user : users) {
        const auto id = User::identifier(user.serviceId, user.extId);
        // An account without content gets no entry, and content of accounts not chosen stays
        // behind.
        if (auto found = m_streams.find(id); found != m_streams.end())
            streams.emplace(id, found->second);
    }
    auto navigation = corekit::nav::navigationViewController(*this);
    if (!navigation)
        return;
    navigation->push(AccountSetupFormColumn::create(ImportingController::create(std::move(users), std::move(streams))),
                     true);
}

// --- bar ---

std::vector<std::string> ImportSelectController::navigationBarItemIdentifiers() const {
    return {std::string(kSelectBackItem), std::string(kSelectTitleItem)};
}

std::shared_ptr<corekit::nav::CoreBarItem> ImportSelectController::itemWithIdentifier(const std::string& identifier) {
    if (identifier != kSelectTitleItem)
        return nullptr;
    auto item = accounts::makeTitleItem(identifier, corekit::nav::CoreBarItem::Title::SizeMode::regularWithCaption,
                                        localizedString("Select Accounts"),
                                        localizedString("Select all accounts you want to import\u2026"));
    item->setAssociatedScrollView(scrollView());
    return item;
}

bool ImportSelectController::performActionForItem(corekit::nav::CoreBarItem& item, const std::any&) {
    if (item.identifier() != kSelectBackItem)
        return false;
    // Back does not stop at the export page that pushed this one, but returns to the first column.
    returnToFirstColumn(*this);
    return true;
}

} // namespace tarvel::setup
