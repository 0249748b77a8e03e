/*
 * Builds the rows of an account's settings page and carries out what their buttons do, from
 * exports to removal. A service's form calls the section builders with the page, and rows are
 * appended in call order, so that order is the page's layout. Rows outlive the builder calls:
 * handlers that need the account keep its id and look it up again when used, since it may be gone
 * by then. The forms, the file chooser and the factories for pushed pages sit in one process-wide
 * registry, filled through the static setters. The chooser and the factories are read at the
 * click, not when the row is made.
 */
#include "preferences/accounts/UserSettingsForm.h"

#include <mutex>

#include "corekit/controls/CoreMultiButton.h"
#include "corekit/forms/FormColumn.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/Presentation.h"
#include "feeds/ExportedLink.h"
#include "feeds/OPMLExporter.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/LauncherEntryBadgeTile.h"
#include "preferences/accounts/SettingsRows.h"
#include "preferences/accounts/UserReadabilitySettingsViewController.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnectorSignInPresenter.h"

namespace tarvel::accounts {
namespace {

using Key = User::Defaults::Key;
using platform::localizedString;

// Shared by every form and page in the process. `std::less<>` lets the map be searched with a
// string_view without building a string first. The table has no lock of its own and counts on the
// main thread.
struct Registry {
    std::map<std::string, std::shared_ptr<const UserSettingsForm>, std::less<>> forms;
    UserSettingsForm::PageFactory failedFeeds, syncIssues;
    std::shared_ptr<FileChooser> chooser;
};

// A function-local static is built on the first call, so a registration that runs during static
// initialisation finds the table ready, whatever order the files are initialised in.
Registry& registry() {
    static Registry table;
    return table;
}

// `shared_from_this` needs a page already owned by a shared_ptr, so the section builders cannot be
// called from the page's constructor. Handlers take the weak pointer because the page owns its
// form view, the view its rows and the rows their handlers; a strong one would close that circle
// and keep the page alive.
std::weak_ptr<UserSettingsViewController> weakPage(UserSettingsViewController& page) {
    return std::static_pointer_cast<UserSettingsViewController>(page.shared_from_this());
}

// The title arrives in English and is translated here. The row key is made from the translated
// text, so it changes with the language, and two sections of one page need different titles to get
// different keys.
void addSectionHeader(UserSettingsViewController& page, const std::string& englishTitle) {
    const std::string title = localizedString(englishTitle);
    addHeaderRow(page, "header-" + title, title);
}

// Pushes a page onto the settings page's navigation. A form page is no column of its own: it goes in one.
void push(UserSettingsViewController& page, const std::shared_ptr<ui::ViewController>& controller) {
    auto navigation = corekit::nav::navigationViewController(page);
    if (!navigation)
        return;
    // A controller that is already a column is pushed as it is, a form page is wrapped in a new
    // FormColumn, and one that is neither leaves `column` null, so nothing is pushed.
    auto column = std::dynamic_pointer_cast<corekit::nav::CoreSizeableViewController>(controller);
    if (!column)
        if (auto form = std::dynamic_pointer_cast<forms::FormViewController>(controller))
            column = forms::FormColumn::create(std::move(form));
    if (column)
        navigation->push(column, true);
}

// A row that opens another page: an arrow, drawn as a list cell.
void addOpeningRow(UserSettingsViewController& page, std::string key, const std::string& title,
                   std::function<std::shared_ptr<ui::ViewController>()> make) {
    auto weak = weakPage(page);
    auto row = forms::FormView::Cell::make<forms::FormView::MultiButtonCell>(
        forms::FormView::Cell::Size::regular, std::move(key), title, std::nullopt, std::nullopt,
        [weak, make](forms::FormView::MultiButtonCell&) {
            // With the page gone, `make` is not called; with the account gone, it can return null.
            // Either way the click does nothing. The strong `owner` keeps the page alive until the
            // push is done.
            auto owner = weak.lock();
            auto controller = owner ? make() : nullptr;
            if (controller)
                push(*owner, controller);
        });
    page.formView()->addCell(row);
    row->button()->decoration = corekit::CoreMultiButton::Decoration::arrow;
    row->button()->setNeedsDisplay(true);
    row->button()->style = corekit::CoreMultiButton::Style::cell;
    row->button()->setNeedsDisplay(true);
}

// The lookup runs under the connector lock; the shared_ptr it returns keeps the connector alive
// after the lock is released. Callers test the result for null.
std::shared_ptr<ServiceConnector> connectorOf(const User& user) {
    return synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(user); });
}

