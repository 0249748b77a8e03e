#pragma once

#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/forms/FormViewController.h"
#include "corekit/navigation/CoreBarItemDelegate.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/support/Result.h"
#include "setup/UserSetup_ServicesController.h"
#include "store/User_Backup.h"

namespace tarvel::platform {
class Database;
}

namespace tarvel::setup {

// The last page of the import: a spinner while the chosen accounts, the local accounts' feeds and starred articles
// are written in one transaction on the writer; then their settings are taken over, and a second later their syncs
// start and the whole setup flow closes. A failed import says so and returns to the list of accounts. Thread: main
// (the import itself on the writer); owned by its column.
class UserSetup::ImportingController final : public forms::FormViewController,
                                             public corekit::nav::CoreBarItemDelegate {
public:
    // What ends the import's transaction; tests put a failing one in. None: the database's commit, whose failure
    // rolls the import back.
    using Commit = std::function<Result<>(platform::Database& database)>;

    static constexpr std::string_view kSettingsFileName = "user-defaults.plist";

    static std::shared_ptr<ImportingController> create(std::vector<User::Backup> users,
                                                       std::map<std::string, User::StreamsBackup> streams);
    ImportingController(std::vector<User::Backup> users,
                        std::map<std::string, User::StreamsBackup> streams); // use create()

    static void setCommitForTesting(Commit commit);

    const std::shared_ptr<ui::View>& spinner() const { return m_spinner; } // none until the view loads

    // The settings of the previous version by account id, from "user-defaults.plist" in the export folder; empty
    // when there is none or it cannot be read.
    static platform::PropertyValue::Dictionary readSettings(const std::optional<std::filesystem::path>& folder);
    // What of one account's exported settings is taken over: everything but the sort of the subscriptions, and of
    // the keys this program reads, only values of the kind and range it reads them as.
    static platform::PropertyValue::Dictionary importableSettings(const platform::PropertyValue::Dictionary& settings);

    // Writer, inside the import's write transaction: a deleted account waiting for its purge under an imported id is
    // purged first, then the accounts are added with their content. The ids of the accounts added.
    static std::vector<std::string> importAccounts(const std::vector<User::Backup>& users,
                                                   const std::map<std::string, User::StreamsBackup>& streams,
                                                   platform::Database& database);

    // Main, after the commit: starts the syncs of the accounts and closes the flow.
    void finish(const std::vector<std::string>& syncIds);
    void importDidFail(const Error& error);

    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string> /*identifiers*/) override {}
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem&, const std::any&) override { return false; }

    void viewDidLoad() override;

private:
    std::shared_ptr<ImportingController> self();
    void startImport();

    const std::vector<User::Backup> m_users;
    const std::map<std::string, User::StreamsBackup> m_streams;
    std::shared_ptr<ui::View> m_spinner;
};

} // namespace tarvel::setup
