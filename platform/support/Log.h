#pragma once

#include <string_view>

namespace tarvel {

// Plain text lines on standard error, never standard output, which is for what a command answers; no levels; whole
// lines never interleave between threads.
void logLine(std::string_view line);

} // namespace tarvel
