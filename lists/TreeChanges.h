#pragma once

#include "lists/SubscriptionTree.h"
#include "store/Store_Changes.h"

namespace tarvel::lists {

// Whether the two trees have the same rows in the same places, by row identity; titles and counts do not count.
bool hasSameRows(const Tree& from, const Tree& to);

// The table changes that turn `from` into `to`. Sections are matched by their header row (the first section by its
// place), keeping their order: a section that is new or changed places is inserted, one that vanished or changed
// places is deleted. Every row found in both trees is a move (also to the same place), a row only in `to` an insert
// and one only in `from` a delete, whether its section stays or not, so the set is always one a table can apply.
// No reloads. Thread: any.
Store::Changes treeChanges(const Tree& from, const Tree& to);

} // namespace tarvel::lists
