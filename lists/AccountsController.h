#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "appcore/AccountsColumn.h"
#include "appcore/SetupPresenter.h"
#include "appcore/StateChangeHandling.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/navigation/TableColumn.h"
#include "store/AccountsSource.h"

namespace tarvel::ui {
class MenuItem;
}

namespace tarvel::lists {

// The accounts column, the leftmost of the main window: the accounts by kind of service, from which the user picks
// the current account, and the column's commands (show or leave the column, sync all, add an account, an account's
// settings). One second after the view first loads it opens a what's-new screen or, without any account, the
// account setup. A click on an account moves the window on to the subscriptions; a keyboard selection only changes
// the account. Thread: main. Owned by the root column controller.
class AccountsController final : public TableColumn,
                                 public StoreDataSourceDelegate<AccountsSource::Generic>,
                                 public app::StateChangeHandling,
                                 public app::AccountsColumn,
                                 public corekit::CoreShortcutValidation {
public:
    using Source = AccountsSource::Generic;

    static inline const ui::Action showAction{"show:"};
    static inline const ui::Action syncAllAction{"syncAll:"};
    static inline const ui::Action selectAction{"select:"};
    static inline const ui::Action addUserAction{"addUser:"};
    static inline const ui::Action menuSettingsAction{"menuSettings:"};
    static constexpr std::string_view kBoardedKey = "boarded";
    static constexpr double kStartupDelay = 1;

    // No presenter: the program's (SetupPresenter::shared()) when a screen is due.
    static std::shared_ptr<AccountsController> create(std::shared_ptr<SetupPresenter> presenter = nullptr);
    explicit AccountsController(std::shared_ptr<SetupPresenter> presenter);
    ~AccountsController() override;

    std::string id() const override { return "users"; }
    double width() const override;
    void setWidth(double width) override { m_width = width; }
    double minWidth() const override { return 200; }
    double maxWidth() const override;
    bool hasToolbar() const override;
    void setHasToolbar(bool) override {}

    const std::shared_ptr<AccountsSource>& source() const { return m_source; }

    // The commands; a held key does not repeat show and sync all.
    void show();
    void syncAll();
    // Selects the account's row (direction 0), as a click would without the click.
    bool select(const AccountsSourceObject& row) override;
    // False without a service or a row.
    bool select(const User& user) override;
    void showAccountSetup() override;
    std::optional<std::vector<AccountsSourceObject>> accountRows() const override;
    void showAccountSetupIfEmpty() override;
    void showStartupScreen();
    void showSettings(const std::string& userId);
    // What the Accounts menu hangs on its items for select:, and the settings item for menuSettings:; only such
    // objects are read back from a sender.
    static std::shared_ptr<void> menuObject(const AccountsSourceObject& row);
    static std::shared_ptr<void> menuObject(const std::string& userId);

    // The root's restoration: selects without telling the delegate.
    bool restore(const User& user) override;

    void userDidChangeTo(const User* user, int selectionDirection) override;

    bool dataSourceShouldDeliver(Source&) override { return true; }
    void dataSource(Source& dataSource, const std::shared_ptr<Store::Changes>& changes) override;

    bool validateShortcut(corekit::CoreShortcut&) override { return true; }
    bool performAction(ui::Action action, ui::Responder* sender) override;

    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;

    std::int64_t numberOfRowsInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    std::optional<std::int64_t> numberOfSectionsIn(corekit::tables::CoreTableView&) override;
    std::shared_ptr<corekit::tables::CoreTableViewCell> cellForRowAt(corekit::tables::CoreTableView& table,
                                                                     IndexPath indexPath) override;
    std::optional<corekit::tables::RepresentedObject> representedObjectForRowAt(corekit::tables::CoreTableView&,
                                                                                IndexPath indexPath) override;
    std::optional<double> heightForHeaderInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    std::optional<double> heightForFooterInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    bool didSelectRowAt(corekit::tables::CoreTableView& table, IndexPath indexPath) override;
    bool didDeselectRowAt(corekit::tables::CoreTableView& table, IndexPath indexPath) override;
    std::optional<std::shared_ptr<ui::Menu>> contextMenuForCell(corekit::tables::CoreTableView&,
                                                                corekit::tables::CoreTableViewCell&,
                                                                IndexPath indexPath, const ui::Event&) override;

    void fontsDidChange() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<SetupPresenter> presenter() const;
    std::shared_ptr<AccountsController> self();
    void updateRowHeight();
    void pinSelf();
    void selectLater(std::int64_t section);

    double m_width = 320;
    // One object per account id, so that a row's views stay with it while positions change.
    std::unordered_map<std::string, std::shared_ptr<std::string>> m_rowObjects;
    std::shared_ptr<AccountsSource> m_source;
    std::shared_ptr<SetupPresenter> m_presenter;
};

// A key-down event that repeats: a held key.
bool isRepeatingKeyDown();

} // namespace tarvel::lists
