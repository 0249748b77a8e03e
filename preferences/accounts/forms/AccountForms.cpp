#include "preferences/accounts/forms/AccountForms.h"

#include <memory>

#include "corekit/controls/CoreSwitch.h"
#include "lists/FailedFeedsPage.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "preferences/accounts/SettingsRows.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "preferences/accounts/cloudissues/CloudIssuesViewController.h"
#include "preferences/accounts/forms/SyncServerSection.h"
#include "services/cloudrecords/CloudSettingRecord.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "store/SharedDefaults.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnectorSignInPresenter.h"

namespace tarvel::accounts {
namespace {

using Key = User::Defaults::Key;
using platform::localizedString;

// The sections every feed service shows after its own first rows.
void addFeedSections(const UserSettingsForm& form, UserSettingsViewController& page, const User& user,
                     bool serverRefresh) {
    form.addSyncingSection(page, user, true, serverRefresh);
    form.addReadingSection(page, user, true, true);
    form.addAppIconSection(page);
}

// A note under a row: multi-line, not a header, kept in a compact page too.
void addNote(UserSettingsViewController& page, std::string key, const std::string& text) {
    page.formView()->addCell(forms::FormView::Cell::make<forms::FormView::TextCell>(
        forms::FormView::Cell::Size::regular, std::move(key), text, corekit::TextAlignment::left, std::nullopt, false,
        true));
}

std::shared_ptr<ServiceConnector> connectorOf(const User& user) {
    return synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(user); });
}

// The read-later services' rows between the sharing-only switch and the data.
void addReadLaterSections(const UserSettingsForm& form, UserSettingsViewController& page, const User& user) {
    form.addGeneralSection(page, user);
    form.addSyncingSection(page, user, false, false);
    form.addReadingSection(page, user, false, false);
    addSortSitesRow(page);
}

// Under the error log's row: what went wrong last, so that the page itself says why syncing stopped.
void addLastSyncErrorRow(UserSettingsViewController& page, const User& user) {
    if (auto text = services::CloudIssuesViewController::lastErrorText(user))
        addNote(page, "last-sync-error", *text);
}

} // namespace

void addServerRow(UserSettingsViewController& page, const User& user) {
    auto row = page.addTextField("server", false, localizedString("Server"), std::nullopt, user.extId(),
                                 [](forms::FormView::TextFieldCell&) {});
    row->setEnabled(false); // shown, never edited here
}

void addSortSitesRow(UserSettingsViewController& page) {
    page.addDefaultsSelect(Key::sortSubscriptions, localizedString("Sort sites"),
                           {{0, localizedString("Alphabetically")}, {3, localizedString("Unread count")}});
}

void ReaderAPIForm::addRows(UserSettingsViewController& page, const User& user) const {
    addGeneralSection(page, user);
    if (showsServer())
        addServerRow(page, user);
    addFeedSections(*this, page, user, false);
    addDataSection(page, user);
}

void FeedServiceForm::addRows(UserSettingsViewController& page, const User& user) const {
    addGeneralSection(page, user);
    addFeedSections(*this, page, user, false);
    addDataSection(page, user);
}

void FeverForm::addRows(UserSettingsViewController& page, const User& user) const {
    addGeneralSection(page, user);
    addServerRow(page, user);
    addFeedSections(*this, page, user, true);
    addDataSection(page, user);
}

void LocalForm::addRows(UserSettingsViewController& page, const User& user) const {
    addGeneralSection(page, user);
    addFeedSections(*this, page, user, false);
    addTroubleshootingSection(page, user, true, false);
    addDataSection(page, user);
}

void InstapaperForm::addRows(UserSettingsViewController& page, const User& user) const {
    addSharingOnlySection(page, user);
    if (!user.sharingOnly()) {
        addReadLaterSections(*this, page, user);
        addAppIconSection(page);
    }
    addDataSection(page, user);
}

void FeedlyForm::addRows(UserSettingsViewController& page, const User& user) const {
    addGeneralSection(page, user);
    addFeedSections(*this, page, user, false);
    addDataSection(page, user);
}

UserSettingsForm::Choices FeedlyForm::feedlyIntervalChoices() {
    auto choices = intervalChoices();
    choices.erase(5);
    choices.emplace(180, localizedString("Every 3 hours"));
    choices.emplace(360, localizedString("Every 6 hours"));
    return choices;
}

