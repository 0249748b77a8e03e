#pragma once

#include <filesystem>
#include <string_view>

#include "platform/support/Result.h"

namespace tarvel::platform {

// Errors of writing a file: `code` is the errno, `detail` names the step and the file; callers set the `message`.
inline constexpr const char* kPOSIXErrorDomain = "POSIX";

// Replaces the file with `bytes` as a whole: they go to a temporary file beside it, renamed over the target, so
// readers in any process see the old file or the new one, and a failed write (a full disk, a size limit, a missing
// folder) is reported and leaves the previous file as it was. `mode` is that of a new file under the umask;
// `durable` syncs the file and then its folder, so the new contents survive a crash. Thread: any.
[[nodiscard]] Result<> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, bool durable,
                                           int mode);

} // namespace tarvel::platform
