#pragma once

#include <string>
#include <string_view>

namespace tarvel::bench_baseline {

// The stored form's sanitiser as it was before it parsed with an HTML5 parser: a tokenizer that copied the input's
// spans and left out the active ones. Only BM_SanitiseArticle's baseline calls it; it is not safe (a dropped
// attribute glued its neighbours' names).
std::string baselineRemovingActiveMarkup(std::string_view html);

} // namespace tarvel::bench_baseline
