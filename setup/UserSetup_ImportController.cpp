/*
 * Runs the page that gets accounts out of Tarvel 4. The button opens an export link and locks
 * itself; when the export notification arrives, the handler moves to the main thread if needed,
 * reads users.json and the content of local accounts from the export folder, and pushes the
 * selection page with what it found. If nothing can be offered, an alert is shown and the
 * navigation returns to its first column. Notifications are handled whether or not this page's
 * button started the export.
 */
#include "setup/UserSetup_ImportController.h"

#include <fstream>
#include <sstream>
#include <utility>

#include <gio/gio.h>

#include "corekit/base/Fonts.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/forms/FormView_Cell.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "preferences/accounts/SettingsRows.h"
#include "setup/AccountSetupFormColumn.h"
#include "setup/UserSetup_ImportSelectController.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/User_Accounts.h"

namespace tarvel::setup {

using ImportController = UserSetup::ImportController;
using platform::localizedString;

namespace {

constexpr std::string_view kImportTitleItem = "title.import";
constexpr std::string_view kBackItem = "navback.import";
constexpr std::string_view kInfoKey = "open-tarvel-info";

ImportController::Launcher& launcherOverride() {
    static ImportController::Launcher launcher; // main
    return launcher;
}

// The message is the same for each failed step; the detail tells them apart and goes to the log in
// didExport.
Error exportError(std::string detail) {
    return Error{Error::kDomain, 0, localizedString("Tarvel couldn't find any accounts to import from Tarvel 4."),
                 std::move(detail)};
}

void launchWithDesktop(std::string_view uri) {
    // The previous version works in the background and opens our import link when done; a missing handler leaves
    // the page waiting, and the user can go back.
    GError* error = nullptr;
    // The view need not end in a null character, so it is copied into a string for the C call.
    if (!g_app_info_launch_default_for_uri(std::string(uri).c_str(), nullptr, &error)) {
        logLine(std::string("import: cannot open the previous version: ") + (error ? error->message : "unknown"));
        g_clear_error(&error);
    }
}

} // namespace

void returnToFirstColumn(ui::ViewController& page) {
    auto navigation = corekit::nav::navigationViewController(page);
    if (!navigation || navigation->viewControllers().empty())
        return;
    navigation->pin(navigation->viewControllers().front(), nullptr, true);
}

std::shared_ptr<ImportController> ImportController::create() {
    return std::make_shared<ImportController>();
}

ImportController::ImportController() {
    setId("form-import");
}

ImportController::~ImportController() = default;

// Needs a page already owned by a shared_ptr, as create() makes it; shared_from_this throws
// otherwise, so this cannot be used in the constructor.
std::shared_ptr<ImportController> ImportController::self() {
    return std::dynamic_pointer_cast<ImportController>(shared_from_this());
}

std::optional<std::filesystem::path> ImportController::exportFolderURL() {
    return platform::Paths::configDirectory() / "Tarvel4";
}

void ImportController::setLauncher(Launcher launcher) {
    launcherOverride() = std::move(launcher);
}

// Works in two passes. The first splits the exported accounts into new and present ones; the
// second reads the content of the new local ones and drops those it cannot read. Accounts of other
// services are offered with no content.
Result<ImportController::Selection> ImportController::readExport(const std::filesystem::path& folder,
                                                                 platform::Database& database) {
    std::ifstream file(folder / "users.json", std::ios::binary);
    if (!file)
        return fail(exportError("no users.json in " + folder.string()));
    std::ostringstream text;
    text << file.rdbuf();
    auto exported = User::Backup::decode(text.str());
    if (!exported)
        return fail(exportError("users.json: " + exported.error().detail));

    Selection selection;
    for (auto& backup : *exported) {
        // The id this program gives the account, not the exported one: the import adds it under this id, so a
        // present account is never offered as new.
        const auto id = User::identifier(backup.serviceId, backup.extId);
        // A user marked deleted counts as absent, so an account removed here can be offered again.
        auto stored = database.object<User>(id);
        (stored && !stored->deleted() ? selection.existing : selection.users).push_back(std::move(backup));
    }
    std::vector<User::Backup> offered;
    for (auto& backup : selection.users) {
        // The id is built first, because backup is moved into offered below and must not be read
        // after that.
        const auto id = User::identifier(backup.serviceId, backup.extId);
        if (backup.serviceId != "Local") {
            offered.push_back(std::move(backup));
            continue;
        }
        auto streams = User::Accounts::readExportedStreams(folder, backup.extId);
        if (!streams) {
            logLine("import: " + id + " left out: " + streams.error().detail);
            // Two local entries can share an id. If the first was read and the second fails here,
            // the content stored for the first goes too, and the final sweep then removes the
            // first from offered, as its id has no content left.
            selection.streams.erase(id);
            continue;
        }
        selection.streams.insert_or_assign(id, std::move(*streams));
        offered.push_back(std::move(backup));
    }
    // An account whose content failed goes with every other entry of its id, earlier or later.
    std::erase_if(offered, [&](const User::Backup& kept) {
        return kept.serviceId == "Local" && !selection.streams.contains(User::identifier(kept.serviceId, kept.extId));
    });
    selection.users = std::move(offered);
    // Accounts already present do not count: an export of three accounts that are all in the
    // database ends here as an error, and the existing list is not returned.
    if (selection.users.empty())
        return fail(exportError("no account to offer"));
    return selection;
}

// --- the page ---

void ImportController::viewDidLoad() {
    FormViewController::viewDidLoad();
    setHasToolbar(false);
    auto form = formView();
    for (const char* text :
         {platform::localizable(
              "Tarvel 5 has to open Tarvel 4 in the background to export all data. Once done, it will automatically "
              "continue."),
          platform::localizable("For accounts that are synced with a service, Tarvel will only add the account "
                                "information and then fetch "
                                "all your data from the service again."),
          platform::localizable(
              "For Local/RSS accounts, Tarvel will import all your subscriptions and starred articles. Archived and "
              "unread articles won't be imported.")})
        form->addCell(forms::FormView::Cell::make<forms::FormView::TextCell>(
            forms::FormView::Cell::Size::regular, std::string(kInfoKey), localizedString(text),
            corekit::TextAlignment::left, std::nullopt, false, true));
    addSpace("space", 16);
    // The button's closure is kept by a cell the page itself holds, so a strong pointer would keep
    // the page alive through its own button; with a weak one a late call finds no page and does
    // nothing.
    std::weak_ptr<ImportController> weak = self();
    m_buttonCell = addButton(std::string(kButtonKey), localizedString("Open Tarvel 4\u2026"),
                             [weak](forms::FormView::ButtonCell&) {
                                 if (auto page = weak.lock())
                                     page->startExport();
                             });
    form->setSpacingTop(corekit::nav::CoreBarItem::Title::regularHeaderHeight());
    m_exportObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kDidExportFromTarvel4Notification), [weak](const platform::Notification&) {
            // The shell posts it on main; from anywhere else the page and the database of main are reached there.
            if (!platform::MainQueue::isCurrent()) {
                // The weak pointer is passed on unlocked. Locking it here could make this thread
                // the holder of the last reference and destroy the page away from main.
                platform::MainQueue::async([weak] {
                    if (auto page = weak.lock())
                        page->didExport();
                });
                return;
            }
            if (auto page = weak.lock())
                page->didExport();
        });
}

