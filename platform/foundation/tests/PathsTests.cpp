/*
 * Checks which folders Paths picks for given environment variables, and how the user cache folder
 * is made on disk. Each case sets the variables through ScopedEnv objects, calls Paths and lets
 * the objects put the old values back when the scope ends. The environment belongs to the whole
 * process, so nothing else may read or change it on another thread meanwhile. The first test
 * compares paths alone, while the second works in a temporary folder and looks at real
 * permissions.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/Paths.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel::platform {
namespace {

// Sets (or, with nullopt, unsets) one variable and puts the old value back.
class ScopedEnv final {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        apply(value);
    }
    ~ScopedEnv() { apply(m_old); }

private:
    void apply(const std::optional<std::string>& value) {
        if (value)
            ::setenv(m_name, value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // Kept as a pointer, not a copy, so the name must outlive the object; string literals do.
    const char* m_name;
    // Stays empty when the variable was not set, so the destructor unsets it again instead of
    // leaving an empty string behind.
    std::optional<std::string> m_old;
};

TEST(Paths, FollowTarvelHomeThenTheXdgVariables) {
    struct Case {
        const char* label;
        std::optional<std::string> tarvelHome, configHome, dataHome, cacheHome;
        std::string config, data, caches;
    };
    const Case cases[] = {
        {"TARVEL_HOME moves all three", "/t", "/xc", "/xd", "/xa", "/t/config/tarvel", "/t/data/Tarvel",
         "/t/cache/Tarvel"},
        {"empty TARVEL_HOME counts as unset", "", "/xc", "/xd", "/xa", "/xc/tarvel", "/xd/Tarvel", "/xa/Tarvel"},
        {"no XDG variables: under HOME", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "/h/.config/tarvel",
         "/h/.local/share/Tarvel", "/h/.cache/Tarvel"},
        {"relative XDG paths are ignored", std::nullopt, "rel", "rel", "rel", "/h/.config/tarvel",
         "/h/.local/share/Tarvel", "/h/.cache/Tarvel"},
    };
    // Fixed for all rows, so the fallback paths are known: with a relative "rel" the config folder
    // must come out as /h/.config/tarvel.
    ScopedEnv home("HOME", "/h");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedEnv tarvel("TARVEL_HOME", c.tarvelHome);
        ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
        ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        ScopedEnv cache("XDG_CACHE_HOME", c.cacheHome);
        EXPECT_EQ(Paths::configDirectory(), c.config);
        EXPECT_EQ(Paths::applicationSupportDirectory(), c.data);
        EXPECT_EQ(Paths::cachesDirectory(), c.caches);
    }
}

TEST(Paths, TheUserCacheFolderIsMadeOwnerOnlyWhenMissingAndKeptWhenThere) {
    const test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "kept");
    // The extra group bits differ from owner-only, so a call that reset the mode of an existing
    // folder would fail the "there already" row.
    std::filesystem::permissions(dir.path() / "kept", std::filesystem::perms::owner_all |
                                                          std::filesystem::perms::group_read |
                                                          std::filesystem::perms::group_exec);
    std::ofstream(dir.path() / "file") << "not a folder";
    const auto ownerOnly = std::filesystem::perms::owner_all;
    const struct {
        const char* label;
        std::optional<std::string> cacheHome;
        std::filesystem::path made;
        std::filesystem::perms perms;
    } cases[] = {
        {"missing, with a missing parent", (dir.path() / "a" / "cache").string(), dir.path() / "a" / "cache",
         ownerOnly},
        {"there already", (dir.path() / "kept").string(), dir.path() / "kept",
         ownerOnly | std::filesystem::perms::group_read | std::filesystem::perms::group_exec},
        {"no variable: under HOME", std::nullopt, dir.path() / "home" / ".cache", ownerOnly},
    };
    ScopedEnv home("HOME", (dir.path() / "home").string());
    // No expected path lies under /t: unlike cachesDirectory(), this folder does not follow
    // TARVEL_HOME.
    ScopedEnv tarvel("TARVEL_HOME", "/t");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedEnv cache("XDG_CACHE_HOME", c.cacheHome);
        const auto made = Paths::makeUserCacheDirectory();
        ASSERT_TRUE(made.has_value()) << made.error().detail;
        EXPECT_EQ(*made, c.made);
        ASSERT_TRUE(std::filesystem::is_directory(c.made));
        EXPECT_EQ(std::filesystem::status(c.made).permissions(), c.perms);
    }
    // A regular file cannot have children, so making this folder fails even for a user whom
    // permissions do not stop.
    ScopedEnv cache("XDG_CACHE_HOME", (dir.path() / "file" / "cache").string());
    const auto refused = Paths::makeUserCacheDirectory();
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().detail.find("file/cache"), std::string::npos);
}

} // namespace
} // namespace tarvel::platform
