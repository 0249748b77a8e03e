#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewCellSwipe.h"
#include "corekit/tables/CoreTableViewHeaderTitleView.h"
#include "corekit/tables/CoreTableViewLayout_Cache.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/DisplayLinkSource.h"

namespace tarvel::test {

// A list controller standing in for the real ones: row heights per section, optional header and footer heights,
// and optionally the bulk height form; every question it is asked is logged.
class FakeTableController final : public corekit::tables::CoreTableViewDataSource,
                                  public corekit::tables::CoreTableViewDelegate {
public:
    using CoreTableView = corekit::tables::CoreTableView;
    using IndexPath = corekit::tables::IndexPath;

    std::vector<std::vector<double>> rows;
    std::optional<std::vector<std::vector<double>>> bulk; // the bulk form's answer when set
    std::optional<double> header, footer;
    bool perRowHeights = true;
    std::vector<std::string> log;

    std::optional<std::int64_t> numberOfSectionsIn(CoreTableView&) override {
        return static_cast<std::int64_t>(rows.size());
    }
    std::int64_t numberOfRowsInSection(CoreTableView&, std::int64_t section) override {
        return static_cast<std::int64_t>(rows.at(static_cast<std::size_t>(section)).size());
    }
    std::shared_ptr<corekit::tables::CoreTableViewCell> cellForRowAt(CoreTableView&, IndexPath) override {
        return nullptr;
    }
    bool tableViewWillRequestRowHeights(CoreTableView&) override {
        log.push_back("will");
        return true;
    }
    std::optional<double> heightForRowAt(CoreTableView&, IndexPath ip) override {
        if (!perRowHeights)
            return std::nullopt;
        log.push_back("row " + std::to_string(indexPathSection(ip)) + "." + std::to_string(indexPathRow(ip)));
        return rows.at(static_cast<std::size_t>(indexPathSection(ip))).at(static_cast<std::size_t>(indexPathRow(ip)));
    }
    std::optional<std::vector<std::vector<double>>>
    heightForRowsIn(CoreTableView&, const std::vector<std::int64_t>& sections) override {
        if (!bulk)
            return std::nullopt;
        std::string line = "bulk";
        for (auto s : sections)
            line += " " + std::to_string(s);
        log.push_back(line);
        return bulk;
    }
    std::optional<double> heightForHeaderInSection(CoreTableView&, std::int64_t s) override {
        if (header)
            log.push_back("header " + std::to_string(s));
        return header;
    }
    std::optional<double> heightForFooterInSection(CoreTableView&, std::int64_t s) override {
        if (footer)
            log.push_back("footer " + std::to_string(s));
        return footer;
    }
};

// A 320 × 400 table with a 30-point top and a 10-point bottom inset, driven by a fake controller.
class TableTest : public testing::Test {
protected:
    void SetUp() override {
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        table->setContentInset({30, 0, 10, 0});
        table->setAdditionalAdjustedContentInset({});
        table->setDataSource(controller);
        table->setDelegate(controller);
    }
    void TearDown() override { corekit::CoreFace::setCurrent(nullptr); }

    // A new count snapshot and the full reload.
    void reload(bool scrollToTop = true) {
        table->renewData();
        layout().reload(scrollToTop);
        layout().bounds = table->bounds();
    }
    // Scrolls at once and takes the bounds into the layout, as the table's layout pass does.
    void scrollTo(double y) {
        table->setContentOffsetY(y);
        layout().bounds = table->bounds();
    }
    double y() const { return table->bounds().minY(); }
    corekit::tables::CoreTableViewLayout& layout() { return table->tableLayout(); }

