#pragma once

#include <string>
#include <string_view>

namespace tarvel {

// The MD5 digest of the UTF-8 bytes as 32 lower-case hexadecimal digits. External ids of synced accounts and the
// read-later record names use it, in the program and in the extension executables alike, so both must name one
// link or site the same way. Thread: any; pure.
std::string md5(std::string_view text);

} // namespace tarvel
