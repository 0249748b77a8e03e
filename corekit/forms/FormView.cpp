/*
 * Stacks form cells from top to bottom in a scroll view and pairs each with the separator at the
 * same index in a second list. Adding a cell gives it a provisional place below the last;
 * layoutCells() then settles heights, margins, rounded groups and the content height. Changes of
 * font, face or relevant width refresh the cells first and then lay out, because the layout asks
 * each cell for its height.
 */
#include "corekit/forms/FormView.h"

#include <algorithm>

#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/forms/FormViewController.h"
#include "corekit/forms/FormView_Cell.h"
#include "platform/ui/Layer.h"

namespace tarvel::forms {

std::shared_ptr<FormView> FormView::create(ui::Rect frame) {
    return make<FormView>(frame);
}

FormView::FormView(ui::Rect frame) : CoreScrollView(frame) {
    // The token is a member, so the handler never outlives the view.
    m_fontObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(corekit::kFontDidChangeDefaults), [this](const platform::Notification&) { fontsDidChange(); });
}

// The answer is cached only once a form is found through the responder chain. Caching the early
// false would fix the wrong layout for a view that is filled before it is attached.
bool FormView::isCompact() {
    if (m_cachedCompactLayout)
        return *m_cachedCompactLayout;
    if (auto form = std::dynamic_pointer_cast<FormViewController>(corekit::viewController(*this))) {
        m_cachedCompactLayout = form->compactLayout();
        return *m_cachedCompactLayout;
    }
    return false; // asked again next time
}

void FormView::addCell(std::shared_ptr<Cell> cell) {
    const double width = bounds().width();
    const double inset = usesRoundedStyle() ? kRoundedInset : 0;
    // Each cell starts where the last separator ends: after a 44 point cell at 0 and its 1 point
    // separator, the next starts at 45.
    const double y = m_separators.empty() ? 0 : m_separators.back()->frame().maxY();
    cell->setFrame(ui::Rect(inset, y, width - 2 * inset, cell->frame().height()));
    addSubview(cell);
    m_cells.push_back(cell);

    const bool compact = isCompact();
    // A compact form still gets a separator, hidden and of zero height, because layoutCells()
    // indexes both lists with the same number.
    auto separator =
        std::make_shared<Separator>(ui::Rect(inset, cell->frame().maxY(), width - 2 * inset, compact ? 0 : 1));
    separator->setAutoresizingMask(ui::View::Autoresizing::widthSizable);
    separator->applyFaceColour();
    separator->setHidden(compact);
    m_separators.push_back(separator);

    setContentSize(ui::Size(contentSize().width, separator->frame().maxY()));
}

void FormView::fontsDidChange() {
    for (auto& cell : m_cells)
        cell->refresh();
    layoutCells();
}

void FormView::layoutCells(std::optional<double> givenWidth) {
    const bool rounded = usesRoundedStyle();
    double width = givenWidth.value_or(bounds().width());
    double x = bounds().minX();
    if (rounded) {
        x += kRoundedInset;
        width -= 2 * kRoundedInset;
    }
    // Rounded style wants kRoundedInset above the first group, and a leading space cell counts
    // towards it. If the inset were 20, a space of 8 would start at 12 and one of 30 at 0.
    double y = 0;
    if (rounded && !m_cells.empty()) {
        const auto& first = m_cells.front();
        const auto* space = dynamic_cast<const SpaceCell*>(first.get());
        if (first->isGrouped())
            y = kRoundedInset;
        else if (space && space->spaceHeight())
            y = std::max(kRoundedInset - *space->spaceHeight(), 0.0);
    }
    // The loop below sets a radius only on grouped cells in rounded style, so without this reset a
    // cell that is no longer grouped would stay rounded.
    for (auto& cell : m_cells)
        cell->layer()->setCornerRadius(0);

    const double gap = isCompact() ? 0 : 1;
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        auto& cell = m_cells[i];
        cell->setFrame(ui::Rect(x, y, width, cell->height(width)));
        y = cell->frame().maxY();
        m_separators[i]->setFrame(ui::Rect(x, y, width, gap));
        y += gap;
        if (!rounded || !cell->isGrouped())
            continue;
        const auto& layer = cell->layer();
        // A cell opening a group gets all four corners; each follower strips the bottom pair from
        // its predecessor and takes it over. In a group of three, the first ends with the top
        // corners, the second with none and the third with the bottom ones, while a lone cell
        // keeps all four.
        if (i == 0 || !m_cells[i - 1]->isGrouped()) {
            layer->setMaskedCorners(ui::Layer::kMinXMinYCorner | ui::Layer::kMaxXMinYCorner |
                                    ui::Layer::kMinXMaxYCorner | ui::Layer::kMaxXMaxYCorner);
        } else {
            const auto& previous = m_cells[i - 1]->layer();
            previous->setMaskedCorners(previous->maskedCorners() &
                                       ~(ui::Layer::kMinXMaxYCorner | ui::Layer::kMaxXMaxYCorner));
            layer->setMaskedCorners(ui::Layer::kMinXMaxYCorner | ui::Layer::kMaxXMaxYCorner);
        }
        layer->setCornerRadius(kCornerRadius);
    }
    if (rounded && !m_cells.empty() && m_cells.back()->isGrouped())
        y += kRoundedInset;
    setContentSize(ui::Size(contentSize().width, y));
}

