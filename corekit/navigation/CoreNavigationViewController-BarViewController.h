#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "corekit/navigation/CoreNavigationViewController-Layout.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "platform/ui/ViewController.h"

namespace tarvel::corekit::nav {

struct CoreBarItemShelf; // CoreBarItem.cpp

// The controller of one bar segment: the columns it serves and their item identifiers. It holds the columns and its
// layout weakly; the layout holds it. The bar's items and placement build on it. Thread: main.
class CoreNavigationViewController::BarViewController : public ui::ViewController, public roles::BarController {
public:
    // What the layout makes its bar controllers with: the bar, the columns and their identifier lists.
    using Factory = std::function<std::shared_ptr<BarViewController>(
        const std::shared_ptr<CoreBar>& bar, const Children& viewControllers, IdGroups barItemIdentifiers,
        const std::shared_ptr<Layout>& layout)>;
    // Replaced by the bar code; empty restores this class.
    static void setFactory(Factory factory);
    static std::shared_ptr<BarViewController> make(const std::shared_ptr<CoreBar>& bar, const Children& viewControllers,
                                                   IdGroups barItemIdentifiers, const std::shared_ptr<Layout>& layout);

    BarViewController(const std::shared_ptr<CoreBar>& bar, const Children& viewControllers, IdGroups barItemIdentifiers,
                      const std::shared_ptr<Layout>& layout);

    std::shared_ptr<CoreBar> bar() const { return m_bar.lock(); }
    // The columns still alive, in order.
    Children viewControllers() const;
    const IdGroups& barItemIdentifiers() const { return m_barItemIdentifiers; }
    std::shared_ptr<Layout> layout() const { return m_layout.lock(); }
    // The bar's identifier and the column ids, joined by "-" (sic: the design's name); keys the bar-item cache and
    // the columns' bar overlaps.
    const std::string& identifer() const { return m_identifer; }
    // "-", the navigation controller's uuid, "-" and identifer, once the bar is inside a navigation controller;
    // empty before. The bar-item cache key is the item identifier followed by it.
    const std::string& itemCacheKeySuffix();
    // The bar-item cache's entries under that suffix, found once by the factory; none until then.
    CoreBarItemShelf* itemShelf = nullptr;
    // The share of each column (by id) that shows in this segment, as the bar's last apply weighed it.
    std::unordered_map<std::string, double> controllerVisibility;
    // The record of the last pass, held weakly (the pass record holds this controller).
    std::weak_ptr<Layout::Data::Bar> barData;
    // Lays the record out again after an item's width changed.
    virtual void relayoutItems();
    // Places the segment's views from its record on every apply; the bar code gives it its body.
    virtual void apply(const Layout::Data::Bar& /*bar*/) {}

private:
    std::weak_ptr<CoreBar> m_bar;
    std::vector<std::weak_ptr<CoreSizeableViewController>> m_viewControllers;
    IdGroups m_barItemIdentifiers;
    std::weak_ptr<Layout> m_layout;
    std::string m_identifer;
    std::string m_itemCacheKeySuffix;
};

} // namespace tarvel::corekit::nav
