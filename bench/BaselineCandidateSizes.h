#pragma once

#include <string_view>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace tarvel::bench_baseline {

// An article row's candidate title sizes as they were found before each layout told how far down its lines still
// fit: bisection between the widths, laid out at each probe. Only BM_RowTitleSizes' baseline calls it.
std::vector<ui::Size> baselineCandidateSizes(std::string_view text, const ui::Font& font, double padding);

// The same sizes found as String::candidateSizes finds them, but with the title laid out again at every width it
// tries, as before lines were broken from the first layout's advances. Only BM_StartRowSizes_Measured's baseline
// calls it.
std::vector<ui::Size> laidOutCandidateSizes(std::string_view text, const ui::Font& font, double padding);

} // namespace tarvel::bench_baseline
