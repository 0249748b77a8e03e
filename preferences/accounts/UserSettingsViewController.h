#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/forms/FormViewController.h"
#include "corekit/navigation/CoreBarItemDelegate.h"
#include "preferences/accounts/UserSettingsForm.h"
#include "store/User_Defaults.h"

namespace tarvel::accounts {

// The base of the settings pages: a prefix and a title item identifier of its own, and the close and back items.
// Thread: main.
class SettingsViewController : public forms::FormViewController, public corekit::nav::CoreBarItemDelegate {
public:
    explicit SettingsViewController(std::string prefix);

    const std::string& prefix() const { return m_prefix; }
    // "title.settings." and a new UUID: unique to the page.
    const std::string& titleIdentifier() const { return m_titleIdentifier; }
    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }

    void viewDidLoad() override;
    // For titleIdentifier, a regular title item with the page's title; no item for any other identifier.
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    // "close.*" closes and "navback.*" steps back while the page is in its navigation controller's current pin
    // group; anything else is the bar's.
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;

private:
    std::string m_prefix;
    std::string m_titleIdentifier;
    std::string m_title;
};

// One account's settings page: the rows its service's form describes, bound to the account's settings, the
// account's description, and the hand-over of a new account's first sync or pending import when the page leaves
// its column or window (the destructor only as a fallback). Row handlers hold the page weakly. Thread: main.
class UserSettingsViewController : public SettingsViewController {
public:
    explicit UserSettingsViewController(std::string userid);
    ~UserSettingsViewController() override;

    bool forceBackButton = false;
    std::optional<std::string> opml; // imported on hand-over
    std::optional<std::string> json; // imported on hand-over, before and instead of opml
    bool isNew = false;              // the hand-over starts the first full sync

    const std::string& userid() const { return m_userid; }
    const std::shared_ptr<User::Defaults>& defaults() const { return m_defaults; }

    // Builds the rows again from the account's form, as after a change of "sharing only".
    void rebuildRows();
    // What the last sync's failure shows first on the page ("sync-failure", with the last good sync), none while
    // the last sync went well.
    std::optional<std::string> syncFailureCaption() const;
    // The "title" row: the account's description, stored on every keystroke; blank gives the service's title.
    void addTitleField(const User& user, std::function<void(forms::FormView::TextFieldCell&)> handler = nullptr);
    // Rows keyed by the setting's name that show and store it.
    std::shared_ptr<forms::FormView::ToggleCell> addDefaultsToggle(User::Defaults::Key key, const std::string& title);
    std::shared_ptr<forms::FormView::SelectCell>
    addDefaultsSelect(User::Defaults::Key key, const std::string& title, UserSettingsForm::Choices options,
                      std::function<void(forms::FormView::SelectCell&)> handler = nullptr);

    // The caption of the title item: "On This Computer" for a local account, else the account's user name; none when
    // the account is gone.
    std::optional<std::string> titleCaption() const;
    // The leading item (back when forced or in the preferences' overlay, close in another overlay, an empty
    // placeholder elsewhere), the title and an empty placeholder. Assigning does nothing.
    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string> /*identifiers*/) override {}
    // For titleIdentifier, a compact title item with the page's title and titleCaption().
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;

    void viewDidLoad() override;
    void didMoveToParent(ui::ViewController* parent) override;
    // A new account with nothing to import syncs as soon as its page shows: the person sees its subscriptions
    // arrive while the page is open.
    void viewDidAppear() override;
    void viewDidDisappear() override;

    // Once: a pending JSON import, else a pending OPML import, else a new account's first full sync unless the page
    // started it when shown; nothing for an account that is gone, deleted, or (for the sync) sharing only.
    void handOver();

private:
    std::shared_ptr<const UserSettingsForm> lookUpForm(std::shared_ptr<User>& user) const;

    std::string m_userid;
    std::shared_ptr<User::Defaults> m_defaults;
    bool m_hadParent = false;
    bool m_handedOver = false;
    bool m_firstSyncStarted = false;

    void startFirstSync();
    // The failure's text and its "Try Again" ("sync-again"), which syncs and shows the outcome.
    void addSyncFailureRows();
    bool m_syncingAgain = false;
};

} // namespace tarvel::accounts
