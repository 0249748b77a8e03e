#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "corekit/navigation/CoreBar.h"
#include "corekit/navigation/CoreNavigationViewController-Layout.h"
#include "platform/ui/Geometry.h"

namespace tarvel::corekit::nav {

class CoreBarItem;

// The record of one bar segment for one pass: its columns' records, one row of item records per column, the
// segment's frame over its visible columns and how far it extends. Laid out on every geometry pass; touches no view.
class CoreNavigationViewController::Layout::Data::Bar final {
public:
    class Item;

    static constexpr double kHeight = 52;
    static constexpr double kOverscrollDamping = 0.382;

    // One row per identifier list of the controller; an identifier listed by two columns is one item record.
    Bar(CoreBar::Edge edge, std::shared_ptr<BarViewController> barViewController,
        std::vector<std::shared_ptr<Controller>> controllers);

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
};

// One item of a segment: its width, its x in each column's row and the traits read from the bar item.
class CoreNavigationViewController::Layout::Data::Bar::Item final {
public:
    struct Configuration {
        std::shared_ptr<Controller> controller;
        double x = 0;
    };

    // The bar item comes from the factory (made when missing); without one the record is a zero-width placeholder.
    Item(std::string identifier, const std::shared_ptr<BarViewController>& barViewController);

    std::string identifier;
    std::weak_ptr<BarViewController> barViewController;
    double width = 0;
    double barWidth = 0;
    double height = 0;
    double y = 0;
    std::unordered_map<std::string, Configuration> configurations; // by column id
    int barControllerCount = 0;
    bool isFlexible = false;
    double preferredWidth = 0;
    bool isFlexibleSpace = false;
    bool hasFlexibleHeight = false;
    bool canBeFlexibleIfNeeded = false;
    bool coversWholeBar = false;
    std::weak_ptr<CoreBarItem> item;

    // The visibility-weighted x over the columns that show the item; a partly shown segment slides its items in
    // from the side it enters from.
    double x() const;
};

} // namespace tarvel::corekit::nav
