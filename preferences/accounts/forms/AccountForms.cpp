#include "preferences/accounts/forms/AccountForms.h"

#include <memory>

#include "platform/foundation/Localization.h"
#include "preferences/accounts/SettingsRows.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "store/User.h"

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
        addGeneralSection(page, user);
        addSyncingSection(page, user, false, false);
        addReadingSection(page, user, false, false);
        addSortSitesRow(page);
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
    page.addDefaultsToggle(Key::syncingOnWake, "Sync on wake up from sleep");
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
    enter("Instapaper", std::make_shared<InstapaperForm>());
    enter("Twitter", std::make_shared<SignOutForm>("Twitter"));
    enter("Reddit", std::make_shared<SignOutForm>("Reddit"));
}

} // namespace tarvel::accounts
