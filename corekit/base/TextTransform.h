#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::corekit {

// The case a label or an article title shows its text in; the raw values are stored.
enum class TextTransform { none = 0, uppercase = 1, lowercase = 2 };

std::optional<TextTransform> textTransformFromRawValue(std::int64_t raw); // absent for any other value
// The whole text case-mapped as one string (so "ß" becomes "SS"); none leaves it as it is. Thread: any.
std::string transformed(std::string_view text, TextTransform transform);

} // namespace tarvel::corekit