// Both lists are emptied together to keep their indexes paired; the layout then finds no cells and
// sets the content height to 0.
void FormView::removeAllCells() {
    for (auto& cell : m_cells)
        cell->removeFromSuperview();
    m_cells.clear();
    m_separators.clear();
    layoutCells();
}

void FormView::scrollToVisible(const Cell& cell) {
    const ui::Rect b = bounds();
    const auto inset = adjustedContentInset();
    // The visible band leaves out the insets but gives spacingTop back at the top. With bounds at
    // 0, height 400, a top inset of 50, no bottom inset and spacingTop 10, it runs from 40 to 400.
    // A row from 390 to 430 moves its top to 70, which converts back to a scroll position of 30.
    double top = b.minY() + (inset.top - spacingTop());
    const double height = b.height() - (inset.top + inset.bottom - spacingTop());
    const ui::Rect row = cell.frame();
    if (top + height < row.maxY())
        top += row.maxY() - (top + height);
    else if (row.minY() < top)
        top = row.minY();
    // Constrained before the comparison, so a row that cannot be brought any closer starts no
    // animation.
    const double target =
        constrainBoundsRect(ui::Rect(0, top - (inset.top - spacingTop()), b.width(), b.height())).minY();
    if (target != b.minY())
        animateScroll(target, false);
}

void FormView::faceDidChange() {
    CoreScrollView::faceDidChange();
    for (auto& separator : m_separators)
        separator->applyFaceColour();
    if (!m_cells.empty() && !m_separators.empty()) {
        const auto& last = *m_cells.back();
        // An exact type match, so other subclasses of Cell keep their last separator's colour. It
        // has to follow the loop above, which would paint over the clear colour.
        if (typeid(last) == typeid(Cell) || typeid(last) == typeid(TextCell))
            m_separators.back()->setBackgroundColor(ui::Color::clear());
    }
    for (auto& cell : m_cells)
        cell->refresh();
    layoutCells();
}

void FormView::applyFrame(ui::Rect frame, ui::Size oldSize) {
    CoreScrollView::applyFrame(frame, oldSize);
    const bool widthChanged = frame.width() != oldSize.width;
    // A change of height alone never lays out again; a new width does so only if the view or at
    // least one cell asks for it.
    const bool relayout =
        widthChanged && (layoutOnBoundsChange || std::any_of(m_cells.begin(), m_cells.end(), [](const auto& cell) {
                             return cell->relayoutsOnWidthChange();
                         }));
    if (!relayout) {
        fitMasksToRows();
        return;
    }
    for (auto& cell : m_cells)
        cell->refresh();
    layoutCells();
}

// A mask lies in its cell's own coordinates, hence bounds: the cell's frame would shift it down by
// the row's position.
void FormView::fitMasksToRows() {
    for (auto& cell : m_cells)
        if (const auto& mask = cell->layer()->mask())
            mask->setFrame(cell->bounds());
}

void FormView::viewDidMoveToWindow() {
    CoreScrollView::viewDidMoveToWindow();
    // Also called on leaving a window, when there is nothing to lay out for.
    if (window())
        layoutCells();
}

void FormView::Separator::applyFaceColour() {
    const auto& current = face();
    setBackgroundColor(usesCellBackground ? current->form.cell.background.color : current->cell.separator);
}

} // namespace tarvel::forms
