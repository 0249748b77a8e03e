#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController_Layout_Bar.h"
#include "corekit/windows/CoreWindow.h"
#include "platform/support/WeakLink.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Transform3D.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit::nav {
namespace {

using BarViewController = CoreNavigationViewController::BarViewController;
using Bar = CoreNavigationViewController::Layout::Data::Bar;

// Sets a view's transform to the identity for the scope and puts the former one back at its end, so geometry is
// placed untransformed while a slide or a presentation transform keeps showing.
class IdentityTransform final {
public:
    explicit IdentityTransform(ui::View& view) : m_view(view) {
        // Read in place: this runs for the segment and every item on every frame.
        const auto& layer = view.layer();
        m_transformed = layer && !layer->hasIdentityTransform();
        if (m_transformed) {
            m_kept = layer->transform();
            m_view.setTransform3D(ui::Transform3D::identity());
        }
    }
    ~IdentityTransform() {
        if (m_transformed)
            m_view.setTransform3D(m_kept);
    }
    IdentityTransform(const IdentityTransform&) = delete;
    IdentityTransform& operator=(const IdentityTransform&) = delete;

private:
    ui::View& m_view;
    ui::Transform3D m_kept;
    bool m_transformed = false;
};

// The weighted visibility of an item: the summed weights of the columns that show it, in the segment that laid it
// out; 0 without columns or once that segment is gone.
double itemVisibility(const Bar::Item& record, const BarViewController* owner) {
    if (!owner)
        return 0;
    // By the column's place when the owner weighed the record's columns (as it has on the apply path), else by id.
    const auto& visibles = owner->visibles();
    const bool byPlace = visibles.size() == static_cast<size_t>(record.barControllerCount);
    double v = 0;
    for (const auto& [id, configuration] : record.configurations) {
        if (byPlace) {
            v += visibles[configuration.column];
        } else if (auto found = owner->controllerVisibility.find(id); found != owner->controllerVisibility.end()) {
            v += found->second;
        }
    }
    return v;
}

} // namespace

std::shared_ptr<BarViewController>
BarViewController::make(const std::shared_ptr<CoreBar>& bar, const Children& viewControllers,
                        IdGroups barItemIdentifiers, const std::shared_ptr<Layout>& layout,
                        const std::vector<std::shared_ptr<BarViewController>>& previous) {
    auto made = std::make_shared<BarViewController>(bar, viewControllers, std::move(barItemIdentifiers), layout);
    std::shared_ptr<BarViewController> replaced;
    // A controller made again for the same group (a forced layout, every step of a separator drag) takes over the
    // segment of the one it replaces, with its state and its slide, and its item-cache shelf, rather than building
    // the views and the key again.
    for (const auto& predecessor : previous)
        if (predecessor && predecessor->m_segment && predecessor->m_bar == bar &&
            predecessor->m_identifer == made->m_identifer && predecessor->m_segment->viewController() == predecessor) {
            made->m_segment = predecessor->m_segment;
            made->m_itemCacheKeySuffix = predecessor->m_itemCacheKeySuffix;
            made->itemShelf = predecessor->itemShelf;
            made->madeBarData = predecessor->madeBarData;
            made->madeBarRecord = predecessor->madeBarRecord;
            replaced = predecessor;
            break;
        }
    made->addItems(made);
    // The items the columns no longer ask for (an account that cannot subscribe has no add item) leave the segment
    // they shared, or they stay drawn over the items now in their place.
    if (replaced)
        for (const auto& weak : replaced->m_itemViews) {
            const auto view = weak.lock();
            if (!view || !view->isSubviewOf(*made->m_segment))
                continue;
            const bool kept = std::any_of(made->m_itemViews.begin(), made->m_itemViews.end(),
                                          [&](const std::weak_ptr<ui::View>& mine) { return mine.lock() == view; });
            if (!kept)
                view->removeFromSuperview();
        }
    return made;
}

BarViewController::BarViewController(const std::shared_ptr<CoreBar>& bar, const Children& viewControllers,
                                     IdGroups barItemIdentifiers, const std::shared_ptr<Layout>& layout)
    : m_bar(bar), m_viewControllers(viewControllers.begin(), viewControllers.end()),
      m_barItemIdentifiers(std::move(barItemIdentifiers)), m_layout(layout) {
    m_identifer = bar ? bar->id() : std::string();
    m_columnIds.reserve(viewControllers.size());
    m_columns.reserve(viewControllers.size());
    for (const auto& column : viewControllers) {
        m_columns.push_back(column.get());
        m_columnIds.push_back(column->id());
        m_identifer.append("-").append(m_columnIds.back());
    }
}

