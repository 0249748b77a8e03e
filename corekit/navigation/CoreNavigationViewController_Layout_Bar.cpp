/*
 * Turns a bar view controller and the column records of one pass into a segment record: a frame,
 * item widths and positions, and an extension. addNavigationBar and addToolbar get the record from
 * makeBar, which renews the controller's last one, builds a new one around its item records, or
 * starts afresh. layout then reads the columns' places and visibility, fills in the geometry and
 * writes overlaps back into the column records. Item::x later blends an item's per-column
 * positions by visibility. Columns must be recorded before a bar is added, and layout must run
 * before x returns laid-out positions.
 */
#include "corekit/navigation/CoreNavigationViewController_Layout_Bar.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "platform/support/WeakLink.h"
#include "platform/ui/View.h"

namespace tarvel::corekit::nav {
namespace {

using Data = CoreNavigationViewController::Layout::Data;
using Bar = Data::Bar;

constexpr std::string_view kBarFlexibleSpacePrefix = "-flexible-space-";

// A group shares an extending segment only when all of its columns take the room left over.
bool isExtendable(const std::vector<std::shared_ptr<Data::Controller>>& records) {
    // No columns gives false; a lone column extends whether or not it is flexible.
    if (records.size() <= 1)
        return records.size() == 1;
    return std::all_of(records.begin(), records.end(), [](const auto& r) { return r->ctrl && r->ctrl->isFlexible(); });
}

// Tries the cheapest way first: renew the last record with its columns unchanged, then renew it
// with a new column list, then construct a record that may still adopt the old items. The first
// two write into the old record, so they need it released, meaning that nothing else will read it.
std::shared_ptr<Bar> makeBar(Data& data, CoreBar::Edge edge,
                             const std::shared_ptr<CoreNavigationViewController::BarViewController>& controller) {
    // The record filed under each live column's id: with every id once in the record, the column's own record,
    // found by address.
    const bool inOrder = data.recordsInOrder();
    // Hands back a reference to the stored pointer, so comparing records below costs no reference
    // count. A column found neither by address nor by id throws, which leaves the bar lists as
    // they were.
    const auto recordOf = [&](const CoreSizeableViewController& column,
                              const std::string& id) -> const std::shared_ptr<Data::Controller>& {
        if (inOrder)
            for (const auto& record : data.controllersArray)
                if (record->ctrl.get() == &column)
                    return record;
        if (const auto* record = data.record(id))
            return *record;
        throw std::out_of_range("no record for the column " + id);
    };
    // A record nothing else can read again is held only by the previous pass's lists; one the renewed record
    // holds there is taken from them rather than locked.
    std::shared_ptr<Bar> previous;
    bool released = false;
    // The raw address is compared only while madeBarData still has an owner. An expired record's
    // address could have been reused by another object.
    if (data.previousPassReleased && controller->madeBarRecord && controller->madeBarData.use_count() == 1) {
        auto& kept = edge == CoreBar::Edge::top ? data.previousNavigationBars : data.previousToolbars;
        for (auto& record : kept)
            if (record.get() == controller->madeBarRecord) {
                // Leaves a null entry in the old list; later searches pass over it because they
                // look for a non-null address.
                previous = std::move(record);
                released = true;
                break;
            }
    }
    if (!previous) {
        previous = controller->madeBarData.lock();
        // Only the previous pass's data and this lock hold a record that nothing else can read again.
        released = previous && data.previousPassReleased && previous.use_count() == 2;
    }
    std::shared_ptr<Bar> bar;
    // Starting from released also guards the null case: when there is no previous record this is
    // false, and the tests below stop before they dereference it.
    bool sameRecords = released;
    size_t count = 0;
    if (sameRecords)
        controller->forEachColumn([&](const CoreSizeableViewController& column, const std::string& id) {
            // Once one column differs the flag stays false, and the remaining columns are counted
            // without being looked up. The size test keeps the index in range when the controller
            // now has more columns than the record.
            sameRecords = sameRecords && count < previous->controllers.size() &&
                          previous->controllers[count] == recordOf(column, id);
            ++count;
        });
    // The count catches the opposite case, a controller with fewer columns than before: two
    // matching columns against a record of three must not pass.
    if (sameRecords && count == previous->controllers.size() && previous->renew(edge, controller)) {
        bar = std::move(previous);
    } else {
        // Built only on this path, so a pass with unchanged columns allocates no list.
        std::vector<std::shared_ptr<Data::Controller>> records;
        records.reserve(controller->barItemIdentifiers().size());
        controller->forEachColumn([&](const CoreSizeableViewController& column, const std::string& id) {
            records.push_back(recordOf(column, id));
        });
        // renew copies the list and changes nothing when it returns false, so both records and
        // previous are still intact for the constructor.
        if (released && previous->renew(edge, controller, records))
            bar = std::move(previous);
        else
            bar = std::make_shared<Bar>(edge, controller, std::move(records), previous.get(), released);
    }
    // The link and the raw address must change together, since the next call uses one to prove
    // that the other is still alive.
    platform::relink(controller->madeBarData, bar);
    controller->madeBarRecord = bar.get();
    // Set here for renewed and new records alike, because renewing does not reset it and a
    // column's flexibility is read again for each pass.
    bar->extendable = isExtendable(bar->controllers);
    return bar;
}

// How far a column pushes an extending segment: −52 where the column has no such bar, else how far its content
// reaches under the navigation bar.
double extensionOffset(CoreBar::Edge edge, const CoreSizeableViewController& column) {
    if (edge == CoreBar::Edge::bottom)
        return column.hasToolbar() ? 0 : -Bar::kHeight;
    return column.hasNavigationBar() ? column.visibleSpacingTop() : -Bar::kHeight;
}

// Fixed items take their width, flexible ones share what is left. An overflow is taken from the first item that
// may shrink; when none may, the flexible items get nothing rather than a negative width that would overlap their
// neighbours.
double distributeRow(const std::vector<std::shared_ptr<Bar::Item>>& row, double budget) {
    // With a budget of 300, fixed items of 100 and 80 and two flexible ones, 120 is left and the
    // share is 60.
    double remaining = budget;
    int flexible = 0;
    for (const auto& item : row) {
        if (item->isFlexible) {
            ++flexible;
        } else {
            item->width = item->preferredWidth;
            remaining -= item->preferredWidth;
        }
    }
    // Leaves before the division; the fixed items keep their preferred widths.
    if (flexible == 0)
        return 0;
    // With a budget of 150, fixed items of 100 and 80 and two flexible ones, 30 is missing and the
    // share is -15. Multiplying back by the count gives the whole 30, so a shrinkable first item
    // goes from 100 to 70.
    double share = remaining / flexible;
    if (share < 0) {
        auto shrinkable = std::find_if(row.begin(), row.end(), [](const auto& i) { return i->canBeFlexibleIfNeeded; });
        if (shrinkable != row.end())
            (*shrinkable)->width -= -share * flexible;
        share = 0;
    }
    return share;
}

// Rounds to whole device pixels: at scale 2, 10.3 becomes 20.6, then 21, then 10.5.
double snapped(double value, double scale) {
    return std::round(value * scale) / scale;
}

} // namespace

// makeBar runs before the record is appended, so a missing column record throws without leaving a
// half-made entry.
void Data::addNavigationBar(const std::shared_ptr<BarViewController>& controller) {
    navigationBars.push_back(makeBar(*this, CoreBar::Edge::top, controller));
}

void Data::addToolbar(const std::shared_ptr<BarViewController>& controller) {
    toolbars.push_back(makeBar(*this, CoreBar::Edge::bottom, controller));
}

// The members are set before the body runs because adopt compares against the new controller and
// rebinds to the new column records. When adoption fails, the rows are built from the identifier
// lists.
Bar::Bar(CoreBar::Edge barEdge, std::shared_ptr<BarViewController> controller,
         std::vector<std::shared_ptr<Controller>> records, Bar* previous, bool previousReleased)
    : barViewController(std::move(controller)), controllers(std::move(records)), edge(barEdge) {
    const auto& barView = barViewController->bar();
    const double itemHeight = barView ? barView->itemHeight() : CoreBar::kItemHeight;
    if (previous && adopt(*previous, previousReleased, itemHeight))
        return;
    const auto& lists = barViewController->barItemIdentifiers();
    std::vector<std::string> ids;
    ids.reserve(lists.size());
    items.reserve(lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
        // Lists and records are matched by position; at throws if there are more lists than
        // records.
        const auto& column = controllers.at(i);
        ids.push_back(column->ctrl->id());
        std::vector<std::shared_ptr<Item>> row;
        row.reserve(lists[i].size());
        for (const auto& identifier : lists[i]) {
            // Searches the items made so far, so an identifier in two columns' lists yields one
            // item with two configurations, each holding its own x.
            auto found = std::find_if(flatItems.begin(), flatItems.end(),
                                      [&](const auto& item) { return item->identifier == identifier; });
            std::shared_ptr<Item> item;
            if (found != flatItems.end()) {
                item = *found;
            } else {
                item = std::make_shared<Item>(identifier, barViewController);
                item->barControllerCount = static_cast<int>(controllers.size());
                item->height = itemHeight;
                flatItems.push_back(item);
            }
            item->configurations[ids.back()] = {column, 0, i};
            row.push_back(std::move(item));
        }
        items.push_back(std::move(row));
    }
    // After every configuration is in: a later one would move the earlier ones.
    m_rowXs.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        std::vector<double*> row;
        row.reserve(items[i].size());
        for (const auto& item : items[i])
            row.push_back(&item->configurations.at(ids[i]).x);
        m_rowXs.push_back(std::move(row));
    }
}

