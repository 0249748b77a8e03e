#pragma once

#include <functional>

namespace tarvel::ui {
class ViewController;
}

namespace tarvel::corekit::tables {

// Whether a column controller is on screen, asked by tables and rows to skip work for columns off screen. The column
// navigation code sits above this library, so it installs the answers; until then every column is visible.
// Thread: main.
using ColumnVisibilityTest = std::function<bool(const ui::ViewController&)>;

// Either may be empty, which restores "visible" for that question.
void setColumnVisibilityTests(ColumnVisibilityTest isHidden, ColumnVisibilityTest isHiddenBeforePinned);

// Not among the visible columns of its navigation controller.
bool isColumnHidden(const ui::ViewController& controller);
// Hidden and to the left of the pinned column.
bool isColumnHiddenBeforePinned(const ui::ViewController& controller);

} // namespace tarvel::corekit::tables
