#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace tarvel {

// The order of lists shown to the user: the collation of the user's locale (from the environment at first use),
// comparing UTF-8 text. The application and the extensions sort the shared read-later tags with this one function,
// so that each process reads the list in the order the other wrote it. Thread: any (one collator, used read-only).
std::weak_ordering localizedCompare(std::string_view left, std::string_view right);

// The order a file browser shows names in: the user's locale at secondary strength (case does not count, accents
// do) with digit runs compared by value, so "Item 2" comes before "Item 10"; byte order when the locale's collator
// cannot be opened. Thread: any.
std::weak_ordering finderCompare(std::string_view left, std::string_view right);
// finderCompare's collator for the calling thread, for callers that build sort keys; none when it cannot be opened.
// One per thread: a collator with its attributes set is cheapest used by one thread.
const UCollator* finderCollator();

// Sorts in ascending localizedCompare order; names that compare equal keep their order. Thread: any.
void sortLocalized(std::vector<std::string>& names);

} // namespace tarvel