// Checks everything that renewing or adopting relies on and changes nothing, so a caller can fall
// back to another way after a false.
bool Bar::fits(CoreBar::Edge newEdge, const BarViewController& controller, size_t columns) const {
    if (!barViewController || edge != newEdge || items.size() != columns || m_rowXs.size() != items.size())
        return false;
    // A different controller object may take over if its identifier and lists are equal. The
    // identifier matters because cached overlap entries are filed under it. For the same object
    // the lists are not compared again.
    if (barViewController.get() != &controller &&
        (barViewController->identifer() != controller.identifer() ||
         barViewController->barItemIdentifiers() != controller.barItemIdentifiers()))
        return false;
    // An expired item would leave its record's raw pointers dangling. A placeholder, which has no
    // item, counts as expired too, so its segment is built again and the factory is asked once
    // more.
    for (const auto& item : flatItems)
        if (item->configurations.size() > columns || item->item.expired())
            return false;
    return true;
}

// Expects controllers to hold the new pass's records already. It updates existing configurations
// in place and adds none, which keeps the pointers in m_rowXs valid.
void Bar::rebind(bool moved, double itemHeight) {
    for (const auto& item : flatItems) {
        item->refresh(moved ? barViewController : nullptr);
        item->height = itemHeight;
        for (auto& [id, configuration] : item->configurations) {
            // Mostly the same record again: a copy would cost two reference counts for nothing.
            if (configuration.controller != controllers[configuration.column])
                configuration.controller = controllers[configuration.column];
            // layout returns early for a hidden segment, so without this an item would keep its x
            // from the former pass.
            configuration.x = 0;
        }
    }
}

