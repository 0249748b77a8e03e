#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/FileChooser.h"
#include "store/User_Defaults.h"

namespace tarvel::ui {
class ViewController;
}

namespace tarvel::accounts {

class UserSettingsViewController;

// What an account's settings page shows, one class per service: its defaults, its title and its rows, composed
// from the section builders below (which a service's form may replace). Forms keep no state; the page calls them
// with itself and the account. Found by name, "Tarvel.Settings" followed by the service id, the name the
// account's settings use to register their defaults. Thread: main.
class UserSettingsForm {
public:
    static constexpr std::string_view kClassPrefix = "Tarvel.Settings";

    virtual ~UserSettingsForm() = default;

    // Stores the service's defaults for keys with no value yet; the base stores none.
    virtual void registerDefaults(User::Defaults& /*defaults*/) const {}
    virtual std::string title() const { return {}; }
    // The line under the title, where the account's user name would say nothing more than the title.
    virtual std::optional<std::string> caption() const { return std::nullopt; }
    virtual void addRows(UserSettingsViewController& /*page*/, const User& /*user*/) const {}

    // The table of forms, filled from code: a service id read from data only ever selects one of these entries.
    static void registerForm(std::string_view className, std::shared_ptr<const UserSettingsForm> form);
    static std::shared_ptr<const UserSettingsForm> form(std::string_view className);
    static std::shared_ptr<const UserSettingsForm> formForService(std::string_view serviceId);

    // The section builders, each appending its rows in order.
    virtual void addSharingOnlySection(UserSettingsViewController& page, const User& user) const;
    virtual void addGeneralSection(UserSettingsViewController& page, const User& user) const;
    virtual void addSyncingSection(UserSettingsViewController& page, const User& user, bool maxArchive,
                                   bool serverRefresh) const;
    virtual void addReadingSection(UserSettingsViewController& page, const User& user, bool sortSubscriptions,
                                   bool readerView) const;
    // Nothing on a desktop that draws no launcher badge.
    virtual void addAppIconSection(UserSettingsViewController& page) const;
    virtual void addTroubleshootingSection(UserSettingsViewController& page, const User& user, bool feeds,
                                           bool cloud) const;
    // The exports (each shown while it runs) and "Delete Account…" or "Remove Account…", asked first.
    virtual void addDataSection(UserSettingsViewController& page, const User& user) const;
    // The whole page of the social accounts: signs out without asking.
    virtual void addSignOutButton(UserSettingsViewController& page, const User& user) const;

    // The file panels of the exports, supplied by the interface layer; without one the export buttons do nothing.
    static void setFileChooser(std::shared_ptr<FileChooser> chooser);

    // The lists the troubleshooting rows push, made by the subsystems that own them; a row without its list does
    // nothing.
    using PageFactory = std::function<std::shared_ptr<ui::ViewController>(const User& user)>;
    static void setFailedFeedsPage(PageFactory factory);
    static void setSyncIssuesPage(PageFactory factory);

    using Choices = std::map<std::int64_t, std::string>;
    static Choices intervalChoices();
    static Choices maxArchiveChoices();
};

} // namespace tarvel::accounts
