#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "corekit/tables/CoreScrollView.h"
#include "corekit/tables/CoreTableViewTypes.h"

namespace tarvel::ui {
class Menu;
class View;
struct Event;
} // namespace tarvel::ui

namespace tarvel::corekit {
class CoreButton;
}

namespace tarvel::corekit::tables {

class CoreTableView;
class CoreTableViewCell;
// The actions a swiped row offers on one side; the cell names it `CoreTableViewCell::SwipeAction`.
class CoreTableViewCellSwipeAction;

// A row's, header's or footer's content as the layout keys its views by (compared by identity).
using RepresentedObject = std::shared_ptr<void>;

// What a table reports to and asks of its delegate, in the protocol's order. Every operation is optional: the
// defaults answer nothing (or false for the notices), which means "does not respond", and the table then does what
// the comment says. An answer that may itself be empty is an optional inside the optional (or a null pointer).
// Thread: main.
class CoreTableViewDelegate : public CoreScrollViewDelegate {
public:
    // A button inside a cell was pressed.
    virtual bool performActionForButton(CoreTableView&, CoreButton&, IndexPath) { return false; }
    // What keeps a view with its content while positions change; absent: views follow their index paths.
    virtual std::optional<RepresentedObject> representedObjectForRowAt(CoreTableView&, IndexPath) {
        return std::nullopt;
    }
    virtual std::optional<RepresentedObject> representedObjectForHeaderInSection(CoreTableView&, std::int64_t) {
        return std::nullopt;
    }
    virtual std::optional<RepresentedObject> representedObjectForFooterInSection(CoreTableView&, std::int64_t) {
        return std::nullopt;
    }
    // The six display notices are never sent by the table.
    virtual bool willDisplayCell(CoreTableView&, CoreTableViewCell&, IndexPath) { return false; }
    virtual bool willDisplayHeaderView(CoreTableView&, ui::View&, std::int64_t) { return false; }
    virtual bool willDisplayFooterView(CoreTableView&, ui::View&, std::int64_t) { return false; }
    virtual bool didEndDisplayingCell(CoreTableView&, CoreTableViewCell&, IndexPath) { return false; }
    virtual bool didEndDisplayingHeaderView(CoreTableView&, ui::View&, std::int64_t) { return false; }
    virtual bool didEndDisplayingFooterView(CoreTableView&, ui::View&, std::int64_t) { return false; }
    // Sent by the layout before it asks any row height.
    virtual bool tableViewWillRequestRowHeights(CoreTableView&) { return false; }
    // Absent: the table's rowHeight.
    virtual std::optional<double> heightForRowAt(CoreTableView&, IndexPath) { return std::nullopt; }
    // The bulk form: for the sections 0...n-1, one array of row heights per section. When it answers, the layout
    // takes the sections and their rows from the answer and does not ask heightForRowAt.
    virtual std::optional<std::vector<std::vector<double>>> heightForRowsIn(CoreTableView&,
                                                                            const std::vector<std::int64_t>&) {
        return std::nullopt;
    }
    // Absent: the table's sectionHeaderHeight and sectionFooterHeight.
    virtual std::optional<double> heightForHeaderInSection(CoreTableView&, std::int64_t) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(CoreTableView&, std::int64_t) { return std::nullopt; }
    // The three estimates are never asked.
    virtual std::optional<double> estimatedHeightForRowAt(CoreTableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> estimatedHeightForHeaderInSection(CoreTableView&, std::int64_t) {
        return std::nullopt;
    }
    virtual std::optional<double> estimatedHeightForFooterInSection(CoreTableView&, std::int64_t) {
        return std::nullopt;
    }
    // Asked for each visible header and footer; absent or null: no view.
    virtual std::optional<std::shared_ptr<ui::View>> viewForHeaderInSection(CoreTableView&, std::int64_t) {
        return std::nullopt;
    }
    virtual std::optional<std::shared_ptr<ui::View>> viewForFooterInSection(CoreTableView&, std::int64_t) {
        return std::nullopt;
    }
    // Never sent.
    virtual bool accessoryButtonTappedForRowWith(CoreTableView&, IndexPath) { return false; }
    // Row stepping; absent: no row is skipped.
    virtual std::optional<bool> shouldSkipIndexPath(CoreTableView&, IndexPath) { return std::nullopt; }
    // Absent: true.
    virtual std::optional<bool> shouldHighlightRowAt(CoreTableView&, IndexPath) { return std::nullopt; }
    virtual bool didHighlightRowAt(CoreTableView&, IndexPath) { return false; }
    virtual bool didUnhighlightRowAt(CoreTableView&, IndexPath) { return false; }
    // The row to select (deselect) instead; absent: the row itself.
    virtual std::optional<IndexPath> willSelectRowAt(CoreTableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<IndexPath> willDeselectRowAt(CoreTableView&, IndexPath) { return std::nullopt; }
    virtual bool didSelectRowAt(CoreTableView&, IndexPath) { return false; }
    virtual bool didDeselectRowAt(CoreTableView&, IndexPath) { return false; }
    // Never asked.
    virtual std::optional<IndexPath> targetIndexPathForMoveFromRowAt(CoreTableView&, IndexPath /*from*/,
                                                                     IndexPath /*proposed*/) {
        return std::nullopt;
    }
    // Absent or null: no menu.
    virtual std::optional<std::shared_ptr<ui::Menu>> contextMenuForCell(CoreTableView&, CoreTableViewCell&, IndexPath,
                                                                        const ui::Event&) {
        return std::nullopt;
    }
    // Absent: allowed.
    virtual std::optional<bool> tableViewShouldSelectNext(CoreTableView&) { return std::nullopt; }
    virtual std::optional<bool> tableViewShouldSelectPrevious(CoreTableView&) { return std::nullopt; }
    // The actions offered when the row is swiped open on that side; absent or null: none.
    virtual std::optional<std::shared_ptr<CoreTableViewCellSwipeAction>>
    leadingSwipeActionConfigurationForRowAt(CoreTableView&, CoreTableViewCell&, IndexPath) {
        return std::nullopt;
    }
    virtual std::optional<std::shared_ptr<CoreTableViewCellSwipeAction>>
    trailingSwipeActionConfigurationForRowAt(CoreTableView&, CoreTableViewCell&, IndexPath) {
        return std::nullopt;
    }
};

} // namespace tarvel::corekit::tables
