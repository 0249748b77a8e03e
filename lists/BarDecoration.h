#pragma once

#include "corekit/tables/CoreTableViewController.h"

namespace tarvel::corekit::tables {
class CoreTableView;
}

namespace tarvel::lists {

// How a list column's bar separators follow its rows, for the columns built on TableColumn (which is no table
// controller): a separator that animates its opacity shows once the rows scroll under the bar (or, for the toolbar,
// while rows remain below), one that animates its inset runs from 100 points further in to its base as the rows
// scroll. Thread: main.
using BarDecoration = corekit::tables::CoreTableViewController::DecorationConfiguration;

double navigationBarSeparatorVisibility(corekit::tables::CoreTableView& table, const BarDecoration::Bar& bar);
double toolbarSeparatorVisibility(corekit::tables::CoreTableView& table, const BarDecoration::Bar& bar);
double navigationBarSeparatorInset(corekit::tables::CoreTableView& table, const BarDecoration::Bar& bar);
double toolbarSeparatorInset(corekit::tables::CoreTableView& table, const BarDecoration::Bar& bar);

} // namespace tarvel::lists
