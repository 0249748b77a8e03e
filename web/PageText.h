#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// Text a page hands us, made fit for the log and the interface: control characters (C0, DEL, C1) dropped, invalid
// UTF-8 replaced, and cut after `maxLength` code points with "…", so a page cannot flood a line or reshape it.
// Thread: any.
std::string pageText(std::string_view text, std::size_t maxLength = 2000);

// The address with its percent escapes decoded; none when an escape is broken or the result is not UTF-8.
std::optional<std::string> removingPercentEncoding(std::string_view address);

} // namespace tarvel
