#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewHeaderTitleView.h"
#include "corekit/tables/CoreTableViewLayout-Cache.h"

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

} // namespace tarvel::test
