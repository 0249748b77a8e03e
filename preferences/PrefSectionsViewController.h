#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/navigation/TableColumn.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "preferences/PrefControlling.h"
#include "store/AccountsConfigurableSource.h"

namespace tarvel::prefs {

// The preferences sidebar: the panes, then the accounts with a closing "Add Account…" row. A row shows its pane,
// account page or the account setup in the window's right column; clicking the selected row again keeps what is
// shown; an account added anywhere appears here selected without replacing the right column. Thread: main; owned
// by the sidebar's navigation.
class PrefSectionsViewController final : public lists::TableColumn,
                                         public StoreDataSourceDelegate<AccountsConfigurableSource::Generic> {
public:
    using Source = AccountsConfigurableSource;
    static constexpr std::int64_t kPanesSection = 0;
    static constexpr std::int64_t kAccountsSection = 1;
    static constexpr double kWidth = 240;

    // A pane's row: a 48-point image column, the symbol drawn smaller in its middle so it keeps clear of the title.
    // A title too long for the column (a long pane name at the largest text sizes) takes two lines about the row's
    // middle rather than losing its end; the row's height holds two lines at every size.
    class Cell final : public corekit::tables::CoreTableViewCell {
    public:
        static constexpr double kSymbolSide = 24;
        using CoreTableViewCell::CoreTableViewCell;
        ui::Size imageSize() const override { return {48, 48}; }
        void drawImage(const ui::Image& image, std::optional<ui::Color> backgroundColor, ui::Rect rect) override;
        ui::Rect drawTitle(const std::string& title, ui::Rect rect) override;
    };

    static std::shared_ptr<PrefSectionsViewController> create();
    ~PrefSectionsViewController() override;

    std::string id() const override { return "pref-sections"; }
    double width() const override { return kFlexibleWidth; }
    void setWidth(double) override {}
    double minWidth() const override { return kWidth; }
    double maxWidth() const override { return kFlexibleWidth; }
    const std::shared_ptr<Source>& accounts() const { return m_accounts; }
    // The accounts listed; 0 before the first snapshot.
    std::int64_t accountCount() const;
    // The "Add Account…" row.
    IndexPath addAccountRow() const { return makeIndexPath(kAccountsSection, accountCount()); }

    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string>) override {}
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;
    double largeTitleLocation() const override;
    double navigationBarSeparatorVisiblity() const override;
    bool navigationControllerWillPin(corekit::nav::CoreNavigationViewController& navigation,
                                     const std::shared_ptr<corekit::nav::CoreSizeableViewController>& pinned,
                                     const Group& group) override;

    bool dataSourceShouldDeliver(Source::Generic&) override { return true; }
    void dataSource(Source::Generic& dataSource, const std::shared_ptr<Store::Changes>& changes) override;

    std::optional<std::int64_t> numberOfSectionsIn(corekit::tables::CoreTableView&) override { return 2; }
    std::int64_t numberOfRowsInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    std::shared_ptr<corekit::tables::CoreTableViewCell> cellForRowAt(corekit::tables::CoreTableView& table,
                                                                     IndexPath indexPath) override;
    std::optional<std::optional<std::string>> titleForHeaderInSection(corekit::tables::CoreTableView&,
                                                                      std::int64_t section) override;
    std::optional<std::shared_ptr<ui::View>> viewForHeaderInSection(corekit::tables::CoreTableView& table,
                                                                    std::int64_t section) override;
    std::optional<double> heightForHeaderInSection(corekit::tables::CoreTableView& table,
                                                   std::int64_t section) override;
    std::optional<double> heightForFooterInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    std::optional<double> heightForRowAt(corekit::tables::CoreTableView&, IndexPath indexPath) override;
    std::optional<bool> shouldHighlightRowAt(corekit::tables::CoreTableView& table, IndexPath indexPath) override;
    std::optional<IndexPath> willSelectRowAt(corekit::tables::CoreTableView&, IndexPath indexPath) override {
        return indexPath;
    }
    bool didSelectRowAt(corekit::tables::CoreTableView& table, IndexPath indexPath) override;
    bool didDeselectRowAt(corekit::tables::CoreTableView& table, IndexPath indexPath) override;

    void viewDidLoad() override;

private:
    std::shared_ptr<PrefSectionsViewController> self();

    ui::ImageRef m_userImage;
    std::shared_ptr<Source> m_accounts;
    bool m_reselecting = false;
    bool m_disableControllerLoadingOnSelection = false;
};

} // namespace tarvel::prefs