bool Bar::renew(CoreBar::Edge newEdge, const std::shared_ptr<BarViewController>& controller,
                const std::vector<std::shared_ptr<Controller>>& records) {
    if (!fits(newEdge, *controller, records.size()))
        return false;
    // With unchanged records the cached overlap pointers stay and layout need not look them up
    // again.
    if (records != controllers) {
        controllers = records;
        m_overlaps.clear(); // they point into the former records
    }
    renewPass(controller);
    return true;
}

bool Bar::renew(CoreBar::Edge newEdge, const std::shared_ptr<BarViewController>& controller) {
    if (!fits(newEdge, *controller, controllers.size()))
        return false;
    renewPass(controller);
    return true;
}

// Puts the geometry back to that of a fresh record, hidden and empty until layout runs, then reads
// the item traits again.
void Bar::renewPass(const std::shared_ptr<BarViewController>& controller) {
    const bool moved = controller != barViewController;
    if (moved)
        barViewController = controller;
    isHidden = true;
    frame = ui::Rect();
    extended = 0;
    barX = barWidth = 0;
    const auto& barView = barViewController->bar();
    rebind(moved, barView ? barView->itemHeight() : CoreBar::kItemHeight);
}

bool Bar::adopt(Bar& previous, bool released, double itemHeight) {
    // The previous pass's records of the same identifier lists over the same columns, bound to this pass's column
    // records: a forced update (every step of a separator drag) would otherwise make them all again.
    const auto from = previous.barViewController;
    if (!from || !previous.fits(edge, *barViewController, controllers.size()))
        return false;
    // Moving the vectors leaves the Item objects where they are on the heap, so the pointers in
    // m_rowXs still lead to the right x values.
    if (released) {
        items = std::move(previous.items);
        flatItems = std::move(previous.flatItems);
        m_rowXs = std::move(previous.m_rowXs);
    } else {
        // Copies pointers, not items: both records now share the same Item objects, and the rebind
        // below changes what the previous record sees as well.
        items = previous.items;
        flatItems = previous.flatItems;
        m_rowXs = previous.m_rowXs;
    }
    rebind(from != barViewController, itemHeight);
    return true;
}

