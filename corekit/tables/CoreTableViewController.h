#pragma once

#include <memory>
#include <optional>

#include "corekit/tables/CoreScrollViewController.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewDelegate.h"
#include "platform/foundation/NotificationCenter.h"

namespace tarvel::corekit::tables {

// The base of every list screen: makes its table (its own data source and delegate), reloads it when the view first
// appears and on a font change, slides one header view (the filter field) in and out above the rows, and tells the
// bars how strongly to show their separator lines while the list scrolls. Thread: main.
class CoreTableViewController : public CoreScrollViewController,
                                public CoreTableViewDataSource,
                                public CoreTableViewDelegate {
public:
    struct DecorationConfiguration {
        struct Bar {
            bool animatesSeparatorOpacity = false;
            bool animatesSeparatorInset = false;
            double separatorInset = 10;
        };
        Bar navigationBar;
        Bar toolbar;
    };

    // The view loaded first.
    std::shared_ptr<CoreTableView> tableView();

    virtual const std::shared_ptr<ui::View>& headerView() const { return m_headerView; }
    virtual CoreTableViewStyle styleForLoadView() const { return m_styleForLoadView; }
    virtual void setStyleForLoadView(CoreTableViewStyle style) { m_styleForLoadView = style; }
    virtual DecorationConfiguration& configuration() { return m_configuration; }
    // Only one header at a time: a second show, or a hide without one, does nothing. The rows make room for it
    // through the table's top padding.
    virtual void showHeaderView(std::shared_ptr<ui::View> view, bool animated);
    virtual void hideHeaderView(bool animated);
    // Keeps the header under the 52-point bar while the rows scroll.
    virtual void layoutHeaderView();
    virtual void fontsDidChange();
    virtual std::optional<IndexPath> selectNext();
    virtual std::optional<IndexPath> selectPrevious();

    // The data source: no sections, no rows.
    std::int64_t numberOfRowsInSection(CoreTableView&, std::int64_t) override { return 0; }
    std::shared_ptr<CoreTableViewCell> cellForRowAt(CoreTableView&, IndexPath) override;
    std::optional<std::int64_t> numberOfSectionsIn(CoreTableView&) override { return 0; }
    std::optional<std::optional<std::string>> titleForHeaderInSection(CoreTableView&, std::int64_t) override {
        return std::optional<std::string>{};
    }
    std::optional<std::optional<std::string>> titleForFooterInSection(CoreTableView&, std::int64_t) override {
        return std::optional<std::string>{};
    }
    std::optional<bool> canMoveRowAt(CoreTableView&, IndexPath) override { return false; }
    bool moveRowAt(CoreTableView&, IndexPath, IndexPath) override { return true; }

    // What the bars read: separator visibility 0...1 and inset in points.
    virtual double navigationBarSeparatorVisibility();
    virtual double toolbarSeparatorVisibility();
    virtual double navigationBarSeparatorInset();
    virtual double toolbarSeparatorInset();
    // The rows on screen redraw if they asked to.
    virtual void didBecomeVisible();

    std::shared_ptr<CoreScrollView> makeScrollView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    bool scrollViewDidScroll(CoreScrollView&) override;

private:
    // The content rectangle, at least as tall as the bounds.
    ui::Rect separatorContentRect();

    std::shared_ptr<ui::View> m_headerView;
    CoreTableViewStyle m_styleForLoadView = CoreTableViewStyle::plain;
    DecorationConfiguration m_configuration;
    platform::NotificationCenter::Observation m_fontObservation;
};

// The intermediate base of the main lists.
class TableViewController : public CoreTableViewController {};

} // namespace tarvel::corekit::tables