// An export button reads "Exporting…" and is disabled while its export runs; whatever the end (nothing to export,
// a failed write, a cancelled panel), it is itself again.
void runExport(forms::FormView::ButtonCell& row,
               const std::function<void(const std::shared_ptr<FileChooser>&, SaveCompletion)>& start) {
    // Without a chooser the export ends here, before the button is touched, since no completion
    // would follow to restore it.
    auto chooser = registry().chooser;
    if (!chooser)
        return;
    const auto button = row.button();
    // The title is read before it is replaced, as the completion puts back exactly this text.
    // `start` has to call its completion on every outcome, or the button stays disabled.
    const auto title = button->title(0);
    button->setTitle(localizedString("Exporting…"), 0);
    button->setEnabled(false);
    // Held weakly, as the rows may be rebuilt or the page closed while the export runs; the
    // completion then has no button to restore.
    std::weak_ptr<corekit::CoreButton> weak = button;
    start(chooser, [weak, title](Result<bool>) {
        if (auto shown = weak.lock()) {
            shown->setTitle(title, 0);
            shown->setEnabled(true);
        }
    });
}

// After the account's removal: the page's column goes, or with it the whole modal navigation.
// Removal and sign-out alike. The secret goes first, while the account can still name its keychain item.
void removeAccount(const std::string& userId, std::function<void()> completion) {
    // An account already gone, or one without a connector, skips this step only; the deletion
    // below is still requested by id.
    if (const auto user = Store::realm()->object<User>(userId))
        if (const auto connector = connectorOf(*user))
            (void)connector->removeCredentials(); // a secret left behind is no reason to keep the account
    // The completion may be empty, as it is when the data section removes an account. It is passed
    // on to `markDeleted`, so whoever needs to act after the deletion has to do it there and not
    // after this call.
    Store::IO::writer()->perform(true, [userId, completion = std::move(completion)](platform::Database& database) {
        User::markDeleted(userId, database, completion);
    });
}

void closeRemovedPage(UserSettingsViewController& page, bool stepBack) {
    auto navigation = corekit::nav::navigationViewController(page);
    if (!navigation)
        return;
    // With a single column the whole navigation is dismissed. With three, a sign-out (`stepBack`
    // true) goes back one step, while a removal pins the first column. With none, nothing happens.
    const auto& columns = navigation->viewControllers();
    if (columns.size() == 1)
        corekit::dismissFromPresenter(*navigation); // hides its panel, else dismisses it from its presenter
    else if (columns.size() > 1 && stepBack)
        navigation->navigateBack(true, nullptr);
    else if (columns.size() > 1)
        navigation->pin(columns.front(), nullptr, true);
}

} // namespace

// A second registration under the same name replaces the first. A page looks its form up again on
// each rebuild, so an open page would then take its rows from the new one.
void UserSettingsForm::registerForm(std::string_view className, std::shared_ptr<const UserSettingsForm> form) {
    registry().forms[std::string(className)] = std::move(form);
}

// Uses `find` rather than `operator[]`, which would add an empty entry for an unknown name. Null
// tells the caller that the service has no form.
std::shared_ptr<const UserSettingsForm> UserSettingsForm::form(std::string_view className) {
    const auto& forms = registry().forms;
    const auto found = forms.find(className);
    return found == forms.end() ? nullptr : found->second;
}

// The id is appended as it is, with no separator: "Abc" looks up "Tarvel.SettingsAbc". A form has
// to be registered under exactly that name, upper and lower case included.
std::shared_ptr<const UserSettingsForm> UserSettingsForm::formForService(std::string_view serviceId) {
    return form(std::string(kClassPrefix) + std::string(serviceId));
}