// First finds the visible span and clips it to the bar, then walks the columns once for overlaps,
// item rows and the extension sums. With no column, or none visible, it only marks the segment
// hidden and leaves the other values as they are.
void Bar::layout(const Layout& engine) {
    const size_t n = controllers.size();
    if (n == 0) {
        isHidden = true;
        return;
    }
    // The translation is added wherever a column's x is read, so a moving layout shifts the
    // segment without changing the column records.
    const double t = engine.data ? engine.data->translation : 0;

    // Taken over all columns, hidden ones included, so the least width does not jump when a column
    // comes into view.
    double minWidth = controllers.front()->width;
    std::optional<size_t> firstVisible, lastVisible;
    for (size_t i = 0; i < n; ++i) {
        minWidth = std::min(minWidth, controllers[i]->width);
        if (controllers[i]->visible) {
            if (!firstVisible)
                firstVisible = i;
            lastVisible = i;
        }
    }
    if (!firstVisible) {
        isHidden = true;
        return;
    }
    isHidden = false;
    const auto& first = *controllers[*firstVisible];
    const auto& last = *controllers[*lastVisible];
    double left = first.x + t;
    double right = last.x + last.width - last.covered.right + t;

    const auto& barView = barViewController->bar();
    const ui::Rect bounds = barView ? barView->bounds() : ui::Rect();
    if (n >= 2) {
        // A segment entering with only its last column may start left of the bar, one leaving with only its first
        // may end right of it.
        if (*firstVisible != n - 1)
            left = std::max(left, bounds.minX());
        if (*lastVisible != 0)
            right = std::min(right, bounds.maxX());
    }
    frame.origin.x = left;
    frame.size.width = right - left;
    // The part past the bar's right edge counts at 0.382. With bounds from 0 to 400, left 100 and
    // right 450, the width is 300 + 50 * 0.382 = 319.1.
    if (frame.maxX() > bounds.maxX())
        frame.size.width = (bounds.maxX() - frame.minX()) + (frame.maxX() - bounds.maxX()) * kOverscrollDamping;
    frame.size.height = kHeight;

    barX = 0;
    // Keeps items from being squeezed while the segment slides in or out: with columns of 320 and
    // 600 and a frame of 200, the bar stays 320 wide.
    barWidth = std::max(minWidth, frame.width());
    const double budget = n == 1 ? minWidth : barWidth;
    const ui::Rect shown = frame.intersection(bounds);
    const double itemHeight = barView ? barView->itemHeight() : CoreBar::kItemHeight;
    const std::string& segment = barViewController->identifer();

    // Filled on the first layout and again after renew has cleared it for other records. The
    // subscript creates a missing entry, so each pointer has a target.
    if (m_overlaps.size() != n) {
        m_overlaps.clear();
        for (const auto& c : controllers)
            m_overlaps.push_back(&c->barOverlaps[segment]);
    }
    double sum = 0;
    double weight = 0;
    for (size_t i = 0; i < n; ++i) {
        auto& c = *controllers[i];
        // The overlap is the shown, uncovered part of the column over its full width: a column
        // from 0 to 200 with the segment shown from 50 gives 150 / 200 = 0.75. The width test
        // below also prevents a division by zero, and a column out of sight gets 0 written over
        // its old value.
        const double a = c.x + t + c.covered.left;
        const double b = c.x + t + c.width - c.covered.right;
        double overlap = 0;
        if (!shown.isNull() && a < shown.maxX() && b > shown.minX() && c.visible && c.width > 0)
            overlap = (std::min(b, shown.maxX()) - std::max(a, shown.minX())) / c.width;
        *m_overlaps[i] = overlap;
        if (extendable && c.ctrl) {
            sum += overlap * extensionOffset(edge, *c.ctrl);
            weight += overlap;
        }
        // Comes after the overlap and extension sums, so a column without items still counts in
        // both.
        if (i >= items.size() || items[i].empty())
            continue;
        const auto& row = items[i];
        // This call also sets the fixed items' widths, so it must come before the loop adds them
        // up. Widths of 40, a share of 220 and 40 place the items at 0, 40 and 260.
        const double share = distributeRow(row, budget);
        double running = 0;
        for (size_t k = 0; k < row.size(); ++k) {
            const auto& item = row[k];
            *m_rowXs[i][k] = running;
            item->barWidth = barWidth;
            item->y = item->hasFlexibleHeight ? 0 : (kHeight - itemHeight) * 0.5;
            if (item->isFlexibleSpace || item->isFlexible)
                item->width = share;
            running += item->width;
        }
    }
    if (!extendable) {
        extended = 0;
        return;
    }
    const double scale = barViewController->view()->screenScale();
    // Below a total weight of 1 the sum is divided by it, so a segment half in view extends in
    // full: 0.5 * -52 = -26, and -26 / 0.5 = -52. From 1 up the sum is used as it is: halves of 0
    // and -52 give -26.
    extended = snapped(weight > 0 && weight < 1 ? sum / weight : sum, scale);
}