void FeedlyForm::addSyncingSection(UserSettingsViewController& page, const User& /*user*/, bool maxArchive,
                                   bool /*serverRefresh*/) const {
    // The base's rows with Feedly's intervals, then the full sync the connector runs next and resets.
    const std::string heading = localizedString("Syncing");
    addHeaderRow(page, "header-" + heading, heading);
    page.addDefaultsSelect(Key::syncingInterval, localizedString("Sync"), feedlyIntervalChoices());
    page.addDefaultsToggle(Key::syncingOnWake, localizedString("Sync on wake up from sleep"));
    if (maxArchive)
        page.addDefaultsSelect(Key::syncingMaxArchive, localizedString("Keep read items"), maxArchiveChoices());
    page.addDefaultsToggle(Key::forceFullSync, localizedString("Full Sync on Next Refresh"));
    addHelpRow(page, "info",
               localizedString(
                   "This option only applies to the next sync and will be deactivated again. Tarvel performs a full "
                   "sync once a week. Between these, a refresh only syncs tagged and starred articles from the last "
                   "31 days. In almost all cases, a partial sync should produce the same result as a full sync. Only "
                   "time you'll notice is when unstarring or untagging an article which is older than 31 days. These "
                   "might stay starred/tagged until the next full sync is performed."));
}

bool CloudForm::isOfferedArchiveLength(std::int64_t days) {
    return maxArchiveChoices().contains(days);
}

void CloudForm::addRows(UserSettingsViewController& page, const User& user) const {
    addGeneralSection(page, user);
    addSyncingSection(page, user, false, false);
    page.addSpace("-", 8);
    auto settings = page.defaults();
    auto toggle = forms::FormView::Cell::make<forms::FormView::ToggleCell>(
        forms::FormView::Cell::Size::regular, page.compactLayout(), "skip-refresh",
        localizedString("Don't fetch on this computer"),
        forms::FormValue(settings->boolValue(Key::syncingSkipServerRefresh)),
        [settings](forms::FormView::ToggleCell& cell) {
            if (!cell.toggle()->isOn()) {
                settings->set(platform::PropertyValue(false), Key::syncingSkipServerRefresh);
                return;
            }
            // Nothing is stored until the user confirms; the question comes after the switch's own event.
            std::weak_ptr<corekit::CoreSwitch> weak = cell.toggle();
            ServiceConnectorSignInPresenter::queueAlert(
                {localizedString("Are you sure you want to disable fetching feeds on this computer?"),
                 localizedString(
                     "Make sure that fetching feeds is enabled on at least one device with Tarvel installed and Cloud "
                     "Sync Feeds syncing/refreshing regularly.\n\nIMPORTANT: Do not enable this option on all "
                     "devices! If you do so, Tarvel won't get new articles anymore."),
                 localizedString("OK"), localizedString("Cancel")},
                [settings, weak](bool confirmed) {
                    if (confirmed)
                        settings->set(platform::PropertyValue(true), Key::syncingSkipServerRefresh);
                    else if (auto shown = weak.lock())
                        shown->setOn(false, false);
                });
        });
    page.formView()->addCell(toggle);
    addHelpRow(page, "fetch-info",
               localizedString(
                   "If enabled, Tarvel on this computer won't check all the feeds for new items. Only your Cloud Sync "
                   "data will be synced. You can for example enable this option if you have Tarvel on another device "
                   "running and syncing/fetching all feeds regularly.\nIMPORTANT: Do not enable this option on all "
                   "devices! If you do so, Tarvel won't get new articles anymore."));
    addSyncServerSection(page);
    addGlobalSettingsSection(page, user);
    addReadingSection(page, user, true, true);
    addAppIconSection(page);
    addTroubleshootingSection(page, user, true, true);
    addLastSyncErrorRow(page, user);
    addDataSection(page, user);
}

void CloudForm::addGlobalSettingsSection(UserSettingsViewController& page, const User& user) const {
    const std::string heading = localizedString("Global Settings");
    addHeaderRow(page, "header-" + heading, heading);
    const auto record = std::dynamic_pointer_cast<services::CloudSettingRecord>(connectorOf(user));
    const std::string key(User::Defaults::rawValue(Key::syncingMaxArchive));
    std::weak_ptr<services::CloudSettingRecord> weakRecord = record;
    auto row = page.addDefaultsSelect(Key::syncingMaxArchive, localizedString("Keep archived items"),
                                      maxArchiveChoices(), [weakRecord, key](forms::FormView::SelectCell& cell) {
                                          if (auto shared = weakRecord.lock())
                                              shared->saveSetting(cell.selectedValue(), key);
                                      });
    row->setValueText(localizedString("Loading…"), std::nullopt);
    row->setEnabled(false);
    if (record) {
        auto settings = User::Defaults::forUser(user);
        std::weak_ptr<forms::FormView::SelectCell> weakRow = row;
        record->fetchSetting(key, [settings, weakRow](std::optional<std::int64_t> value) {
            if (value && isOfferedArchiveLength(*value))
                settings->set(platform::PropertyValue(*value), Key::syncingMaxArchive);
            if (auto shown = weakRow.lock()) {
                shown->setSelectedValue(settings->integer(Key::syncingMaxArchive));
                shown->setEnabled(true);
            }
        });
    }
    addHelpRow(page, "info",
               localizedString(
                   "Archived items are articles which are marked as read, not starred and not tagged. "
                   "The \"Keep archived items\" setting is synced between all devices using the same "
                   "Cloud Sync account. Older archived articles will be deleted from the sync server. The deletion of "
                   "articles can't be undone."));
}

