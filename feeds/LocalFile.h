#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/AtomicFile.h"
#include "platform/support/Result.h"

namespace tarvel {

// The files of imports and exports. Errors are in platform::kPOSIXErrorDomain: `code` is the errno, `detail` names
// the file, `message` says whether it could not be opened or not be saved.

// The bytes of a regular file on this computer, given as a path or a "file:" URL (host empty or "localhost",
// percent escapes decoded). Any other scheme is refused rather than fetched: an import must not become a blocking
// network read, and a device or pipe is refused because reading it may never end. Thread: any.
[[nodiscard]] Result<std::string> readLocalFile(std::string_view location);

// Why readLocalFile failed, as a person can act on it: no permission to read the file, gone from where it was chosen
// (moved, renamed, deleted), a folder, no regular file (a pipe, a device, a socket), or its bytes could not be read
// (a disk or share gone). None for an error of another kind.
enum class UnreadableFile { noPermission, missing, folder, notAFile, failed };
std::optional<UnreadableFile> unreadableFileOf(const Error& error);

// Replaces the file with `bytes` as a whole and durably (platform::writeFileAtomically), so a failed write is
// reported and leaves the previous file as it was. A new file gets the usual permissions under the umask.
// Thread: any.
[[nodiscard]] Result<> writeLocalFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace tarvel
