#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/base/CoreLabel.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreSizeableViewController.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewDataSource.h"
#include "corekit/tables/CoreTableViewDelegate.h"
#include "platform/foundation/NotificationCenter.h"

namespace tarvel::lists {

// A column whose content is one table filling its view, the column answering the table's data-source and delegate
// questions. The table controller base is no column (both derive from the base controller without virtual
// inheritance), so list columns start here: the table is made when the view loads, reloaded when the view first
// appears and relaid out when the fonts change. Thread: main.
class TableColumn : public corekit::nav::CoreSizeableViewController,
                    public corekit::tables::CoreTableViewDataSource,
                    public corekit::tables::CoreTableViewDelegate {
public:
    // Loads the view first.
    std::shared_ptr<corekit::tables::CoreTableView> tableView();
    virtual void fontsDidChange();

    double spacingTop() const override;
    double visibleSpacingTop() const override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void faceDidChange() override;

    // The text an empty list shows in its middle; none until it first shows one.
    const std::shared_ptr<corekit::CoreLabel>& emptyLabel() const { return m_emptyLabel; }

protected:
    // Shows the text, centred across the view and 40 % down it in the face's text colour, or hides it (none).
    void showEmptyText(const std::optional<std::string>& text, const std::shared_ptr<const ui::Font>& font,
                       double height);
    // For a pin of a group this column is in: its rows' selection is cleared, so the row that opened a page no
    // longer reads as chosen once the column is shown again.
    void deselectRowsWhenPinned(const Group& group);

private:
    std::shared_ptr<corekit::tables::CoreTableView> m_table;
    std::shared_ptr<corekit::CoreLabel> m_emptyLabel;
    platform::NotificationCenter::Observation m_fontObservation;
};

// A table column shown as a page of a navigation, at the flexible width from 200 points up: "close.*" (closing its
// panel, else dismissing it) as its navigation's first column, else "navback.*", then its title item and its own
// items; the large title stands at the rows' content edge and follows the rows into the bar. Thread: main.
class TablePageColumn : public TableColumn {
public:
    explicit TablePageColumn(std::string titleIdentifier);

    double width() const override { return m_width; }
    void setWidth(double width) override { m_width = width; }
    double minWidth() const override { return 200; }
    double maxWidth() const override { return kFlexibleWidth; }

    // Asked of the parent, not the responder chain: the bars ask before the column's view is in any window.
    // Assigning does nothing.
    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string> /*identifiers*/) override {}
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;
    double largeTitleLocation() const override;
    bool scrollViewDidScroll(corekit::tables::CoreScrollView& scrollView) override;

    // One section between 20-point margins, its rows not highlighted when pressed.
    std::optional<std::int64_t> numberOfSectionsIn(corekit::tables::CoreTableView&) override { return 1; }
    std::optional<double> heightForHeaderInSection(corekit::tables::CoreTableView&, std::int64_t) override {
        return 20;
    }
    std::optional<double> heightForFooterInSection(corekit::tables::CoreTableView&, std::int64_t) override {
        return 20;
    }
    std::optional<bool> shouldHighlightRowAt(corekit::tables::CoreTableView&, IndexPath) override { return false; }

protected:
    // The items after the title; none by default.
    virtual std::vector<std::string> trailingItemIdentifiers() const { return {}; }
    // The title item the column's bar shows, if any.
    std::shared_ptr<corekit::nav::CoreBarItem::Title> titleItem() const;

private:
    std::string m_titleIdentifier;
    double m_width = kFlexibleWidth;
};

} // namespace tarvel::lists
