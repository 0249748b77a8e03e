#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corekit/navigation/CoreBar_View.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "corekit/tables/CoreScrollView.h"
#include "platform/ui/ViewController.h"

namespace tarvel::corekit::nav {

struct CoreBarItemShelf; // CoreBarItem.cpp

// The controller of one bar segment: its view is the segment, which it puts into the bar and takes out when
// released. It makes its columns' items through the factory and turns each pass's bar record into the segment's
// frame, line and collapse state and its items' frames, alpha and x; between passes it lays the segment out again
// when a column scrolls or the face changes. It holds its columns and its layout weakly and its record weakly (the
// record holds it). Thread: main.
class CoreNavigationViewController::BarViewController : public ui::ViewController,
                                                        public roles::BarController,
                                                        public tables::CoreScrollView::BarController,
                                                        public tables::CoreScrollViewDelegate {
public:
    static constexpr double kPinnedFadeDistance = 100; // visibleOnlyWhenPinned items fade over this much

    // Constructs and then makes the items: the factory needs the controller owned. The one among previous made for
    // the same group in the same bar hands over its segment.
    static std::shared_ptr<BarViewController>
    make(const std::shared_ptr<CoreBar>& bar, const Children& viewControllers, IdGroups barItemIdentifiers,
         const std::shared_ptr<Layout>& layout, const std::vector<std::shared_ptr<BarViewController>>& previous = {});

    BarViewController(const std::shared_ptr<CoreBar>& bar, const Children& viewControllers, IdGroups barItemIdentifiers,
                      const std::shared_ptr<Layout>& layout);
    ~BarViewController() override;
    // Makes every listed item (identifiers without one are skipped), puts the view-backed ones into the segment
    // and the segment into the bar. make runs it; self is this controller, which its owner hands in.
    void addItems(const std::shared_ptr<BarViewController>& self);
    // Whether this controller was made in the bar for these columns, alive, in this order and under the ids that
    // idOf gives for each place.
    template <class IdOf>
    bool shows(const std::shared_ptr<CoreBar>& bar, const Children& viewControllers, IdOf&& idOf) const {
        if (m_bar != bar || m_columns.size() != viewControllers.size())
            return false;
        for (size_t i = 0; i < m_columns.size(); ++i)
            // Alive first: only then can the address not belong to a newer column.
            if (m_viewControllers[i].expired() || m_columns[i] != viewControllers[i].get() || m_columnIds[i] != idOf(i))
                return false;
        return true;
    }
    // Whether every column it was made for is still alive.
    bool hasAllColumns() const {
        return std::none_of(m_viewControllers.begin(), m_viewControllers.end(),
                            [](const auto& column) { return column.expired(); });
    }
    // Builds the controller again in place, as make would for the same columns and lists: the weights and the
    // record of earlier passes go, and the items come from the factory again. Every step of a separator drag
    // forces it for every segment, where making the controllers anew shows. Self is this controller.
    void rebuild(const std::shared_ptr<BarViewController>& self);

    const std::shared_ptr<CoreBar>& bar() const { return m_bar; }
    const std::shared_ptr<CoreBar::View>& segment() {
        view();
        return m_segment;
    }
    // The columns still alive, in order.
    Children viewControllers() const;
    // Each column still alive with the id kept at its creation, without taking a reference to the column: for
    // callers that hold the children, so nothing they do can release one.
    template <class F> void forEachColumn(F&& f) const {
        for (size_t i = 0; i < m_viewControllers.size(); ++i)
            if (!m_viewControllers[i].expired())
                f(*m_columns[i], m_columnIds[i]);
    }
    const IdGroups& barItemIdentifiers() const { return m_barItemIdentifiers; }
    std::shared_ptr<Layout> layout() const { return m_layout.lock(); }
    // The bar's id and the column ids, joined by "-" (sic: the design's name); keys the bar-item cache and the
    // columns' bar overlaps.
    const std::string& identifer() const { return m_identifer; }
    // "-", the navigation controller's uuid, "-" and identifer, once the bar is inside a navigation controller;
    // empty before. The bar-item cache key is the item identifier followed by it.
    const std::string& itemCacheKeySuffix();
    // The bar-item cache's entries under that suffix, found once by the factory; none until then.
    CoreBarItemShelf* itemShelf = nullptr;
    // The share of each column that shows in this segment, as the last apply weighed it; empty before.
    const std::vector<double>& visibles() const { return m_visibles; }
    // The same by column id. A segment has a column or a few, so a short list searched in place, written on every
    // frame, costs less than hashing the ids.
    class ColumnWeights {
    public:
        using Entry = std::pair<std::string, double>;
        ColumnWeights() = default;
        ColumnWeights(std::initializer_list<Entry> entries) : m_entries(entries) {}
        double& operator[](std::string_view id) {
            if (auto found = locate(id); found != m_entries.end())
                return found->second;
            return m_entries.emplace_back(std::string(id), 0.0).second;
        }
        double at(std::string_view id) const {
            const auto found = find(id);
            if (found == end())
                throw std::out_of_range("no weight for the column");
            return found->second;
        }
        std::vector<Entry>::const_iterator find(std::string_view id) const {
            return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == id; });
        }
        std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
        std::vector<Entry>::const_iterator end() const { return m_entries.end(); }
        size_t size() const { return m_entries.size(); }
        bool empty() const { return m_entries.empty(); }
        void clear() { m_entries.clear(); }
        // The column at a place, which holds it there after the first write.
        void set(size_t place, std::string_view id, double weight) {
            if (place < m_entries.size() && m_entries[place].first == id)
                m_entries[place].second = weight;
            else
                (*this)[id] = weight;
        }