// May be called before or after a page is built, since the troubleshooting rows keep the address
// of this slot and read it at each click.
void UserSettingsForm::setFailedFeedsPage(PageFactory factory) {
    registry().failedFeeds = std::move(factory);
}

void UserSettingsForm::setSyncIssuesPage(PageFactory factory) {
    registry().syncIssues = std::move(factory);
}

// Read at the start of each export, so a change takes effect with the next one.
void UserSettingsForm::setFileChooser(std::shared_ptr<FileChooser> chooser) {
    registry().chooser = std::move(chooser);
}

// The keys are what is stored under `syncingInterval`, so changing one would change the meaning of
// settings already saved. The map sorts by key, which puts -1 and 0 ahead of the minute counts.
UserSettingsForm::Choices UserSettingsForm::intervalChoices() {
    return {{-1, localizedString("Manually")},         {0, localizedString("On start")},
            {5, localizedString("Every 5 minutes")},   {15, localizedString("Every 15 minutes")},
            {30, localizedString("Every 30 minutes")}, {60, localizedString("Every hour")}};
}

// Stored values again, here counted in days: "1 week" stores 7. The keys -1 and 0 are no day
// counts but stand for "Always" and "Never", so code that computes with the value has to treat
// them apart.
UserSettingsForm::Choices UserSettingsForm::maxArchiveChoices() {
    return {{-1, localizedString("Always")},  {0, localizedString("Never")},   {1, localizedString("1 day")},
            {2, localizedString("2 days")},   {3, localizedString("3 days")},  {7, localizedString("1 week")},
            {14, localizedString("2 weeks")}, {30, localizedString("1 month")}};
}

// The switch changes the account itself, not its defaults, so its handler needs a write
// transaction and looks the account up inside it. An account deleted in the meantime is left
// alone.
void UserSettingsForm::addSharingOnlySection(UserSettingsViewController& page, const User& user) const {
    addHeaderRow(page, "top-header", "");
    auto weak = weakPage(page);
    const std::string userId = user.id();
    auto toggle = forms::FormView::Cell::make<forms::FormView::ToggleCell>(
        forms::FormView::Cell::Size::regular, page.compactLayout(), "sharing-only",
        localizedString("Use for sharing only"), forms::FormValue(user.sharingOnly()),
        [weak, userId](forms::FormView::ToggleCell& cell) {
            const bool on = cell.toggle()->isOn();
            auto database = Store::realm();
            database->write([&] {
                if (auto account = database->object<User>(userId))
                    account->setSharingOnly(on);
            });
            // A sharing-only account shows fewer sections; rebuilt once the switch has finished its event.
            platform::MainQueue::async([weak] {
                // `rebuildRows` removes every cell, including the toggle whose handler queued this
                // block; called directly, it could destroy that cell while its handler still runs.
                // The page may have closed by now, hence the weak pointer.
                if (auto owner = weak.lock())
                    owner->rebuildRows();
            });
        });
    page.formView()->addCell(toggle);
    const std::string name = title();
    addHelpRow(page, "sharing-only-help",
               localizedString("If enabled, this account will only be used for adding links to " + name +
                               ". Disable this option if you also want to sync all read later items from " + name +
                               " with Tarvel."));
}

void UserSettingsForm::addGeneralSection(UserSettingsViewController& page, const User& user) const {
    addSectionHeader(page, platform::localizable("General"));
    page.addTitleField(user);
}

