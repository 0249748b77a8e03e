#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// The order of lists shown to the user: the collation of the user's locale (from the environment at first use),
// comparing UTF-8 text. The application and the extensions sort the shared read-later tags with this one function,
// so that each process reads the list in the order the other wrote it. Thread: any (one collator, used read-only).
std::weak_ordering localizedCompare(std::string_view left, std::string_view right);

// Sorts in ascending localizedCompare order; names that compare equal keep their order. Thread: any.
void sortLocalized(std::vector<std::string>& names);

} // namespace tarvel
