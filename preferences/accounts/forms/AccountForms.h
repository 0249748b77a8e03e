#pragma once

#include <string>

#include "platform/foundation/Localization.h"
#include "preferences/accounts/UserSettingsForm.h"

namespace tarvel::accounts {

// The settings forms of the account services, each composed from the shared sections with the few rows of its own.
// registerAccountForms() enters them in the form table under "Tarvel.Settings" + service id, and the cloud
// accounts' error log as the page their "iCloud" troubleshooting row opens; the launch calls it.
// The services' defaults are registered by the store's own table when an account's settings first load.

// The Google Reader API services: one page, with the server shown for the self-hosted ones.
class ReaderAPIForm : public UserSettingsForm {
public:
    explicit ReaderAPIForm(std::string title = "ReaderAPI", bool showsServer = false)
        : m_title(std::move(title)), m_showsServer(showsServer) {}
    std::string title() const override { return m_title; }
    virtual bool showsServer() const { return m_showsServer; }
    void addRows(UserSettingsViewController& page, const User& user) const override;

private:
    std::string m_title;
    bool m_showsServer;
};

// Feedbin, Feed Wrangler and NewsBlur: the shared sections of a feed service.
class FeedServiceForm : public UserSettingsForm {
public:
    explicit FeedServiceForm(std::string title) : m_title(std::move(title)) {}
    std::string title() const override { return m_title; }
    void addRows(UserSettingsViewController& page, const User& user) const override;

private:
    std::string m_title;
};

// Its own syncing section: no five-minute interval, three and six hours, and the full sync of the next refresh.
class FeedlyForm final : public UserSettingsForm {
public:
    std::string title() const override { return "Feedly"; }
    void addRows(UserSettingsViewController& page, const User& user) const override;
    void addSyncingSection(UserSettingsViewController& page, const User& user, bool maxArchive,
                           bool serverRefresh) const override;
    static Choices feedlyIntervalChoices();
};

class FeverForm final : public UserSettingsForm {
public:
    std::string title() const override { return "Fever"; }
    void addRows(UserSettingsViewController& page, const User& user) const override;
};

// The feeds the program fetches itself.
class LocalForm final : public UserSettingsForm {
public:
    std::string title() const override { return platform::localizedString("Feeds"); }
    void addRows(UserSettingsViewController& page, const User& user) const override;
};

// Instapaper: the sharing-only switch, and the reading rows only while the account also syncs.
class InstapaperForm final : public UserSettingsForm {
public:
    std::string title() const override { return "Instapaper"; }
    void addRows(UserSettingsViewController& page, const User& user) const override;
};

// The cloud feeds: not fetching on this computer (asked first), and the archive length kept as a cloud record and
// shared by every device of the account.
class CloudForm final : public UserSettingsForm {
public:
    // Named as the accounts column and Preferences name the account; its user name is the same words.
    std::string title() const override { return platform::localizedString("Cloud Sync"); }
    std::optional<std::string> caption() const override { return platform::localizedString("Feeds"); }
    void addRows(UserSettingsViewController& page, const User& user) const override;
    virtual void addGlobalSettingsSection(UserSettingsViewController& page, const User& user) const;
    // The archive lengths the page offers; a cloud value outside them is not taken ("Never" would purge
    // everything read).
    static bool isOfferedArchiveLength(std::int64_t days);
};

// The built-in read-later list: "Sort sites" and whether saving a link offers a tag.
class ReadLaterForm final : public UserSettingsForm {
public:
    std::string title() const override { return platform::localizedString("Read Later"); }
    void addRows(UserSettingsViewController& page, const User& user) const override;
};

// Pocket: like Instapaper, with the switch that makes the next listing a full one.
class PocketForm final : public UserSettingsForm {
public:
    std::string title() const override { return "Pocket"; }
    void addRows(UserSettingsViewController& page, const User& user) const override;
};

// Twitter and Reddit: the sign-out button alone.
class SignOutForm final : public UserSettingsForm {
public:
    explicit SignOutForm(std::string title) : m_title(std::move(title)) {}
    std::string title() const override { return m_title; }
    void addRows(UserSettingsViewController& page, const User& user) const override { addSignOutButton(page, user); }

private:
    std::string m_title;
};

// The read-only server address the account was set up with, after the General section.
void addServerRow(UserSettingsViewController& page, const User& user);
// "Sort sites" of the read-later services.
void addSortSitesRow(UserSettingsViewController& page);

void registerAccountForms();

} // namespace tarvel::accounts
