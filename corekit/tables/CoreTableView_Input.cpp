/*
 * Turns keys, mouse events and context menu requests into row steps, selections and highlights. A
 * mouse press opens a selection transaction that motion and a repeating timer feed with the row
 * under the pointer; the release commits it, while leaving the window abandons it. m_selecting
 * marks the table as busy, and m_mouseSelecting tells whether a press owns the transaction.
 * Context menus are presented on a later turn of the main queue, so their state is checked again
 * there.
 */
#include <chrono>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewLayout_Cache.h"
#include "corekit/tables/CoreTableView_Selection.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit::tables {

namespace {
// In seconds: the wait after the press, then the interval between the following ticks.
constexpr double kPeriodicDelay = 1.0, kPeriodicPeriod = 0.1;

// One presenter serves all tables. It is created empty on first use, and the reference lets the
// setter replace it.
CoreTableView::ContextMenuPresenter& contextMenuPresenter() {
    static CoreTableView::ContextMenuPresenter presenter; // main
    return presenter;
}
} // namespace

// Row stepping.

std::optional<IndexPath> CoreTableView::indexPathAfter(std::optional<IndexPath> indexPath) {
    // Without a starting row this answers the first row, unchecked and without asking the
    // delegate; nextIndexPath makes sure beforehand that it exists.
    if (!indexPath)
        return makeIndexPath(0, 0);
    auto delegate = m_layout->tableDelegate();
    IndexPath at = *indexPath;
    for (;;) {
        const auto section = indexPathSection(at), row = indexPathRow(at);
        // With sections of 2 and 1 rows, (0, 1) leads to (1, 0) and that to none. An empty section
        // ends the walk: with 2, 0 and 3 rows, nothing follows (0, 1).
        if (row + 1 < numberOfRowsInSection(section))
            at = makeIndexPath(section, row + 1);
        else if (section + 1 < numberOfSections() && numberOfRowsInSection(section + 1) > 0)
            at = makeIndexPath(section + 1, 0);
        else
            return std::nullopt;
        // No delegate or no answer means the row is not skipped. A skipped row becomes the new
        // starting point, so the loop moves on each time and ends at the last row at the latest.
        if (!delegate || !delegate->shouldSkipIndexPath(*this, at).value_or(false))
            return at;
    }
}

std::optional<IndexPath> CoreTableView::indexPathBefore(std::optional<IndexPath> indexPath) {
    // Without a starting row the walk begins at the end, with the last row of the last section,
    // and gives none if that section is empty.
    if (!indexPath) {
        const auto sections = numberOfSections();
        if (sections == 0 || numberOfRowsInSection(sections - 1) == 0)
            return std::nullopt;
        return makeIndexPath(sections - 1, numberOfRowsInSection(sections - 1) - 1);
    }
    auto delegate = m_layout->tableDelegate();
    IndexPath at = *indexPath;
    for (;;) {
        const auto section = indexPathSection(at), row = indexPathRow(at);
        // Mirrors indexPathAfter: from row 0 it goes to the last row of the section before, and
        // stops if that one is empty.
        if (row > 0)
            at = makeIndexPath(section, row - 1);
        else if (section > 0 && numberOfRowsInSection(section - 1) > 0)
            at = makeIndexPath(section - 1, numberOfRowsInSection(section - 1) - 1);
        else
            return std::nullopt;
        if (!delegate || !delegate->shouldSkipIndexPath(*this, at).value_or(false))
            return at;
    }
}

bool CoreTableView::hasFirstRow() {
    return numberOfSections() > 0 && numberOfRowsInSection(0) > 0;
}

std::optional<IndexPath> CoreTableView::firstSelectedRow() const {
    // Stepping in either direction starts from the front of the selection, also when several rows
    // are selected.
    if (m_indexPathsForSelectedRows.empty())
        return std::nullopt;
    return m_indexPathsForSelectedRows.front();
}

std::optional<IndexPath> CoreTableView::nextIndexPath() {
    // Tests the first section only, so a table whose section 0 is empty does not step at all.
    return hasFirstRow() ? indexPathAfter(firstSelectedRow()) : std::nullopt;
}

std::optional<IndexPath> CoreTableView::previousIndexPath() {
    return hasFirstRow() ? indexPathBefore(firstSelectedRow()) : std::nullopt;
}

std::optional<IndexPath> CoreTableView::lastIndexPath() {
    if (!hasFirstRow())
        return std::nullopt;
    const auto last = numberOfSections() - 1;
    const auto rows = numberOfRowsInSection(last);
    if (rows == 0)
        return std::nullopt;
    return makeIndexPath(last, rows - 1);
}

// Keyboard.

bool CoreTableView::moveDown(ui::Responder*) {
    // The key counts as handled even when the delegate forbids the step or no row is left.
    moveStep(true);
    return true;
}

bool CoreTableView::moveUp(ui::Responder*) {
    moveStep(false);
    return true;
}

