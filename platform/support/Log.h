#pragma once

#include <string_view>

namespace tarvel {

// Plain text lines on standard output, no levels; whole lines never interleave between threads.
void logLine(std::string_view line);

} // namespace tarvel