void BarViewController::rebuild(const std::shared_ptr<BarViewController>& self) {
    controllerVisibility.clear();
    m_visibles.clear();
    m_nominalTop.reset();
    barData.reset();
    addItems(self);
}

void BarViewController::loadView() {
    if (!m_segment)
        m_segment = CoreBar::View::create(m_bar ? m_bar->edge() : CoreBar::Edge::top);
    setView(m_segment);
}

BarViewController::~BarViewController() {
    // A segment taken over by a newer controller stays; its controller link then names that one.
    if (m_segment && !m_segment->viewController())
        m_segment->removeFromSuperview();
}

void BarViewController::addItems(const std::shared_ptr<BarViewController>& self) {
    view(); // the segment becomes the controller's view
    m_itemViews.clear();
    const auto addView = [&](CoreBarItem& made) {
        auto* item = made.asView();
        if (!item)
            return;
        if (auto view = item->view())
            m_itemViews.push_back(view);
        // A segment rebuilt for the same group takes over its predecessor's item views.
        if (auto view = item->view(); view && !view->isSubviewOf(*m_segment))
            m_segment->addSubview(std::move(view));
    };
    // While the cache has not changed, the factory would answer every identifier as before: a hit only tells the
    // item its controller. Spacers are made anew and have no view, so they are left out.
    if (itemShelf && m_itemsGeneration == CoreBarItem::cacheGeneration()) {
        for (auto* item : m_items) {
            item->setBarViewController(self);
            addView(*item);
        }
    } else {
        m_items.clear();
        for (const auto& identifiers : m_barItemIdentifiers)
            for (const auto& identifier : identifiers)
                if (const auto made = CoreBarItem::item(identifier, self, true)) {
                    if (!CoreBarItem::isSpace(identifier))
                        m_items.push_back(made.get());
                    addView(*made);
                }
        // A shelf found by now keeps what the factory made.
        if (itemShelf)
            m_itemsGeneration = CoreBarItem::cacheGeneration();
    }
    if (m_bar && !m_segment->isSubviewOf(*m_bar))
        m_bar->addSubview(m_segment);
}

const std::string& BarViewController::itemCacheKeySuffix() {
    if (m_itemCacheKeySuffix.empty() && m_bar)
        if (auto navigation = navigationViewController(*m_bar))
            m_itemCacheKeySuffix.append("-").append(navigation->uuid()).append("-").append(m_identifer);
    return m_itemCacheKeySuffix;
}

CoreNavigationViewController::Children BarViewController::viewControllers() const {
    Children alive;
    for (const auto& weak : m_viewControllers)
        if (auto c = weak.lock())
            alive.push_back(std::move(c));
    return alive;
}

void BarViewController::relayoutItems() {
    auto engine = layout();
    auto record = barData.lock();
    if (!engine || !record)
        return;
    record->layout(*engine);
    if (record->barViewController)
        record->barViewController->apply(record);
}

void BarViewController::weigh(const Bar& record) {
    const auto& columns = record.controllers;
    m_visibles.clear();
    if (columns.size() == 1) {
        m_visibles.push_back(1.0);
    } else if (columns.size() > 1) {
        double sum = 0;
        for (const auto& c : columns) {
            double v = 1;
            if (c->width > 0)
                v = c->visible ? (c->width - c->covered.left - c->covered.right) / c->width : 0;
            m_visibles.push_back(v);
            sum += v;
        }
        // Several columns on screen together: each weighs the share of it that lies inside this segment.
        if (sum > 1.0)
            for (size_t i = 0; i < columns.size(); ++i) {
                auto found = columns[i]->barOverlaps.find(m_identifer);
                m_visibles[i] = found == columns[i]->barOverlaps.end() ? 0 : found->second;
            }
    }
    // Under the ids kept at creation (a record lists the controller's columns in its order): asking each column for
    // its id again on every frame of a pan shows.
    const bool sameColumns = m_columnIds.size() == columns.size();
    if (controllerVisibility.size() > columns.size())
        controllerVisibility.clear();
    for (size_t i = 0; i < columns.size(); ++i)
        if (sameColumns)
            controllerVisibility.set(i, m_columnIds[i], m_visibles[i]);
        else if (columns[i]->ctrl)
            controllerVisibility[columns[i]->ctrl->id()] = m_visibles[i];
}

