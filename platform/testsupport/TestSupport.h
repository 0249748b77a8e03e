#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace tarvel::test {

// A file of the shared real-world test documents (shared/testdata beside the checkout), e.g.
// fixturePath("feeds/x.rss").
std::filesystem::path fixturePath(std::string_view name);
// A file's bytes as they stand; empty when it cannot be read.
std::string fileBytes(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with everything in it when the object goes.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// An environment variable set (or, with no value, unset) while the object lives, then put back as it was.
class ScopedEnvironment final {
public:
    ScopedEnvironment(std::string name, std::optional<std::string> value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_before;
};

// Starts this test program again as another process that runs only the named test (usually a DISABLED_ one that
// plays the other process: an extension, a second writer), with this process's environment and the extra
// "NAME=value" entries before it. The child's id, or -1 when it could not be started; the caller waits for it.
pid_t spawnTestProcess(std::string_view testName, const std::vector<std::string>& extraEnvironment = {});

} // namespace tarvel::test
