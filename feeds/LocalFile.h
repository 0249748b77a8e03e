#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/support/Result.h"

namespace tarvel {

// Errors of reading and writing the files of imports and exports: `code` is the errno, `detail` names the file.
inline constexpr const char* kFileErrorDomain = "POSIX";

// The bytes of a regular file on this computer, given as a path or a "file:" URL (host empty or "localhost",
// percent escapes decoded). Any other scheme is refused rather than fetched: an import must not become a blocking
// network read, and a device or pipe is refused because reading it may never end. Thread: any.
[[nodiscard]] Result<std::string> readLocalFile(std::string_view location);

// Replaces the file with `bytes` as a whole: they go to a temporary file beside it, which is synced and then
// renamed over the target, so a failed write (a full disk, a size limit, a missing folder) is reported and leaves
// the previous file as it was. A new file gets the usual permissions under the process's umask. Thread: any.
[[nodiscard]] Result<> writeLocalFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace tarvel