    private:
        std::vector<Entry>::iterator locate(std::string_view id) {
            return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == id; });
        }
        std::vector<Entry> m_entries;
    };
    ColumnWeights controllerVisibility;
    // The record of the last pass, held weakly (the pass record holds this controller).
    std::weak_ptr<Layout::Data::Bar> barData;
    // The record the last update made for this segment (by the controller this one replaced for the same group,
    // at first), whose item records the next update may take over.
    std::weak_ptr<Layout::Data::Bar> madeBarData;
    Layout::Data::Bar* madeBarRecord = nullptr; // the same, valid while madeBarData has not expired

    // Lays the record out again after an item's width changed; nothing once the layout or the record is gone.
    virtual void relayoutItems();
    // Places the segment and its items from the record of this pass, whose controller this is.
    virtual void apply(const std::shared_ptr<Layout::Data::Bar>& record);
    // Frame, height, line and collapse state from the columns' weights. Callers between passes hand in the
    // segment's current origin; once an apply has given the segment its nominal top, that top is used instead,
    // since the current one of a shrunk toolbar segment already carries the previous shift.
    void layoutBar(double x, double y, double width) override;
    void loadView() override; // the segment, made with the controller
    void faceDidChange() override;
    bool scrollViewDidScroll(tables::CoreScrollView& scrollView) override;

private:
    std::shared_ptr<CoreBar> m_bar;
    std::vector<std::weak_ptr<CoreSizeableViewController>> m_viewControllers;
    std::vector<CoreSizeableViewController*> m_columns; // the same, valid while the weak one has not expired
    IdGroups m_barItemIdentifiers;
    std::weak_ptr<Layout> m_layout;
    std::shared_ptr<CoreBar::View> m_segment;
    std::string m_identifer;
    std::string m_itemCacheKeySuffix;
    std::vector<double> m_visibles;
    std::vector<std::string> m_columnIds;
    std::optional<double> m_nominalTop; // the record's top at the last apply
    // The cached items the factory gave addItems, in list order, and the cache's generation then; held by the
    // cache while that generation stands.
    std::vector<CoreBarItem*> m_items;
    std::optional<std::uint64_t> m_itemsGeneration;
    // The views addItems placed in the segment, so that a successor can take out those it no longer lists.
    std::vector<std::weak_ptr<ui::View>> m_itemViews;

    void weigh(const Layout::Data::Bar& record);
    void layoutSegment(double x, double top, double width);
    // The room the window's own buttons take from a navigation-bar segment that starts under them.
    double windowButtonsInset() const;
    void applyItems(const Layout::Data::Bar& record);
    void relayoutAtCurrentOrigin();
};

} // namespace tarvel::corekit::nav
