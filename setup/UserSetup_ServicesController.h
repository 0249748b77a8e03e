#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/navigation/TableColumn.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "corekit/tables/CoreTableViewHeaderTitleView.h"
#include "platform/foundation/NotificationCenter.h"
#include "preferences/accounts/ServiceCell.h"
#include "store/UserSetupServicesControllerSource.h"
#include "sync/ServiceConnector.h"

namespace tarvel::setup {

// The namespace of the add-account flow.
class UserSetup final {
public:
    UserSetup() = delete;
    class ServicesController;
    class ImportController;
    class ImportSelectController;
    class ImportingController;
};

// The first page of adding an account: every kind of account in sections by service type, with the previous
// version's import on top when that version is installed. A row opens its service's sign-in, or creates the account
// at once for the kinds that need none; a new account goes on to its settings page. A single-account service whose
// account exists is left out, and the list loads again when that changes. Thread: main; owned by its navigation.
class UserSetup::ServicesController final : public lists::TableColumn,
                                            public StoreDataSourceDelegate<UserSetupServicesControllerSource::Generic> {
public:
    using Source = UserSetupServicesControllerSource;

    using Cell = accounts::ServiceCell;
    class Header;

    static constexpr std::string_view kImportServiceId = "ImporFromTarvelFour"; // sic

    static std::shared_ptr<ServicesController> create();
    ~ServicesController() override;

    // Whether an application opens the previous version's export link; replaceable for tests.
    static bool findsPreviousVersion();
    static void setPreviousVersionLookup(std::function<bool()> lookup); // none: the desktop's URL handlers

    std::string id() const override { return "user-setup"; }
    double width() const override { return m_width; }
    void setWidth(double width) override { m_width = width; }
    double minWidth() const override { return m_minWidth; }
    double maxWidth() const override { return m_maxWidth; }
    bool hasTarvel4Installed() const { return m_hasTarvel4Installed; }
    const std::shared_ptr<Source>& source() const { return m_source; }

    // The title of a section of this service type; empty for a type the list does not know.
    static std::string sectionTitle(std::int64_t serviceType);
    // Section 0, row 0 while the previous version is installed.
    bool isImportRow(IndexPath indexPath) const;

    // The end of a sign-in started here: a new account's settings page, or one column back for a success without
    // an account; a failure was told by the screen.
    void signInDidFinish(bool success, const std::optional<std::string>& userId);

    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string> /*identifiers*/) override {}
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;
    double navigationBarSeparatorVisiblity() const override;
    double largeTitleLocation() const override;
    bool navigationControllerWillPin(corekit::nav::CoreNavigationViewController& navigation,
                                     const std::shared_ptr<corekit::nav::CoreSizeableViewController>& pinned,
                                     const Group& group) override;

    bool dataSourceShouldDeliver(Source::Generic&) override { return true; }
    void dataSource(Source::Generic& dataSource, const std::shared_ptr<Store::Changes>& changes) override;

    std::optional<std::int64_t> numberOfSectionsIn(corekit::tables::CoreTableView&) override;
    std::int64_t numberOfRowsInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    std::shared_ptr<corekit::tables::CoreTableViewCell> cellForRowAt(corekit::tables::CoreTableView& table,
                                                                     IndexPath indexPath) override;
    std::optional<std::shared_ptr<ui::View>> viewForHeaderInSection(corekit::tables::CoreTableView& table,
                                                                    std::int64_t section) override;
    std::optional<double> heightForHeaderInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    std::optional<double> heightForFooterInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    std::optional<double> heightForRowAt(corekit::tables::CoreTableView&, IndexPath) override;
    std::optional<bool> shouldHighlightRowAt(corekit::tables::CoreTableView&, IndexPath) override { return true; }
    std::optional<IndexPath> willSelectRowAt(corekit::tables::CoreTableView&, IndexPath indexPath) override {
        return indexPath;
    }
    bool didSelectRowAt(corekit::tables::CoreTableView& table, IndexPath indexPath) override;
    // Return takes the row the keys walked to.
    bool handleReturnKey() override;

    // Pushes a screen of the flow on this list's navigation, animated; false without one.
    bool push(std::shared_ptr<corekit::nav::CoreSizeableViewController> column);

    void viewDidLoad() override;

private:
    std::shared_ptr<ServicesController> self();
    void loadSource();
    void openService(const std::string& serviceId);
    ServiceConnectorSignInCompletion completion();

    double m_minWidth = 0;
    double m_maxWidth = kFlexibleWidth;
    double m_width = kFlexibleWidth;
    bool m_hasTarvel4Installed = false;
    std::shared_ptr<Source> m_source;
    platform::NotificationCenter::Observation m_accountsObservation;
};

// A section header whose title starts in line with the rows' titles, at half the header colour's alpha.
class UserSetup::ServicesController::Header final : public corekit::tables::CoreTableViewHeaderTitleView {
public:
    using CoreTableViewHeaderTitleView::CoreTableViewHeaderTitleView;

    double titleInset() const override { return 49; }
    ui::Color titleColor() const override;
};

} // namespace tarvel::setup
