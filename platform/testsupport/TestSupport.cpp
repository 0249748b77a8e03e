/*
 * Gives tests their fixture files, temporary folders, scoped environment changes and child test
 * processes. TempDir and ScopedEnvironment undo their effect in the destructor. The environment is
 * shared by the whole process, and a spawned child gets a copy of it as it stands at that moment.
 */
#include "platform/testsupport/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include <glib.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace tarvel::test {

std::filesystem::path fixturePath(std::string_view name) {
    std::filesystem::path root;
    if (const char* source = std::getenv("TARVEL_SOURCE_DIR"))
        root = source;
    else
        root = std::filesystem::current_path();
    // With the root at /src/app, "a.json" becomes /src/app/../shared/testdata/a.json.
    return root / ".." / "shared" / "testdata" / std::filesystem::path(name);
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields an empty string, not an error.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TempDir::TempDir() {
    GError* error = nullptr;
    char* made = g_dir_make_tmp("tarvel-test-XXXXXX", &error);
    if (!made) {
        std::fprintf(stderr, "cannot make a temporary folder: %s\n", error ? error->message : "unknown error");
        std::abort();
    }
    m_path = made;
    g_free(made);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
    // Copied before the change, since setenv may invalidate getenv's pointer. An unset variable
    // leaves m_before empty, which differs from one set to "".
    if (const char* before = std::getenv(m_name.c_str()))
        m_before = before;
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
    if (m_before)
        ::setenv(m_name.c_str(), m_before->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

pid_t spawnTestProcess(std::string_view testName, const std::vector<std::string>& extraEnvironment) {
    // The extra entries go first because getenv returns the first match, so they win over
    // inherited ones of the same name.
    std::vector<std::string> environment(extraEnvironment.begin(), extraEnvironment.end());
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    std::vector<char*> envp;
    // Pointers are taken only once the vector is complete, as growing it would move the strings.
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::error_code error;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error)
        return -1;
    std::string filter = "--gtest_filter=" + std::string(testName);
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    // The child runs on its own; the caller has to wait for it with waitpid.
    return child;
}

} // namespace tarvel::test
