#include "feeds/LocalFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {
namespace {

constexpr const char* kCannotOpen = "The file could not be opened.";
constexpr const char* kCannotSave = "The file could not be saved.";

Error fileError(const char* message, std::string_view what, const std::filesystem::path& path, int number) {
    return {.domain = kFileErrorDomain,
            .code = number,
            .message = message,
            .detail = std::string(what) + " " + path.string() + ": " + std::strerror(number)};
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            out.push_back(text[index]);
            continue;
        }
        if (index + 2 >= text.size())
            return std::nullopt;
        int high = hexValue(text[index + 1]);
        int low = hexValue(text[index + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        index += 2;
    }
    return out;
}

// The scheme of "scheme:rest" as RFC 3986 spells one, or nothing for a plain path.
std::optional<std::string> schemeOf(std::string_view location) {
    std::size_t colon = location.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    for (std::size_t index = 0; index < colon; ++index) {
        char c = location[index];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (index == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return std::nullopt;
    }
    std::string scheme(location.substr(0, colon));
    for (char& c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme;
}

Error notLocal(std::string_view location) {
    return {.domain = Error::kDomain,
            .code = 0,
            .message = "Only files on this computer can be imported.",
            .detail = "not a local file: " + std::string(location)};
}

Result<std::filesystem::path> localPath(std::string_view location) {
    auto scheme = schemeOf(location);
    if (!scheme)
        return std::filesystem::path(location);
    if (*scheme != "file")
        return fail(notLocal(location));
    std::string_view rest = location.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        std::string_view host = rest.substr(0, slash);
        if (slash == std::string_view::npos || !(host.empty() || host == "localhost"))
            return fail(notLocal(location));
        rest.remove_prefix(slash);
    }
    std::size_t end = rest.find_first_of("?#");
    auto decoded = percentDecoded(rest.substr(0, end));
    if (!decoded || !decoded->starts_with('/') || decoded->find('\0') != std::string::npos)
        return fail(notLocal(location));
    return std::filesystem::path(*decoded);
}

Result<> writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(fileError(kCannotSave, "cannot write", path, errno));
        done += static_cast<std::size_t>(count);
    }
    return {};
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
        return fail(fileError(kCannotOpen, "not a regular file:", *path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL));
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

Result<> writeLocalFile(const std::filesystem::path& path, std::string_view bytes) {
    static std::atomic<unsigned> s_counter{0};
    std::string temporary;
    FileDescriptor file;
    // A name of our own with O_EXCL rather than mkstemp, so that the new file gets 0666 under the umask like any
    // file the user saves, not mkstemp's 0600.
    for (int attempt = 0; file.fd < 0; ++attempt) {
        temporary = path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(s_counter++);
        file.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd < 0 && (errno != EEXIST || attempt == 100))
            return fail(fileError(kCannotSave, "cannot create a temporary file for", path, errno));
    }
    auto written = writeAll(file.fd, bytes, temporary);
    if (written && ::fsync(file.fd) != 0)
        written = fail(fileError(kCannotSave, "cannot sync", temporary, errno));
    if (written && ::close(std::exchange(file.fd, -1)) != 0)
        written = fail(fileError(kCannotSave, "cannot close", temporary, errno));
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0)
        written = fail(fileError(kCannotSave, "cannot replace", path, errno));
    if (!written)
        ::unlink(temporary.c_str());
    return written;
}

} // namespace tarvel