void BarViewController::apply(const std::shared_ptr<Bar>& record) {
    if (!isViewLoaded())
        view(); // the segment
    IdentityTransform untransformed(*m_segment);
    weigh(*record);
    platform::relink(barData, record);
    if (record->isHidden) {
        if (!m_segment->isHidden())
            m_segment->setHidden(true);
        return;
    }
    if (m_segment->isHidden())
        m_segment->setHidden(false);
    m_nominalTop = record->frame.minY();
    layoutSegment(record->frame.minX(), record->frame.minY(), record->frame.width());
    applyItems(*record);
}

double BarViewController::windowButtonsInset() const {
    if (m_segment->edge() != CoreBar::Edge::top)
        return 0;
    const auto host = m_segment->window();
    const auto* window = dynamic_cast<const CoreWindow*>(host.get());
    const bool fullScreen = window && (window->styleMask() & ui::Window::StyleMask::fullScreen);
    const double w = window && !fullScreen ? window->windowButtonsWidth(false) : 0;
    if (w <= 0)
        return 0; // no buttons, or none to make room for
    const double p = m_segment->convertPointToView(ui::Point(0, 0), nullptr).x;
    return p < w ? std::min(w, w - p) : 0;
}

void BarViewController::applyItems(const Bar& record) {
    const double buttonsInset = windowButtonsInset();
    const double scale = m_segment->screenScale(); // the item views' too, inside it: the grid setX snaps to
    for (size_t i = 0; i < record.controllers.size() && i < record.items.size(); ++i) {
        const double inset = record.controllers[i]->showsWindowButtons ? buttonsInset : 0;
        double remaining = inset;
        // The column's items with a view on either side of its title, for the title to keep clear of.
        std::vector<std::shared_ptr<CoreBarItem>> left, right;
        std::shared_ptr<CoreBarItem::Title> title;
        for (const auto& itemRecord : record.items[i]) {
            // The record resolved its item when it was made; the factory only stands in once that one is gone.
            CoreBarItem* item = itemRecord->item.expired() ? nullptr : itemRecord->resolved;
            CoreBarItem::View* viewItem = itemRecord->viewItem;
            std::shared_ptr<CoreBarItem> standIn;
            if (!item) {
                standIn = CoreBarItem::item(itemRecord->identifier, record.barViewController, true);
                item = standIn.get();
                viewItem = item ? item->asView() : nullptr;
            }
            if (!item)
                continue;
            // The record's own controller: every item record of a segment is made with it, and the segment record
            // holds it, so no weak reference needs locking on this per-frame path.
            BarViewController* owner = record.barViewController.get();
            const auto ownerSegment = [&]() -> CoreBar::View& {
                return owner == this ? *m_segment : *owner->segment();
            };
            const double v = itemVisibility(*itemRecord, owner);
            double alpha = v * v;
            if (item->visibleOnlyWhenPinned() && owner) {
                const double s = ownerSegment().frame().minX();
                if (s > 0)
                    alpha = v * v * std::max(0.0, kPinnedFadeDistance - s) / kPinnedFadeDistance;
            }
            const auto itemView = viewItem ? viewItem->view() : nullptr;
            if (!itemView) {
                item->setAlpha(alpha);
                if (itemRecord->isFlexible) {
                    itemRecord->width -= remaining;
                    remaining = 0;
                } else {
                    item->setX(remaining + (owner ? itemRecord->x(*owner) : 0));
                }
                continue;
            }
            if (auto* titleItem = dynamic_cast<CoreBarItem::Title*>(item))
                title = std::static_pointer_cast<CoreBarItem::Title>(titleItem->shared_from_this());
            else
                (title ? right : left).push_back(item->shared_from_this());
            double width = itemRecord->coversWholeBar ? itemRecord->barWidth : itemRecord->width;
            // The flexible item starts after the shifted items before it and gives up the inset at its right end;
            // placed at its unshifted x it would lie under them.
            const double recordX = owner ? itemRecord->x(*owner) : 0;
            const double x = remaining + recordX;
            if (itemRecord->isFlexible) {
                if (!itemRecord->coversWholeBar)
                    width -= remaining;
                remaining = 0;
            }
            const double height = itemRecord->hasFlexibleHeight && owner
                                      ? ownerSegment().frame().height() - itemRecord->y
                                      : itemRecord->height;
            const double itemX = itemRecord->coversWholeBar ? remaining + recordX : x;
            const ui::Rect current = itemView->frame();
            auto& applied = itemRecord->applied;
            if (applied.item == item && applied.alpha == alpha && applied.x == itemX && applied.y == itemRecord->y &&
                applied.size == ui::Size{width, height} && applied.scale == scale && applied.frame == current &&
                item->alpha() == alpha && item->x() == itemX)
                continue;
            IdentityTransform untransformed(*itemView);
            const ui::Rect placed(current.minX(), itemRecord->y, width, height);
            if (width > 0 && height > 0 && current != placed)
                itemView->setFrame(placed);
            item->setAlpha(alpha);
            item->setX(itemX);
            applied = {item, alpha, itemX, itemRecord->y, ui::Size{width, height}, scale, itemView->frame()};
        }
        if (title)
            title->setSurroundingItems(std::move(left), std::move(right), inset);
    }
}

