#include "preferences/accounts/forms/SyncServerSection.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/Container.h"
#include "platform/cloud/RemoteBackend.h"
#include "platform/cloud/ServerAccount.h"
#include "platform/cloud/ServerCheck.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/keychain/KeychainBackend.h"
#include "platform/support/Log.h"
#include "preferences/accounts/SettingsRows.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceConnectorSignInPresenter.h"

namespace tarvel::accounts {
namespace {

using platform::localizedString;

enum Place : std::int64_t { thisComputer = 0, server = 1 };

platform::KeychainQuery passwordItem(const std::string& user) {
    return {std::string(cloud::RemoteBackend::kKeychainService), user, false, std::nullopt};
}

// The rows of one page's section and what the page learnt while it is open.
struct Section {
    std::weak_ptr<forms::FormViewController> page;
    std::weak_ptr<forms::FormView::SelectCell> place;
    std::weak_ptr<forms::FormView::TextFieldCell> address, user, password;
    std::weak_ptr<forms::FormView::ButtonCell> check;
    std::weak_ptr<forms::FormView::TextCell> status;
    std::vector<std::string> confirmed; // plain-http addresses confirmed on this page, kept until a check succeeds
    bool checking = false;

    static std::string text(const std::weak_ptr<forms::FormView::TextFieldCell>& row) {
        auto shown = row.lock();
        return shown ? shown->textField()->stringValue() : std::string();
    }

    void setStatus(const std::string& message) {
        if (auto shown = status.lock()) {
            shown->labelView()->setText(message);
            shown->refresh();
        }
        if (auto owner = page.lock())
            owner->formView()->layoutCells();
    }

