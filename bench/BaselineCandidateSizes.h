#pragma once

#include <string_view>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace tarvel::bench_baseline {

// An article row's candidate title sizes as they were found before each layout told how far down its lines still
// fit: bisection between the widths, laid out at each probe. Only BM_RowTitleSizes' baseline calls it.
std::vector<ui::Size> baselineCandidateSizes(std::string_view text, const ui::Font& font, double padding);

} // namespace tarvel::bench_baseline