void BarViewController::layoutBar(double x, double y, double width) {
    view();
    layoutSegment(x, m_nominalTop.value_or(y), width);
}

void BarViewController::layoutSegment(double x, double y, double width) {
    if (m_visibles.empty())
        return;
    const bool navigationBar = m_segment->edge() == CoreBar::Edge::top;
    double offset = 0, opacity = 0, inset = 0;
    bool collapse = false;
    for (size_t i = 0; i < m_viewControllers.size() && i < m_visibles.size(); ++i) {
        // Not locked: this runs for every segment on every frame, and nothing here can release a column.
        if (m_viewControllers[i].expired())
            continue;
        const CoreSizeableViewController* column = m_columns[i];
        const double v = m_visibles[i];
        if (navigationBar) {
            offset += column->hasNavigationBar() ? column->visibleSpacingTop() * v : -Bar::kHeight * v;
            opacity += column->navigationBarSeparatorVisiblity() * v;
            inset += column->navigationBarSeparatorInset() * v;
        } else {
            if (!column->hasToolbar())
                offset += -Bar::kHeight * v;
            opacity += column->toolbarSeparatorVisiblity() * v;
            inset += column->toolbarSeparatorInset() * v;
        }
        collapse = collapse || column->shouldCollapseBars();
    }
    if (collapse)
        m_segment->setHidden(true);
    if (!m_segment->isTransitioning())
        m_segment->setState(collapse ? CoreBar::View::State::collapsed : CoreBar::View::State::expanded);
    const double barHeight = m_bar ? m_bar->frame().height() : Bar::kHeight;
    const double height = barHeight + offset;
    const double top = navigationBar ? y : y - offset;
    // Kept raw, negative or above 1 included: the host clamps an opacity where it draws it.
    m_segment->setSeparatorOpacity(opacity);
    if (const auto& line = m_segment->lineView(); line->alpha() != opacity)
        line->setAlpha(opacity);
    m_segment->setSeparatorInset(inset);
    const ui::Rect placed(x, top, width, height);
    if (m_segment->frame() != placed)
        m_segment->setFrame(placed); // which places the line too
    else
        m_segment->layoutLine();
}

void BarViewController::relayoutAtCurrentOrigin() {
    view();
    const ui::Rect f = m_segment->frame();
    layoutBar(f.minX(), f.minY(), f.width());
}

void BarViewController::faceDidChange() {
    const auto columns = viewControllers();
    const auto current = columns.empty() ? CoreFace::current() : columns.front()->face();
    segment()->setFace(current); // the item views hear it from the segment
    const auto self = std::static_pointer_cast<BarViewController>(shared_from_this());
    for (const auto& identifiers : m_barItemIdentifiers)
        for (const auto& identifier : identifiers)
            CoreBarItem::item(identifier, self, true);
    relayoutAtCurrentOrigin();
}

bool BarViewController::scrollViewDidScroll(tables::CoreScrollView& /*scrollView*/) {
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    relayoutAtCurrentOrigin();
    ui::Transaction::commit();
    return true;
}

} // namespace tarvel::corekit::nav