// The interval and the wake switch are always added; the two flags let a service's form leave out
// the rows that do not apply to it.
void UserSettingsForm::addSyncingSection(UserSettingsViewController& page, const User& user, bool maxArchive,
                                         bool serverRefresh) const {
    addSectionHeader(page, platform::localizable("Syncing"));
    page.addDefaultsSelect(Key::syncingInterval, localizedString("Sync"), intervalChoices());
    page.addDefaultsToggle(Key::syncingOnWake, localizedString("Sync on wake up from sleep"));
    if (serverRefresh) {
        // Shown the other way round: on while the server is asked to refresh.
        const std::string userId = user.id();
        // `addDefaultsToggle` shows a stored value as it is, so this row is built by hand to
        // invert it. Its handler holds the settings object rather than the page and needs no weak
        // pointer.
        auto settings = User::Defaults::forUser(user);
        auto row = forms::FormView::Cell::make<forms::FormView::ToggleCell>(
            forms::FormView::Cell::Size::regular, page.compactLayout(),
            std::string(User::Defaults::rawValue(Key::syncingSkipServerRefresh)), localizedString("Refresh on server"),
            forms::FormValue(!settings->boolValue(Key::syncingSkipServerRefresh)),
            [settings](forms::FormView::ToggleCell& cell) {
                // A stored false shows the switch on; turning it off makes `isOn()` false and
                // stores true. This negation and the one in the initial value belong together:
                // with only one of them, the switch would come back reversed after a rebuild.
                settings->set(platform::PropertyValue(!cell.toggle()->isOn()), Key::syncingSkipServerRefresh);
            });
        page.formView()->addCell(row);
    }
    if (maxArchive)
        page.addDefaultsSelect(Key::syncingMaxArchive, localizedString("Keep read items"), maxArchiveChoices());
}

void UserSettingsForm::addReadingSection(UserSettingsViewController& page, const User& user, bool sortSubscriptions,
                                         bool readerView) const {
    addSectionHeader(page, platform::localizable("Reading"));
    if (readerView) {
        const std::string userId = user.id();
        addOpeningRow(page, "readerview", localizedString("Reader View (full-text)"),
                      [userId]() -> std::shared_ptr<ui::ViewController> {
                          // Null for an account that is gone, in which case `addOpeningRow` pushes
                          // nothing.
                          auto account = Store::realm()->object<User>(userId);
                          return account ? std::make_shared<UserReadabilitySettingsViewController>(account) : nullptr;
                      });
    }
    if (sortSubscriptions)
        page.addDefaultsSelect(Key::sortSubscriptions, localizedString("Sort subscriptions"),
                               {{0, localizedString("Alphabetically")},
                                {1, localizedString("Feeds first")},
                                {2, localizedString("Folders first")},
                                {3, localizedString("Unread count")}});
    page.addDefaultsSelect(Key::readingMark, localizedString("Mark article as read"),
                           {{0, localizedString("On open")}, {1, localizedString("Manually")}});
    // The space, the switch and its help text appear together or not at all. A missing connector
    // counts as one that cannot mark articles as read.
    const auto connector = connectorOf(user);
    if (connector && connector->canMarkAsRead()) {
        page.addSpace("read-on-scroll-before", 8);
        page.addDefaultsToggle(Key::readingOnScroll, localizedString("Mark as read on scroll"));
        addHelpRow(page, "read-on-scroll-help",
                   localizedString("If enabled, items will be automatically marked as read while scrolling down. "
                                   "Note: scrolling up does not mark items as read, only scrolling down."));
    }
}

void UserSettingsForm::addAppIconSection(UserSettingsViewController& page) const {
    // Checked before the header is added, so the page gets no header without a row under it.
    if (!ui::LauncherEntryBadgeTile::isShownByDesktop())
        return; // nothing on this desktop would show the count
    addSectionHeader(page, platform::localizable("App Icon"));
    page.addDefaultsToggle(Key::iconBadge, localizedString("Unread count badge"));
}

void UserSettingsForm::addTroubleshootingSection(UserSettingsViewController& page, const User& user, bool feeds,
                                                 bool cloud) const {
    addSectionHeader(page, platform::localizable("Troubleshooting"));
    const std::string userId = user.id();
    // Each opener keeps the address of a registry slot, not a copy of the factory. The registry is
    // static, so the address stays valid, and a factory installed after the row was made is still
    // found at the click.
    auto opener = [userId](const PageFactory* factory) {
        return [userId, factory]() -> std::shared_ptr<ui::ViewController> {
            auto account = Store::realm()->object<User>(userId);
            return account && *factory ? (*factory)(*account) : nullptr;
        };
    };
    if (feeds)
        addOpeningRow(page, "issues-feeds", localizedString("Feeds"), opener(&registry().failedFeeds));
    if (cloud)
        addOpeningRow(page, "issues-cloud", localizedString("Cloud Sync"), opener(&registry().syncIssues));
}