    void enableRows() {
        const bool onServer = place.lock() && place.lock()->selectedValue() == server;
        for (const auto& row : {address, user, password})
            if (auto shown = row.lock())
                shown->setEnabled(onServer && !checking);
        if (auto button = check.lock())
            button->setRowEnabled(onServer && !checking);
    }
};

// Back to this computer: the server's keys leave the account file and its password leaves the keyring.
void useThisComputer(Section& section) {
    const auto path = cloud::Container::accountPath();
    const auto previous = cloud::ServerAccount::read(path);
    if (auto forgotten = cloud::ServerAccount::forget(path); !forgotten) {
        logLine("cloud: cannot change the account file: " + forgotten.error().detail);
        section.setStatus(localizedString("The setting could not be saved: ") + forgotten.error().detail);
        return;
    }
    if (previous)
        (void)CoreKeychain::backend()->remove(passwordItem(previous->user));
    if (auto field = section.password.lock())
        field->textField()->setStringValue(std::string());
    section.setStatus(localizedString("Cloud Sync keeps its records on this computer from its next sync."));
}

// The address, user and password the check accepted, kept; a message when they could not be.
std::optional<std::string> keep(const cloud::ServerAccount& account, const std::string& password) {
    const auto path = cloud::Container::accountPath();
    const auto previous = cloud::ServerAccount::read(path);
    const auto keychain = CoreKeychain::backend();
    const platform::KeychainBytes secret(password.begin(), password.end());
    auto stored = keychain->update(passwordItem(account.user), secret);
    if (!stored && stored.error().code == platform::kKeychainItemNotFound)
        stored = keychain->add(passwordItem(account.user), secret);
    if (!stored) {
        logLine("cloud: cannot keep the sync server's password: " + stored.error().detail);
        return stored.error().code == platform::kKeychainNotAvailable
                   ? localizedString("No keyring is running: install and start gnome-keyring, or another Secret "
                                     "Service, to keep passwords.")
                   : localizedString("The password could not be kept in the keyring.");
    }
    if (auto written = account.write(path); !written) {
        logLine("cloud: cannot write the account file: " + written.error().detail);
        return localizedString("The setting could not be saved: ") + written.error().detail;
    }
    if (previous && previous->user != account.user)
        (void)keychain->remove(passwordItem(previous->user));
    return std::nullopt;
}

void runCheck(const std::shared_ptr<Section>& section, cloud::ServerAccount account, std::string password) {
    section->checking = true;
    section->enableRows();
    section->setStatus(localizedString("Checking…"));
    cloud::checkServer(account, password, [section, account, password](Result<std::string> version) {
        platform::MainQueue::async([section, account, password, version = std::move(version)] {
            section->checking = false;
            section->enableRows();
            if (!version) {
                logLine("cloud: the sync server check failed: " + version.error().message + " " +
                        version.error().detail);
                section->setStatus(version.error().message);
                return;
            }
            if (auto problem = keep(account, password)) {
                section->setStatus(*problem);
                return;
            }
            section->confirmed.clear();
            section->setStatus(localizedString("Connected: the server's version is ") + *version +
                               localizedString(". Cloud Sync uses this server from its next sync."));
        });
    });
}

void check(const std::shared_ptr<Section>& section) {
    if (section->checking)
        return;
    const auto previous = cloud::ServerAccount::read(cloud::Container::accountPath());
    cloud::ServerAccount account;
    account.server = Section::text(section->address);
    while (account.server.ends_with('/'))
        account.server.pop_back();
    account.user = Section::text(section->user);
    if (previous) {
        account.plainHttpConfirmed = previous->plainHttpConfirmed;
        account.everyAddressConfirmed = previous->everyAddressConfirmed;
    }
    for (const auto& address : section->confirmed)
        if (std::find(account.plainHttpConfirmed.begin(), account.plainHttpConfirmed.end(), address) ==
            account.plainHttpConfirmed.end())
            account.plainHttpConfirmed.push_back(address);
    std::string password = Section::text(section->password);
    if (password.empty() && !account.user.empty())
        if (auto kept = CoreKeychain::backend()->copyMatching(passwordItem(account.user)))
            password.assign(kept->begin(), kept->end()); // the one kept before; the field never shows it
    if (account.address() != cloud::ServerAccount::Address::needsConfirmation) {
        runCheck(section, std::move(account), std::move(password));
        return;
    }
    std::weak_ptr<Section> weak = section;
    ServiceConnectorSignInPresenter::queueAlert(
        {localizedString("Send the password unencrypted?"),
         account.server +
             localizedString(" is another machine reached over plain http: the user name, the password and every "
                             "record travel unencrypted, readable by anyone on the network in between. Use an "
                             "https address unless you trust that network."),
         localizedString("Send Unencrypted"), localizedString("Cancel")},
        [weak, account, password](bool confirmed) mutable {
            auto shown = weak.lock();
            if (!shown || !confirmed)
                return;
            account.confirmPlainHttp();
            shown->confirmed = account.plainHttpConfirmed;
            runCheck(shown, std::move(account), std::move(password));
        });
}

} // namespace

void addSyncServerSection(UserSettingsViewController& page) {
    const std::string heading = localizedString("Sync Server");
    addHeaderRow(page, "header-" + heading, heading);
    const auto stored = cloud::ServerAccount::read(cloud::Container::accountPath());
    auto section = std::make_shared<Section>();
    section->page = std::static_pointer_cast<forms::FormViewController>(page.shared_from_this());
    std::weak_ptr<Section> weak = section;
    // The rows' handlers hold the section; it holds the rows weakly.
    auto place = page.addSelect(
        "sync-server.place", localizedString("Keep records"),
        std::map<std::int64_t, std::string>{{thisComputer, localizedString("This computer only")},
                                            {server, localizedString("On a sync server")}},
        stored ? server : thisComputer, [section](forms::FormView::SelectCell& cell) {
            section->enableRows();
            if (cell.selectedValue() == thisComputer)
                useThisComputer(*section);
            else
                section->setStatus(localizedString("Enter the server's address, user name and password, then "
                                                   "check them."));
        });
    section->place = place;
    section->address = page.addTextField("sync-server.address", false, localizedString("Address"),
                                         std::string("https://"), stored ? stored->server : std::string(), nullptr);
    section->user = page.addTextField("sync-server.user", false, localizedString("User name"), std::nullopt,
                                      stored ? stored->user : std::string(), nullptr);
    section->password =
        page.addTextField("sync-server.password", true, localizedString("Password"),
                          stored ? std::optional<std::string>(localizedString("Kept in the keyring")) : std::nullopt,
                          std::string(), nullptr);
    section->check =
        page.addButton("sync-server.check", localizedString("Check"), [weak](forms::FormView::ButtonCell&) {
            if (auto shown = weak.lock())
                check(shown);
        });
    auto status = forms::FormView::Cell::make<forms::FormView::TextCell>(
        forms::FormView::Cell::Size::regular, "sync-server.status", std::string(), corekit::TextAlignment::left,
        std::nullopt, false, true);
    page.formView()->addCell(status);
    section->status = status;
    addHelpRow(page, "sync-server.help",
               localizedString("Both Cloud Sync accounts, the feeds and Read Later, keep their records in the same "
                               "place. A sync server (Apache CouchDB, or another server of its protocol) shares them "
                               "between your computers."));
    section->enableRows();
}

} // namespace tarvel::accounts
