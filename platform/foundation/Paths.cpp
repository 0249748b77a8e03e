/*
 * Works out the program's folders from environment variables and from where its executable lies.
 * The three directory methods ask for the TARVEL_HOME override first and otherwise apply the XDG
 * rule, while shippedFile() chooses between source and installed data by the path of the running
 * program.
 */
#include "platform/foundation/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include <glib.h>

namespace tarvel::platform {
namespace {

// An unset or empty variable gives an empty path, which callers take as no override. A relative
// value is resolved against the working directory: "t" in /w becomes /w/t.
std::filesystem::path tarvelHome() {
    const char* home = std::getenv("TARVEL_HOME");
    if (!home || !*home)
        return {};
    std::error_code error;
    auto absolute = std::filesystem::absolute(home, error);
    return error ? std::filesystem::path(home) : absolute;
}

// The XDG rule: the variable counts only when it holds an absolute path; otherwise the folder under the home.
std::filesystem::path xdgDirectory(const char* variable, std::string_view fallbackUnderHome) {
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    // With HOME=/home/u and XDG_CACHE_HOME=cache, the relative value is ignored and the result is
    // /home/u/.cache. GLib is asked only when HOME is unset or empty.
    const char* home = std::getenv("HOME");
    std::filesystem::path base = home && *home ? home : g_get_home_dir();
    return base / fallbackUnderHome;
}

} // namespace

std::filesystem::path Paths::configDirectory() {
    if (auto home = tarvelHome(); !home.empty())
        return home / "config" / "tarvel";
    return xdgDirectory("XDG_CONFIG_HOME", ".config") / "tarvel";
}

std::filesystem::path Paths::applicationSupportDirectory() {
    if (auto home = tarvelHome(); !home.empty())
        return home / "data" / "Tarvel";
    return xdgDirectory("XDG_DATA_HOME", ".local/share") / "Tarvel";
}

std::filesystem::path Paths::cachesDirectory() {
    if (auto home = tarvelHome(); !home.empty())
        return home / "cache" / "Tarvel";
    return xdgDirectory("XDG_CACHE_HOME", ".cache") / "Tarvel";
}

Result<std::filesystem::path> Paths::makeUserCacheDirectory() {
    auto folder = xdgDirectory("XDG_CACHE_HOME", ".cache");
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        // Saved at once, since building the detail text may overwrite errno.
        const int code = errno;
        return fail(Error{.code = code, .detail = "making " + folder.string() + ": " + std::strerror(code)});
    }
    return folder;
}

std::filesystem::path Paths::runningProgram() {
    std::error_code failed;
    // With an error code passed in, a failed read gives an empty path instead of throwing.
    return std::filesystem::read_symlink("/proc/self/exe", failed);
}

std::filesystem::path Paths::shippedFile(const std::filesystem::path& relative) {
#ifdef TARVEL_BUILD_DIR
    // For a build folder /b, the program /b/bin/x gives bin/x and counts as inside, while
    // /usr/bin/x gives ../usr/bin/x and is ruled out by its first part.
    const auto inBuild = Paths::runningProgram().lexically_relative(TARVEL_BUILD_DIR);
    if (!inBuild.empty() && *inBuild.begin() != "..")
        return std::filesystem::path(TARVEL_SOURCE_DATA_DIR) / relative;
#endif
    return std::filesystem::path(TARVEL_DATA_DIR) / relative;
}

} // namespace tarvel::platform
