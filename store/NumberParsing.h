#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tarvel {

// The text as a double by the C library's rules in the C locale, whatever the user's locale ("2.5", "1e3", "0x10");
// nothing when it is empty, starts with white space or is not a number to its last character ("1x", "1 ", "2,5").
// Thread: any.
std::optional<double> doubleValue(std::string_view string);

// The number a file holds as text (the icon layer keeps times in small files), when the file reads as a number above
// 0; nothing when it is missing, unreadable, not a number, 0 or negative. Thread: any.
std::optional<double> positiveNumber(const std::filesystem::path& inFile);

} // namespace tarvel
