#pragma once

#include <string>
#include <string_view>

namespace tarvel::services::greader {

// The inverse of hex16FromDecimal for the Reader API's item ids: hexadecimal digits read as an unsigned 64-bit
// number and written as its signed (two's complement) decimal, so ids above 7fffffffffffffff keep distinct values
// ("ffffffffffffffff" gives "-1"). A leading sign reads as a signed number. Anything else, or a value beyond 64
// bits, comes back unchanged: two broken ids must not meet as one. Thread: any; pure.
std::string decimalFromHex16(std::string_view text);

} // namespace tarvel::services::greader