void ReadLaterForm::addRows(UserSettingsViewController& page, const User& user) const {
    addReadLaterSections(*this, page, user);
    addSyncServerSection(page);
    addHeaderRow(page, "add-to", localizedString("Add to Read Later"));
    auto toggle = forms::FormView::Cell::make<forms::FormView::ToggleCell>(
        forms::FormView::Cell::Size::regular, page.compactLayout(), "tags",
        localizedString("Include option to add tag"),
        forms::FormValue(sharedGroupDefaults().boolValue(kReadLaterChooseTagOnSavingKey)),
        [](forms::FormView::ToggleCell& cell) {
            sharedGroupDefaults().set(platform::PropertyValue(cell.toggle()->isOn()), kReadLaterChooseTagOnSavingKey);
        });
    page.formView()->addCell(toggle);
    addAppIconSection(page);
    addTroubleshootingSection(page, user, false, true);
    addLastSyncErrorRow(page, user);
    addDataSection(page, user);
}

void PocketForm::addRows(UserSettingsViewController& page, const User& user) const {
    addSharingOnlySection(page, user);
    if (!user.sharingOnly()) {
        addReadLaterSections(*this, page, user);
        addAppIconSection(page);
        const std::string heading = localizedString("Troubleshooting");
        addHeaderRow(page, "header-" + heading, heading);
        auto toggle = forms::FormView::Cell::make<forms::FormView::ToggleCell>(
            forms::FormView::Cell::Size::regular, page.compactLayout(), "force-resync", localizedString("Force resync"),
            forms::FormValue(services::pocket::ServicePocket::forceResync.load()),
            [](forms::FormView::ToggleCell& cell) {
                services::pocket::ServicePocket::forceResync.store(cell.toggle()->isOn());
            });
        page.formView()->addCell(toggle);
        addNote(page, "force-resync-text",
                localizedString("Enable this to force a full resync of your Pocket items. This option will be disabled "
                                "again after the next sync."));
    }
    addDataSection(page, user);
}

void registerAccountForms() {
    auto enter = [](std::string_view serviceId, std::shared_ptr<const UserSettingsForm> form) {
        UserSettingsForm::registerForm(std::string(UserSettingsForm::kClassPrefix) + std::string(serviceId),
                                       std::move(form));
    };
    enter("ReaderAPI", std::make_shared<ReaderAPIForm>());
    enter("Reader", std::make_shared<ReaderAPIForm>("Reader", true));
    enter("FreshRSS", std::make_shared<ReaderAPIForm>("FreshRSS", true));
    enter("Inoreader", std::make_shared<ReaderAPIForm>("Inoreader"));
    enter("TheOldReader", std::make_shared<ReaderAPIForm>("The Old Reader"));
    enter("FeedHQ", std::make_shared<ReaderAPIForm>("FeedHQ"));
    enter("BazQuxReader", std::make_shared<ReaderAPIForm>("BazQux Reader"));
    enter("Feedly", std::make_shared<FeedlyForm>());
    enter("Feedbin", std::make_shared<FeedServiceForm>("Feedbin"));
    enter("FeedWrangler", std::make_shared<FeedServiceForm>("Feed Wrangler"));
    enter("NewsBlur", std::make_shared<FeedServiceForm>("NewsBlur"));
    enter("Fever", std::make_shared<FeverForm>());
    enter("Local", std::make_shared<LocalForm>());
    enter("Cloud", std::make_shared<CloudForm>());
    enter("ReadLater", std::make_shared<ReadLaterForm>());
    enter("Pocket", std::make_shared<PocketForm>());
    enter("Instapaper", std::make_shared<InstapaperForm>());
    enter("Twitter", std::make_shared<SignOutForm>("Twitter"));
    enter("Reddit", std::make_shared<SignOutForm>("Reddit"));
    UserSettingsForm::setFailedFeedsPage(
        [](const User& user) -> std::shared_ptr<ui::ViewController> { return lists::FailedFeedsPage::create(user); });
    UserSettingsForm::setSyncIssuesPage([](const User& user) -> std::shared_ptr<ui::ViewController> {
        return services::CloudIssuesViewController::create(user);
    });
}

} // namespace tarvel::accounts
