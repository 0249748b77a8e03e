#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corekit/forms/FormViewController.h"
#include "corekit/navigation/CoreBarItemDelegate.h"
#include "setup/UserSetup_ServicesController.h"
#include "store/User_Backup.h"

namespace tarvel::setup {

// The accounts of an export as toggle rows: the new ones to choose from, then the ones already present, shown
// selected and disabled. "Import" hands the chosen accounts and their content to the importing page. Thread: main;
// owned by its column.
class UserSetup::ImportSelectController final : public forms::FormViewController,
                                                public corekit::nav::CoreBarItemDelegate {
public:
    static constexpr std::string_view kImportKey = "import";

    // The streams are keyed by the account id rebuilt from service and external id, as the rows are.
    static std::shared_ptr<ImportSelectController> create(std::vector<User::Backup> users,
                                                          std::vector<User::Backup> existing,
                                                          std::map<std::string, User::StreamsBackup> streams,
                                                          bool compactLayout = false);
    ImportSelectController(std::vector<User::Backup> users, std::vector<User::Backup> existing,
                           std::map<std::string, User::StreamsBackup> streams, bool compactLayout); // use create()

    const std::vector<User::Backup>& backupUsers() const { return m_users; }
    const std::vector<User::Backup>& backupUsersExisting() const { return m_existing; }
    // The chosen accounts, in the export's order.
    std::vector<User::Backup> accountsToAdd() const;

    // The second line of an offered account's row: its user name, and what a local account brings.
    std::string rowText(const User::Backup& user) const;

    void toggleAccount(forms::FormView::MultiButtonCell& row, std::size_t index);
    void startImport();

    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string> /*identifiers*/) override {}
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;

    void viewDidLoad() override;

private:
    std::shared_ptr<ImportSelectController> self();
    void addHeader(const std::string& text);

    const std::vector<User::Backup> m_users;
    const std::vector<User::Backup> m_existing;
    const std::map<std::string, User::StreamsBackup> m_streams;
    std::vector<bool> m_chosen; // by index into m_users
    std::vector<std::weak_ptr<forms::FormView::MultiButtonCell>> m_rows;
    std::weak_ptr<forms::FormView::ButtonCell> m_importButton;
};

} // namespace tarvel::setup