    std::shared_ptr<FakeTableController> controller = std::make_shared<FakeTableController>();
    std::shared_ptr<corekit::tables::CoreTableView> table =
        corekit::tables::CoreTableView::create(corekit::tables::CoreTableViewStyle::plain, ui::Rect(0, 0, 320, 400));
};

// A list controller that makes real rows and headers: sections of fixed-height rows taken from the table's pools
// ("cell" and "header"), a header for every section unless left out, optional footers and represented objects. It
// counts the views it had made and logs every didDeselect with the registered rows at that moment.
class RowsController final : public corekit::tables::CoreTableViewDataSource,
                             public corekit::tables::CoreTableViewDelegate {
public:
    using CoreTableView = corekit::tables::CoreTableView;
    using IndexPath = corekit::tables::IndexPath;

    std::vector<std::int64_t> rows; // per section
    double rowHeight = 44, headerHeight = 20, footerHeight = 0;
    std::vector<std::int64_t> headerless;
    // Run on every row and header handed out.
    std::function<void(corekit::tables::CoreTableViewCell&, IndexPath)> configureCell;
    std::function<void(corekit::tables::CoreTableViewHeaderFooterView&, std::int64_t)> configureHeader;
    // The rows' represented objects when set.
    std::function<corekit::tables::RepresentedObject(IndexPath)> objectForRow;
    int cellsMade = 0, headersMade = 0;
    struct Deselect {
        IndexPath indexPath;
        std::size_t placedRows;
        std::size_t selectedRows;
    };
    std::vector<Deselect> deselected;
    std::shared_ptr<ui::Menu> menu;       // offered for every row when set
    std::vector<IndexPath> buttonPresses; // performActionForButton's rows
    // The swipe actions every row offers (none: the side has none); each question is logged with its row.
    std::shared_ptr<corekit::tables::CoreTableViewCellSwipeAction> leadingSwipe, trailingSwipe;
    std::vector<IndexPath> swipeQuestions;

    void registerViews(CoreTableView& table) {
        table.registerCell("cell", [this](const std::string& id) {
            ++cellsMade;
            return corekit::tables::CoreTableViewCell::create(corekit::tables::CoreTableViewCellStyle::defaultStyle,
                                                              id);
        });
        table.registerHeaderFooter("header", [this](const std::string& id) {
            ++headersMade;
            return corekit::tables::CoreTableViewHeaderFooterView::create(id);
        });
    }

    std::optional<std::int64_t> numberOfSectionsIn(CoreTableView&) override {
        return static_cast<std::int64_t>(rows.size());
    }
    std::int64_t numberOfRowsInSection(CoreTableView&, std::int64_t section) override {
        return rows.at(static_cast<std::size_t>(section));
    }
    std::shared_ptr<corekit::tables::CoreTableViewCell> cellForRowAt(CoreTableView& table, IndexPath ip) override {
        auto cell = table.dequeueReusableCell("cell");
        if (cell && configureCell)
            configureCell(*cell, ip);
        return cell;
    }
    std::optional<double> heightForRowAt(CoreTableView&, IndexPath) override { return rowHeight; }
    std::optional<corekit::tables::RepresentedObject> representedObjectForRowAt(CoreTableView&, IndexPath ip) override {
        if (!objectForRow)
            return std::nullopt;
        return objectForRow(ip);
    }
    std::optional<double> heightForHeaderInSection(CoreTableView&, std::int64_t s) override {
        return isHeaderless(s) ? 0 : headerHeight;
    }
    std::optional<double> heightForFooterInSection(CoreTableView&, std::int64_t) override { return footerHeight; }
    std::optional<std::shared_ptr<ui::View>> viewForHeaderInSection(CoreTableView& table, std::int64_t s) override {
        if (isHeaderless(s))
            return nullptr;
        auto header = table.dequeueReusableHeaderFooterView("header");
        if (header && configureHeader)
            configureHeader(*header, s);
        return std::static_pointer_cast<ui::View>(header);
    }
    std::optional<std::shared_ptr<ui::View>> viewForFooterInSection(CoreTableView& table, std::int64_t) override {
        if (footerHeight <= 0)
            return std::nullopt;
        return std::static_pointer_cast<ui::View>(table.dequeueReusableHeaderFooterView("header"));
    }
    bool didDeselectRowAt(CoreTableView& table, IndexPath ip) override {
        deselected.push_back(
            {ip, table.tableLayout().cellForIndexPath().size(), table.indexPathsForSelectedRows().size()});
        return true;
    }

    std::optional<std::shared_ptr<ui::Menu>> contextMenuForCell(CoreTableView&, corekit::tables::CoreTableViewCell&,
                                                                IndexPath, const ui::Event&) override {
        if (!menu)
            return std::nullopt;
        return menu;
    }
    bool performActionForButton(CoreTableView&, corekit::CoreButton&, IndexPath ip) override {
        buttonPresses.push_back(ip);
        return true;
    }
    std::optional<std::shared_ptr<corekit::tables::CoreTableViewCellSwipeAction>>
    leadingSwipeActionConfigurationForRowAt(CoreTableView&, corekit::tables::CoreTableViewCell&,
                                            IndexPath ip) override {
        swipeQuestions.push_back(ip);
        return leadingSwipe;
    }
    std::optional<std::shared_ptr<corekit::tables::CoreTableViewCellSwipeAction>>
    trailingSwipeActionConfigurationForRowAt(CoreTableView&, corekit::tables::CoreTableViewCell&,
                                             IndexPath ip) override {
        swipeQuestions.push_back(ip);
        return trailingSwipe;
    }

private:
    bool isHeaderless(std::int64_t s) const {
        return std::find(headerless.begin(), headerless.end(), s) != headerless.end();
    }
};

// A 320 × 480 table without insets over a RowsController, frames by hand and a clock that stands still.
class RowsTableTest : public testing::Test {
protected:
    using CoreTableView = corekit::tables::CoreTableView;
    using CoreTableViewCell = corekit::tables::CoreTableViewCell;
    using CoreTableViewHeaderFooterView = corekit::tables::CoreTableViewHeaderFooterView;
    using IndexPath = corekit::tables::IndexPath;

