#pragma once

#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/forms/FormViewController.h"
#include "corekit/navigation/CoreBarItemDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/support/Result.h"
#include "setup/UserSetup_ServicesController.h"
#include "store/User_Backup.h"

namespace tarvel::platform {
class Database;
}

namespace tarvel::setup {

// Posted (no object) when the previous version has written its export and opened our import link.
inline constexpr std::string_view kDidExportFromTarvel4Notification = "DidExportFromTarvel4";

// The page that asks the previous major version for its export: it opens the previous version's export link, waits
// for kDidExportFromTarvel4Notification, reads the export folder and goes on to the selection of accounts, or says
// that nothing can be imported and returns to the list of account kinds. Thread: main; owned by its column.
class UserSetup::ImportController final : public forms::FormViewController, public corekit::nav::CoreBarItemDelegate {
public:
    static constexpr std::string_view kExportURI = "tarvel4export://go";
    static constexpr std::string_view kButtonKey = "open-tarvel";

    // What an export offers: the accounts to import and the ones present already, in the order of "users.json", and
    // the content of the offered local accounts, keyed by the account id rebuilt from service and external id.
    struct Selection {
        std::vector<User::Backup> users;
        std::vector<User::Backup> existing;
        std::map<std::string, User::StreamsBackup> streams;
    };

    using Launcher = std::function<void(std::string_view uri)>;

    static std::shared_ptr<ImportController> create();
    ImportController(); // use create()
    ~ImportController() override;

    // "Tarvel4" in the folder the program shares with its extensions (the group settings live there too).
    static std::optional<std::filesystem::path> exportFolderURL();
    // Opens the link with the desktop's handler; replaceable for tests (none: the desktop's).
    static void setLauncher(Launcher launcher);

    // Sorts an export: an account counts as present when the database holds a live account under the id this
    // program would give it; a local account whose content cannot be read is not offered. An error when nothing is
    // left to offer. On the database's thread.
    [[nodiscard]] static Result<Selection> readExport(const std::filesystem::path& folder,
                                                      platform::Database& database);

    const std::shared_ptr<forms::FormView::ButtonCell>& buttonCell() const { return m_buttonCell; }

    void startExport();
    void didExport();
    void showNoAccountsAlert();

    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string> /*identifiers*/) override {}
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;

    void viewDidLoad() override;

private:
    std::shared_ptr<ImportController> self();

    std::shared_ptr<forms::FormView::ButtonCell> m_buttonCell;
    bool m_exporting = false; // for the life of the page: a second export would only race the first
    platform::NotificationCenter::Observation m_exportObservation;
};

// Back to the first column of the page's navigation (the list of account kinds), animated; nothing without one.
void returnToFirstColumn(ui::ViewController& page);

} // namespace tarvel::setup