void UserSettingsForm::addDataSection(UserSettingsViewController& page, const User& user) const {
    const auto connector = connectorOf(user);
    // Counted once, while the rows are built: for an account without feeds, the export buttons
    // appear only when the page is rebuilt after one was added.
    const bool hasFeeds = Store::listedStreamsOfType(user, "Feed", *Store::realm()).count() > 0;
    const std::string userId = user.id();
    if (connector && connector->canExportOPML() && hasFeeds) {
        addSectionHeader(page, platform::localizable("Subscriptions"));
        page.addButton("export", localizedString("Export as OPML…"), [userId](forms::FormView::ButtonCell& row) {
            const auto account = Store::realm()->object<User>(userId);
            if (!account)
                return;
            const auto exporter = std::make_shared<OPMLExporter>(*account);
            runExport(row, [exporter](const std::shared_ptr<FileChooser>& chooser, SaveCompletion done) {
                exporter->exportDocument(*chooser, std::move(done));
            });
        });
    }
    if (connector && connector->canExportLinks() && hasFeeds) {
        addSectionHeader(page, platform::localizable("Your Data"));
        // Held weakly, so an open page does not keep the connector alive. It is resolved when the
        // export starts, and `exportLinks` may be handed null.
        std::weak_ptr<ServiceConnector> weakConnector = connector;
        page.addButton(
            "export-links", localizedString("Export All Links…"), [weakConnector](forms::FormView::ButtonCell& row) {
                runExport(row, [weakConnector](const std::shared_ptr<FileChooser>& chooser, SaveCompletion done) {
                    exportLinks(weakConnector.lock(), chooser, std::move(done));
                });
            });
    }
    addSectionHeader(page, platform::localizable("Account"));
    // The prefix only selects the wording: "Local/1" gets "Delete Account…", any other id "Remove
    // Account…". Both run the same removal.
    const bool local = userId.starts_with("Local/");
    const std::string buttonTitle = local ? localizedString("Delete Account…") : localizedString("Remove Account…");
    ServiceConnectorAlert alert{local ? localizedString("Are you sure you want to delete this account?")
                                      : localizedString("Are you sure you want to remove this account?"),
                                "", local ? localizedString("Delete Account") : localizedString("Remove Account"),
                                localizedString("Cancel")};
    auto weak = weakPage(page);
    page.addButton("delete", buttonTitle, [weak, userId, alert](forms::FormView::ButtonCell&) {
        if (!Store::realm()->object<User>(userId))
            return;
        // Asked once the click has been handled; only the first button removes.
        ServiceConnectorSignInPresenter::queueAlert(alert, [weak, userId](bool remove) {
            if (!remove)
                return;
            // The page is closed right after the deletion is requested, without waiting for it, so
            // no completion is needed.
            removeAccount(userId, nullptr);
            if (auto owner = weak.lock())
                closeRemovedPage(*owner, false);
        });
    });
}

// Ends in the same `removeAccount` as the data section's button: the credentials go and the
// account is marked deleted. What differs is the wording, the missing question and the way the
// page closes.
void UserSettingsForm::addSignOutButton(UserSettingsViewController& page, const User& user) const {
    auto weak = weakPage(page);
    const std::string userId = user.id();
    page.addButton("delete", localizedString("Sign out…"), [weak, userId](forms::FormView::ButtonCell&) {
        if (!Store::realm()->object<User>(userId))
            return;
        // Here the page closes from the deletion's completion, and by one step back. It may have
        // been closed by other means before that, hence the weak pointer.
        removeAccount(userId, [weak] {
            if (auto owner = weak.lock())
                closeRemovedPage(*owner, true);
        });
    });
}

} // namespace tarvel::accounts