    void SetUp() override {
        corekit::anim::DisplayLinkManager::shared().setSource(&source);
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        table->setDataSource(controller);
        table->setDelegate(controller);
        controller->registerViews(*table);
    }
    void TearDown() override {
        table->tableLayout().resetViewMaps();
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
        corekit::CoreFace::setCurrent(nullptr);
    }

    corekit::tables::CoreTableViewLayout& layout() { return table->tableLayout(); }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            source.tick();
    }
    // Ticks until no registered view moves.
    void settle() {
        for (int i = 0; i < 2000 && layout().isAnimating(); ++i)
            source.tick();
    }
    std::shared_ptr<CoreTableViewCell> cellAt(IndexPath ip) {
        const auto& cells = layout().cellForIndexPath();
        auto it = cells.find(ip);
        return it == cells.end() ? nullptr : it->second;
    }
    std::shared_ptr<CoreTableViewHeaderFooterView> headerOf(std::int64_t section) {
        const auto& headers = layout().headerViewForSection();
        auto it = headers.find(section);
        return it == headers.end() ? nullptr : it->second;
    }
    std::size_t pooledCells() {
        const auto& pools = table->cellReusables().reusables();
        auto it = pools.find("cell");
        return it == pools.end() ? 0 : it->second.size();
    }
    // Every subview of the table is either registered and shown or pooled and hidden.
    void expectConsistent() {
        std::size_t shown = 0, hidden = 0;
        for (const auto& view : table->contentView()->subviews())
            (view->isHidden() ? hidden : shown) += 1;
        std::size_t pooled = 0;
        for (const auto& pools : {table->cellReusables().reusables()})
            for (const auto& [id, set] : pools) {
                pooled += set.size();
                for (const auto& view : set)
                    EXPECT_TRUE(view->isHidden());
            }
        for (const auto& [id, set] : table->headerFooterReusables().reusables()) {
            pooled += set.size();
            for (const auto& view : set)
                EXPECT_TRUE(view->isHidden());
        }
        const std::size_t placed = layout().indexPathForCell().size() + layout().sectionForHeaderView().size() +
                                   layout().sectionForFooterView().size();
        EXPECT_EQ(shown, placed);
        EXPECT_EQ(hidden, pooled);
    }

    ui::ManualDisplayLinkSource source{60};
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
    std::shared_ptr<RowsController> controller = std::make_shared<RowsController>();
    std::shared_ptr<CoreTableView> table =
        CoreTableView::create(corekit::tables::CoreTableViewStyle::plain, ui::Rect(0, 0, 320, 480));
};

} // namespace tarvel::test