void ImportController::startExport() {
    if (m_exporting)
        return;
    m_exporting = true;
    if (m_buttonCell) {
        const auto title = localizedString("Exporting from Tarvel 4\u2026");
        // The title is set for state 0 and for the disabled state, so that it also shows once the
        // button is disabled.
        m_buttonCell->button()->setTitle(title, 0);
        m_buttonCell->button()->setTitle(title, corekit::CoreControl::State::disabled);
        m_buttonCell->button()->setEnabled(false);
    }
    if (const auto& launcher = launcherOverride())
        launcher(kExportURI);
    else
        launchWithDesktop(kExportURI);
}

void ImportController::didExport() {
    const auto folder = exportFolderURL();
    if (!folder) {
        showNoAccountsAlert();
        return;
    }
    auto selection = readExport(*folder, *Store::realm());
    if (!selection) {
        logLine("import: " + selection.error().detail);
        showNoAccountsAlert();
        return;
    }
    // Without a navigation there is nowhere to push, so the selection just read is dropped without
    // a message.
    auto navigation = corekit::nav::navigationViewController(*this);
    if (!navigation)
        return;
    auto page = ImportSelectController::create(std::move(selection->users), std::move(selection->existing),
                                               std::move(selection->streams));
    navigation->push(AccountSetupFormColumn::create(std::move(page)), true);
}

void ImportController::showNoAccountsAlert() {
    std::weak_ptr<ImportController> weak = self();
    platform::MainQueue::async([weak] {
        forms::CoreAlert::runModal(localizedString("No accounts found"),
                                   localizedString("Tarvel couldn't find any accounts to import from Tarvel 4."),
                                   localizedString("OK"), std::nullopt, [weak](bool) {
                                       platform::MainQueue::asyncAfter(0.1, [weak] {
                                           if (auto page = weak.lock())
                                               returnToFirstColumn(*page);
                                       });
                                   });
    });
}

// --- bar ---

std::vector<std::string> ImportController::navigationBarItemIdentifiers() const {
    return {std::string(kBackItem), std::string(kImportTitleItem)};
}

std::shared_ptr<corekit::nav::CoreBarItem> ImportController::itemWithIdentifier(const std::string& identifier) {
    // The back item gets nullptr here too; the title is the one item this page builds.
    if (identifier != kImportTitleItem)
        return nullptr;
    auto item = accounts::makeTitleItem(identifier, corekit::nav::CoreBarItem::Title::SizeMode::regularWithCaption,
                                        localizedString("Import Accounts"),
                                        localizedString("Add accounts from Tarvel 4\u2026"));
    item->setAssociatedScrollView(scrollView());
    return item;
}

bool ImportController::performActionForItem(corekit::nav::CoreBarItem& item, const std::any&) {
    if (item.identifier() != kBackItem)
        return false;
    // The page's parent is its column, so its navigation is looked up rather than taken as the parent.
    auto navigation = corekit::nav::navigationViewController(*this);
    // Goes back only while this page, identified by the id set in its constructor, is pinned.
    // Otherwise nothing moves, yet the action still counts as handled.
    if (navigation && navigation->isPinned(id()))
        navigation->navigateBack(true, nullptr);
    return true;
}

} // namespace tarvel::setup
