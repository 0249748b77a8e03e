#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corekit/navigation/CoreBar.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "platform/ui/Geometry.h"

namespace tarvel::corekit::nav {

// The record of one bar segment for one pass: its columns' records, one row of item records per column, the
// segment's frame over its visible columns and how far it extends. Laid out on every geometry pass; touches no view.
class CoreNavigationViewController::Layout::Data::Bar final {
public:
    class Item;

    static constexpr double kHeight = 52;
    static constexpr double kOverscrollDamping = 0.382;

    // One row per identifier list of the controller; an identifier listed by two columns is one item record. The
    // previous pass's record of the same segment hands over its item records when they still fit: it gives them
    // away when previousReleased (no one reads it again), else it shares them, bound from now on to this pass.
    Bar(CoreBar::Edge edge, std::shared_ptr<BarViewController> barViewController,
        std::vector<std::shared_ptr<Controller>> controllers, Bar* previous = nullptr, bool previousReleased = false);

    std::shared_ptr<BarViewController> barViewController;
    std::vector<std::shared_ptr<Controller>> controllers; // the records of the controller's columns, same order
    bool isHidden = true;
    ui::Rect frame;
    bool extendable = false;
    double extended = 0;
    std::vector<std::vector<std::shared_ptr<Item>>> items;
    std::vector<std::shared_ptr<Item>> flatItems; // each item once, first seen first
    double barX = 0;
    double barWidth = 0;
    CoreBar::Edge edge;

    // Places the segment and its items from the column records of the layout's pass.
    void layout(const Layout& layout);

    // The same segment's record again for a new pass, as a new one adopting this one's item records would be:
    // false when they do not fit the controller's lists. For a record nothing else holds any more.
    bool renew(CoreBar::Edge newEdge, const std::shared_ptr<BarViewController>& controller,
               const std::vector<std::shared_ptr<Controller>>& records);
    // The same over the records it has.
    bool renew(CoreBar::Edge newEdge, const std::shared_ptr<BarViewController>& controller);

private:
    // Whether the item records can serve the controller's segment over that many columns.
    bool fits(CoreBar::Edge newEdge, const BarViewController& controller, size_t columns) const;
    bool adopt(Bar& previous, bool released, double itemHeight);
    // The item records bound to this record's columns for a new pass, and to its controller when moved.
    void rebind(bool moved, double itemHeight);
    void renewPass(const std::shared_ptr<BarViewController>& controller);

    // Found once, written on every pass (elements of an unordered_map stay where they are): the x of each row's
    // items in their column's configuration, and each column record's overlap entry for this segment.
    std::vector<std::vector<double*>> m_rowXs;
    std::vector<double*> m_overlaps;
};

// One item of a segment: its width, its x in each column's row and the traits read from the bar item.
class CoreNavigationViewController::Layout::Data::Bar::Item final {
public:
    struct Configuration {
        std::shared_ptr<Controller> controller;
        double x = 0;
        size_t column = 0; // the column's place in the segment record
    };

    // By column id, in the order the columns were added. An item is shown by one or two columns, so a short vector
    // searched in place costs less than a hash map made and filled again on every update.
    class Configurations {
    public:
        using Entry = std::pair<std::string, Configuration>;
        Configuration& operator[](std::string_view id) {
            for (auto& entry : m_entries)
                if (entry.first == id)
                    return entry.second;
            return m_entries.emplace_back(std::string(id), Configuration()).second;
        }
        const Configuration& at(std::string_view id) const { return m_entries.at(indexOf(id)).second; }
        Configuration& at(std::string_view id) { return m_entries.at(indexOf(id)).second; }
        size_t size() const { return m_entries.size(); }
        bool empty() const { return m_entries.empty(); }
        auto begin() const { return m_entries.begin(); }
        auto end() const { return m_entries.end(); }
        auto begin() { return m_entries.begin(); }
        auto end() { return m_entries.end(); }

    private:
        size_t indexOf(std::string_view id) const {
            for (size_t i = 0; i < m_entries.size(); ++i)
                if (m_entries[i].first == id)
                    return i;
            return m_entries.size(); // at() throws
        }
        std::vector<Entry> m_entries;
    };

    // The bar item comes from the factory (made when missing); without one the record is a zero-width placeholder.
    Item(std::string identifier, const std::shared_ptr<BarViewController>& barViewController);

    std::string identifier;
    std::weak_ptr<BarViewController> barViewController;
    double width = 0;
    double barWidth = 0;
    double height = 0;
    double y = 0;
    Configurations configurations;
    int barControllerCount = 0;
    bool isFlexible = false;
    double preferredWidth = 0;
    bool isFlexibleSpace = false;
    bool hasFlexibleHeight = false;
    bool canBeFlexibleIfNeeded = false;
    bool coversWholeBar = false;
    std::weak_ptr<CoreBarItem> item;
    // The same item and its view-backed form, resolved once for the apply that runs on every frame; valid while
    // item has not expired.
    CoreBarItem* resolved = nullptr;
    CoreBarItem::View* viewItem = nullptr;
    // What the last apply gave the item and where that left its view: an apply that would hand the same item the
    // same values, with the item and its view still as they were left, places nothing (most items of a moving
    // segment stay where they are in it).
    struct Applied {
        const CoreBarItem* item = nullptr;
        double alpha = 0;
        double x = 0;
        double y = 0;
        ui::Size size;
        double scale = 0;
        ui::Rect frame; // the view's, after the apply
    };
    Applied applied;

    // Reads the bar item's traits again for a new pass, moving the item to the controller given (none: it stays).
    void refresh(const std::shared_ptr<BarViewController>& newController);
    // The visibility-weighted x over the columns that show the item; a partly shown segment slides its items in
    // from the side it enters from.
    double x() const;
    // The same with the item's bar view controller in hand, as the apply has it.
    double x(BarViewController& barViewController) const;

private:
    void readTraits(const CoreBarItem& made);
};

} // namespace tarvel::corekit::nav