Bar::Item::Item(std::string itemIdentifier, const std::shared_ptr<BarViewController>& controller)
    : identifier(std::move(itemIdentifier)), barViewController(controller) {
    auto made = CoreBarItem::item(identifier, controller, true);
    if (!made)
        return;
    // Held weakly: the record does not keep the bar item alive, and the raw pointers below are
    // good only as long as something else does.
    item = made;
    resolved = made.get();
    viewItem = resolved->asView();
    readTraits(*made);
}

void Bar::Item::readTraits(const CoreBarItem& made) {
    hasFlexibleHeight = made.hasFlexibleHeight();
    isFlexible = made.isFlexible();
    canBeFlexibleIfNeeded = made.canBeFlexibleIfNeeded();
    coversWholeBar = made.coversWholeBar();
    preferredWidth = made.width();
    // Undoes the last pass's share or shrinking, so a narrowed item starts again from its
    // preferred width.
    width = preferredWidth;
    isFlexibleSpace = isFlexible && identifier.starts_with(kBarFlexibleSpacePrefix);
}

// Must test for expiry first, because resolved is a raw pointer that says nothing about whether
// the item still exists.
void Bar::Item::refresh(const std::shared_ptr<BarViewController>& newController) {
    if (item.expired()) // adopt takes no record whose item is gone
        return;
    CoreBarItem* made = resolved;
    if (newController) {
        barViewController = newController;
        made->setBarViewController(newController); // as the factory does for the controller that fetches it
    }
    readTraits(*made); // an item's width may have changed since the last update
}

double Bar::Item::x() const {
    auto controller = barViewController.lock();
    return controller ? x(*controller) : 0;
}

// Averages the item's x over its columns by their visibility, then shifts it while those columns
// are less than fully shown. An x of 0 at weight 0.25 and of 100 at weight 0.75 gives 75.
double Bar::Item::x(BarViewController& barController) const {
    if (configurations.empty())
        return 0;
    auto* controller = &barController;
    // The weights by place when the controller weighed this segment's columns, else by id.
    const auto& visibles = controller->visibles();
    // The list can be indexed by column place only when it has one entry per column of the
    // segment; otherwise a column id missing from the map weighs nothing.
    const bool byPlace = visibles.size() == static_cast<size_t>(barControllerCount);
    const auto visibility = [&](const std::string& id, const Configuration& configuration) {
        if (byPlace)
            return visibles[configuration.column];
        auto found = controller->controllerVisibility.find(id);
        return found == controller->controllerVisibility.end() ? 0.0 : found->second;
    };
    double total = 0;
    double weighted = 0;
    double coveredRight = 0;
    for (const auto& [id, configuration] : configurations) {
        const double v = visibility(id, configuration);
        total += v;
        weighted += configuration.x * v;
        coveredRight += configuration.controller->covered.right;
    }
    // Nothing is shown, and the average below would divide by zero.
    if (total <= 0)
        return 0;
    const double x = coversWholeBar ? 0 : weighted / total;
    if (total >= 1)
        return x;
    auto bar = item.lock();
    const auto content = bar ? bar->contentWidth() : std::nullopt;
    // Half of the free width, scaled by the hidden share: a view of 400 with content of 100 at
    // total 0.5 shifts by 0.5 * 300 * 0.5 = 75. Without a content width the item's height serves
    // as the base. Columns covered on the right shift the item left, others shift it right, and
    // the shift reaches 0 as the total nears 1.
    const double base = content ? controller->view()->frame().width() - *content : height;
    const double amount = (1 - total) * base * 0.5;
    return coveredRight > 0 ? x - amount : x + amount;
}

} // namespace tarvel::corekit::nav