void CoreTableView::moveStep(bool down) {
    auto event = ui::Window::currentEvent();
    // With Option held the selection jumps to the end or the start, and the delegate's questions
    // about next and previous are not asked.
    if (event && event->type == ui::EventType::keyDown && event->hasModifiers(ui::modifierFlags::option)) {
        down ? selectLast() : selectFirst();
        return;
    }
    if (auto delegate = m_layout->tableDelegate()) {
        const auto allowed =
            down ? delegate->tableViewShouldSelectNext(*this) : delegate->tableViewShouldSelectPrevious(*this);
        // Only an explicit no stops the step; no answer allows it.
        if (!allowed.value_or(true))
            return;
    }
    down ? selectNext() : selectPrevious();
}

// The mouse: a press starts a transaction, motion and the periodic events follow the row under the pointer, the
// release commits. The host's implicit grab sends the motion and the release to the view that had the press.

std::optional<IndexPath> CoreTableView::rowAtWindowPoint(ui::Point location) {
    auto parent = superview();
    // The hit test takes a point in the superview's coordinates, and a null source view stands for
    // the window.
    const ui::Point point = parent ? parent->convertPointFromView(location, nullptr) : location;
    auto hit = hitTest(point);
    if (!hit)
        return std::nullopt;
    // The hit may be a view deep inside a cell, so the enclosing cell is looked up from it.
    auto cell = std::dynamic_pointer_cast<CoreTableViewCell>(enclosingTableViewCell(*hit));
    if (!cell)
        return std::nullopt;
    // A cell the layout no longer places, such as one fading out after its deletion, has no entry
    // here and gives no row.
    const auto& rows = m_layout->indexPathForCell();
    if (auto it = rows.find(cell); it != rows.end())
        return it->second;
    return std::nullopt;
}

void CoreTableView::mouseDown(const ui::Event& event) {
    if (event.hasModifiers(ui::modifierFlags::control)) {
        CoreScrollView::mouseDown(event);
        return;
    }
    if (isUserInteractionDisabledInHierarchy())
        return;
    if (!bounds().contains(convertPointFromView(event.locationInWindow, nullptr)))
        return;
    if (m_mouseSelecting)
        endMouseSelection(false); // a press without the release of the one before
    // Still set at this point, it belongs to a commit that is telling the delegate or to a
    // selection the mouse did not start; a second one must not replace it.
    if (m_selecting)
        return;
    if (auto win = window())
        win->queueWithFirstResponder(shared_from_this());
    m_selecting = std::make_shared<Selection>(std::static_pointer_cast<CoreTableView>(shared_from_this()));
    m_mouseSelecting = true;
    m_lastMouseLocation = event.locationInWindow;
    // A press beside the rows passes no row, yet still opens the transaction, so dragging onto a
    // row selects it.
    m_selecting->select(rowAtWindowPoint(event.locationInWindow));
    schedulePeriodic(kPeriodicDelay);
}

void CoreTableView::mouseDragged(const ui::Event& event) {
    if (!m_mouseSelecting) {
        CoreScrollView::mouseDragged(event);
        return;
    }
    // Kept in window coordinates for the timer, which looks up the row again even when the pointer
    // rests.
    m_lastMouseLocation = event.locationInWindow;
    if (m_selecting)
        m_selecting->select(rowAtWindowPoint(event.locationInWindow));
}

void CoreTableView::mouseUp(const ui::Event& event) {
    if (!m_mouseSelecting) {
        CoreScrollView::mouseUp(event);
        return;
    }
    m_lastMouseLocation = event.locationInWindow;
    endMouseSelection(true);
}

void CoreTableView::schedulePeriodic(double seconds) {
    // Each call outdates the ticks scheduled before it, so one chain runs at most. A tick
    // scheduled as 5 does nothing once the release has raised the counter to 6.
    const auto generation = ++m_periodicGeneration;
    std::weak_ptr<CoreTableView> weak = std::static_pointer_cast<CoreTableView>(shared_from_this());
    platform::Clock::current().schedule(platform::Clock::seconds(seconds), [weak, generation] {
        auto table = weak.lock();
        if (!table || !table->m_mouseSelecting || table->m_periodicGeneration != generation)
            return;
        if (table->m_selecting)
            table->m_selecting->select(table->rowAtWindowPoint(table->m_lastMouseLocation));
        table->schedulePeriodic(kPeriodicPeriod);
    });
}

void CoreTableView::endMouseSelection(bool commit) {
    ++m_periodicGeneration; // stops the periodic events
    m_mouseSelecting = false;
    // The local copy keeps the transaction alive through the calls below, whatever they do to the
    // member.
    const auto selection = std::move(m_selecting);
    m_selecting.reset();
    if (!selection)
        return;
    if (commit) {
        m_selecting = selection; // busy until the delegate has heard everything
        selection->commit();
        m_selecting.reset();
    } else {
        selection->abandon();
    }
}

void CoreTableView::viewWillMoveToWindow(ui::Window* newWindow) {
    CoreScrollView::viewWillMoveToWindow(newWindow);
    // No release can be expected once the view is out of its window, so the selection is dropped
    // without a commit.
    if (!newWindow && m_mouseSelecting)
        endMouseSelection(false);
}

