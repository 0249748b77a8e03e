#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvel::platform {

// The program's localised texts and numbers. A text's English form is its own key and its fall-back, looked up in
// the "tarvel" message catalogue of the current locale. Thread: any.
std::string localizedString(std::string_view key);

// The integer in the decimal style of the current locale, grouping separators included ("1,234" in English).
std::string localizedDecimal(std::int64_t value);

// The ICU locale that localizedDecimal() formats for ("de_DE"); the launch leaves the environment's.
void setFormattingLocale(std::string_view name);

// The template with its first "%@" replaced by the text, literally: neither the template nor the text is read as a
// format, so stored text that holds "%@" or "%s" comes out as it is. A template without "%@" is returned unchanged.
std::string fillingPlaceholder(std::string_view format, std::string_view text);
// The template's two "%@" filled one after the other, as literally: a first text that holds "%@" stays as it is.
std::string fillingPlaceholders(std::string_view format, std::string_view first, std::string_view second);

} // namespace tarvel::platform
