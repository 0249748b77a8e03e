#include "platform/foundation/ApplicationId.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tarvel::platform {

namespace {

// FNV-1a: the same folder gives the same id in every process.
std::string homeSuffix(const std::filesystem::path& home) {
    std::uint64_t hash = 1469598103934665603ull;
    auto folder = std::filesystem::absolute(home).lexically_normal();
    if (!folder.has_filename() && folder.has_parent_path()) // "/a/b/" names the folder "/a/b" does
        folder = folder.parent_path();
    for (unsigned char c : folder.string()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, ".Home%016llx", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace

std::string applicationId(const std::optional<std::filesystem::path>& home) {
    std::string id(kApplicationId);
    if (home && !home->empty())
        id += homeSuffix(*home);
    return id;
}

std::string currentApplicationId() {
    std::optional<std::filesystem::path> home;
    if (const char* value = std::getenv("TARVEL_HOME"))
        home = value;
    return applicationId(home);
}

std::string applicationObjectPath(std::string_view id) {
    // As GApplication derives it: "/" and the id with "." as "/" and "-" as "_".
    std::string path = "/";
    for (const char c : id)
        path += c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

} // namespace tarvel::platform
