/*
 * Writes the bytes to a fresh sibling file and renames it over the target as the last step, so an
 * error before the rename leaves the target untouched. Each step runs only while the earlier ones
 * have succeeded, and the first failure is what the caller gets, after the temporary file is
 * unlinked. With `durable`, the folder is synced after the rename, so an error from that step is
 * reported although the new contents are already in place.
 */
#include "platform/foundation/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace tarvel::platform {
namespace {

Error writeError(std::string_view action, const std::filesystem::path& path, int number) {
    return {.domain = kPOSIXErrorDomain,
            .code = number,
            .detail = std::string(action) + " " + path.string() + ": " + std::strerror(number)};
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// write() may take fewer bytes than offered, so `done` carries the progress: if 4 of 10 bytes are
// taken, the next call offers the other 6. Empty input succeeds without a write.
Result<> writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(writeError("cannot write", path, errno));
        done += static_cast<std::size_t>(count);
    }
    return {};
}

} // namespace

Result<> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, bool durable, int mode) {
    static std::atomic<unsigned> s_counter{0};
    std::string temporary;
    FileDescriptor file;
    // A name of our own with O_EXCL rather than mkstemp, whose files are always 0600.
    for (int attempt = 0; file.fd < 0; ++attempt) {
        // The pid separates processes and the counter separates calls within one. A name that
        // already exists moves on to the next number, and the 101st clash in a row (attempt 100)
        // gives up.
        temporary = path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++);
        file.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (file.fd < 0 && (errno != EEXIST || attempt == 100))
            return fail(writeError("cannot create a temporary file for", path, errno));
    }
    auto written = writeAll(file.fd, bytes, temporary);
    if (written && durable && ::fsync(file.fd) != 0)
        written = fail(writeError("cannot sync", temporary, errno));
    // The exchange empties the guard before closing, so its destructor cannot close the same
    // number again after another thread has been given it.
    if (written && ::close(std::exchange(file.fd, -1)) != 0)
        written = fail(writeError("cannot close", temporary, errno));
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0)
        written = fail(writeError("cannot replace", path, errno));
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    if (durable) {
        // The rename itself is only durable once the folder is synced.
        FileDescriptor folder{::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        if (folder.fd < 0 || ::fsync(folder.fd) != 0)
            return fail(writeError("cannot sync the folder of", path, errno));
    }
    return {};
}

} // namespace tarvel::platform
