/*
 * Works out from a table's scroll position how visible the separators of its two bars are and how
 * far they are inset. Nothing is kept between calls, so the caller asks again as the table
 * scrolls. Content counts as no shorter than the bounds, so a short list at rest has no rows
 * beyond either edge.
 */
#include "lists/BarDecoration.h"

#include <algorithm>

#include "corekit/tables/CoreTableView.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::lists {
namespace {

// The content rectangle, at least as tall as the bounds.
ui::Rect separatorContentRect(corekit::tables::CoreTableView& table) {
    ui::Rect content = table.contentRect();
    content.size.height = std::max(content.height(), table.bounds().height());
    return content;
}

double insetBase(const BarDecoration::Bar& bar) {
    return platform::UserDefaults::standard()->boolValue("appearance.classic") ? 0 : bar.separatorInset;
}

} // namespace

double navigationBarSeparatorVisibility(corekit::tables::CoreTableView& table, const BarDecoration::Bar& bar) {
    if (!bar.animatesSeparatorOpacity)
        return 1;
    // Fades in over ten points: 4 points scrolled give 0.4, 10 or more give 1.
    const double scrolled = table.bounds().minY() - separatorContentRect(table).minY() - table.spacingTop();
    return std::clamp(scrolled * 0.1, 0.0, 1.0);
}

double toolbarSeparatorVisibility(corekit::tables::CoreTableView& table, const BarDecoration::Bar& bar) {
    if (!bar.animatesSeparatorOpacity)
        return 1;
    // Negative while rows remain below, hence the negative factor: -4 gives 0.4, and the end of
    // the list gives 0.
    const double below = table.bounds().maxY() - separatorContentRect(table).maxY();
    return std::clamp(below * -0.1, 0.0, 1.0);
}

double navigationBarSeparatorInset(corekit::tables::CoreTableView& table, const BarDecoration::Bar& bar) {
    if (!bar.animatesSeparatorInset)
        return insetBase(bar);
    // Scrolled by 30 points, the inset is the base plus 70; from 100 on it is the base.
    const double d = std::clamp(table.bounds().minY() - separatorContentRect(table).minY(), 0.0, 100.0);
    return insetBase(bar) + 100 - d;
}

double toolbarSeparatorInset(corekit::tables::CoreTableView& table, const BarDecoration::Bar& bar) {
    if (!bar.animatesSeparatorInset)
        return insetBase(bar);
    const double d = std::clamp(separatorContentRect(table).maxY() - table.bounds().maxY(), 0.0, 100.0);
    return insetBase(bar) + 100 - d;
}

} // namespace tarvel::lists