// Highlighting.

void CoreTableView::scrollToShowAtOnce(IndexPath indexPath, double margin) {
    // A scroll animation still running would move the content away from the offset set next.
    scrollAnimator()->cancel();
    setContentOffsetY(rowShowingY(indexPath, margin));
}

// Only the vertical position of the answer is used; it is then constrained, so a row near the
// content's end does not ask for a scroll beyond it.
double CoreTableView::rowShowingY(IndexPath indexPath, double margin) const {
    const ui::Rect target =
        m_layout->boundsToShow({indexPath}, CoreTableViewScrollToVisibleBehaviour::visible(margin, false));
    return constrainBoundsRect(ui::Rect(0, target.minY(), bounds().width(), bounds().height())).minY();
}

void CoreTableView::scrollRowToVisible(IndexPath indexPath, double margin) {
    if (updatesMayAnimate())
        animateScroll(rowShowingY(indexPath, margin), false);
    else
        scrollToShowAtOnce(indexPath, margin);
}

void CoreTableView::highlightRow(IndexPath indexPath) {
    scrollRowToVisible(indexPath, kRowVisibleMargin);
    // Looked up after the scroll, which can change the cells that are placed. The delegate is told
    // even when the row has no cell.
    const auto& cells = m_layout->cellForIndexPath();
    if (auto it = cells.find(indexPath); it != cells.end() && !it->second->isHighlighted())
        it->second->setHighlighted(true);
    if (auto delegate = m_layout->tableDelegate())
        delegate->didHighlightRowAt(*this, indexPath);
}

void CoreTableView::unhighlightRow(IndexPath indexPath) {
    const auto& cells = m_layout->cellForIndexPath();
    if (auto it = cells.find(indexPath); it != cells.end() && it->second->isHighlighted())
        it->second->setHighlighted(false);
    if (auto delegate = m_layout->tableDelegate())
        delegate->didUnhighlightRowAt(*this, indexPath);
}

// Context menus.

void CoreTableView::setContextMenuPresenter(ContextMenuPresenter presenter) {
    // An empty presenter turns context menus off: showContextMenu then answers false.
    contextMenuPresenter() = std::move(presenter);
}

bool CoreTableView::showContextMenu(CoreTableViewCell& cell, const ui::Event& event) {
    auto shared = std::static_pointer_cast<CoreTableViewCell>(cell.shared_from_this());
    m_contextMenuCell = shared;
    ui::Transaction::begin();
    // The focus rings of the other cells go without an animation, so that two rings never show
    // side by side.
    ui::Transaction::setDisableActions(true);
    for (const auto& [row, other] : m_layout->cellForIndexPath())
        if (other != shared)
            other->hideContextMenuFocusRing(false);
    ui::Transaction::commit();

    const auto& rows = m_layout->indexPathForCell();
    const auto row = rows.find(shared);
    auto tableDelegate = m_layout->tableDelegate();
    std::shared_ptr<ui::Menu> menu;
    if (row != rows.end() && tableDelegate)
        menu = tableDelegate->contextMenuForCell(*this, cell, row->second, event).value_or(nullptr);
    // A menu without items counts as none: nothing would ever close it, and the table would stay busy.
    if (!menu || menu->numberOfItems() == 0 || !contextMenuPresenter()) {
        // Clears the cell remembered above, otherwise the table would go on counting it as having
        // an open menu.
        m_contextMenuCell.reset();
        return false;
    }
    // The row is known here, as without it the menu stays null and the method has returned. The
    // scroll is immediate, so that the row is in place when the menu opens.
    scrollToShowAtOnce(row->second, kRowVisibleMargin);
    std::weak_ptr<CoreTableView> weak = std::static_pointer_cast<CoreTableView>(shared_from_this());
    std::weak_ptr<CoreTableViewCell> weakCell = shared;
    platform::MainQueue::async([weak, weakCell, menu, event] {
        auto table = weak.lock();
        auto shown = weakCell.lock();
        // By now the table or cell may be gone, the menu closed or another cell's menu requested;
        // this request then lapses.
        if (!table || !shown || table->contextMenuCell() != shown)
            return;
        // Holds the table weakly, so a presenter may keep the callback longer than the table
        // lives.
        const auto closed = [weak] {
            if (auto closing = weak.lock())
                closing->contextMenuDidClose();
        };
        const auto& present = contextMenuPresenter();
        // A presenter that answers false will not report a close, so the state is cleared here.
        if (!present || !present(menu, event, *table, closed))
            table->contextMenuDidClose();
    });
    return true;
}

void CoreTableView::contextMenuDidClose() {
    // The ring is hidden before the reset, as the cell cannot be reached through the table
    // afterwards.
    if (auto cell = contextMenuCell())
        cell->hideContextMenuFocusRing(true);
    m_contextMenuCell.reset();
}

} // namespace tarvel::corekit::tables
