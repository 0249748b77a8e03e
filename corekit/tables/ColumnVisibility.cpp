/*
 * Answers whether a column is hidden by asking two predicates installed at run time, and answers
 * false for a question whose predicate is not set.
 */
#include "corekit/tables/ColumnVisibility.h"

namespace tarvel::corekit::tables {
namespace {

struct Tests {
    ColumnVisibilityTest isHidden;
    ColumnVisibilityTest isHiddenBeforePinned;
};

Tests& tests() {
    static Tests installed; // main
    return installed;
}

} // namespace

// Replaces both predicates together; passing an empty one turns its answer back to false.
void setColumnVisibilityTests(ColumnVisibilityTest isHidden, ColumnVisibilityTest isHiddenBeforePinned) {
    tests() = {std::move(isHidden), std::move(isHiddenBeforePinned)};
}

bool isColumnHidden(const ui::ViewController& controller) {
    return tests().isHidden && tests().isHidden(controller);
}

bool isColumnHiddenBeforePinned(const ui::ViewController& controller) {
    return tests().isHiddenBeforePinned && tests().isHiddenBeforePinned(controller);
}

} // namespace tarvel::corekit::tables
