#include "feeds/LocalFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Handle.h"

namespace tarvel {
namespace {

constexpr const char* kCannotOpen = platform::localizable("The file could not be opened.");
constexpr const char* kCannotSave = platform::localizable("The file could not be saved.");

Error fileError(const char* message, std::string_view what, const std::filesystem::path& path, int number) {
    return {.domain = platform::kPOSIXErrorDomain,
            .code = number,
            .message = platform::localizedString(message),
            .detail = std::string(what) + " " + path.string() + ": " + std::strerror(number)};
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

Error notLocal(std::string_view location) {
    return {.domain = Error::kDomain,
            .code = 0,
            .message = platform::localizedString("Only files on this computer can be imported."),
            .detail = "not a local file: " + std::string(location)};
}

Result<std::filesystem::path> localPath(std::string_view location) {
    std::string text(location);
    // An absolute path is never read as a URL, whatever colons its names hold.
    const char* scheme = text.starts_with('/') ? nullptr : g_uri_peek_scheme(text.c_str()); // interned, not freed
    if (!scheme)
        return std::filesystem::path(std::move(text));
    if (std::string_view(scheme) != "file")
        return fail(notLocal(location));
    char* host = nullptr;
    platform::Handle<char, g_free> path(g_filename_from_uri(text.c_str(), &host, nullptr));
    platform::Handle<char, g_free> ownedHost(host);
    if (!path || (host && std::string_view(host) != "localhost"))
        return fail(notLocal(location));
    return std::filesystem::path(path.get());
}

} // namespace

Result<std::string> readLocalFile(std::string_view location) {
    auto path = localPath(location);
    if (!path)
        return fail(path.error());
    // O_NONBLOCK: opening a FIFO must not wait for a writer before the type check refuses it.
    FileDescriptor file{::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0)
        return fail(fileError(kCannotOpen, "cannot open", *path, errno));
    struct stat status {};
    if (::fstat(file.fd, &status) != 0)
        return fail(fileError(kCannotOpen, "cannot inspect", *path, errno));
    if (!S_ISREG(status.st_mode))
        return fail(fileError(kCannotOpen, "not a regular file:", *path, S_ISDIR(status.st_mode) ? EISDIR : ENXIO));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[64 * 1024];
    while (true) {
        ssize_t count = ::read(file.fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(fileError(kCannotOpen, "cannot read", *path, errno));
        if (count == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

std::optional<UnreadableFile> unreadableFileOf(const Error& error) {
    if (error.domain != platform::kPOSIXErrorDomain)
        return std::nullopt;
    switch (error.code) {
    case EACCES:
    case EPERM:
        return UnreadableFile::noPermission;
    case ENOENT:
    case ENOTDIR: // a folder on the way was removed or replaced
        return UnreadableFile::missing;
    case EISDIR:
        return UnreadableFile::folder;
    case ENXIO: // a socket, or a device without its driver
    case ENODEV:
        return UnreadableFile::notAFile;
    default:
        return UnreadableFile::failed;
    }
}

Result<> writeLocalFile(const std::filesystem::path& path, std::string_view bytes) {
    auto written = platform::writeFileAtomically(path, bytes, true, 0666);
    if (!written) {
        Error error = written.error();
        error.message = platform::localizedString(kCannotSave);
        return fail(std::move(error));
    }
    return {};
}

} // namespace tarvel
