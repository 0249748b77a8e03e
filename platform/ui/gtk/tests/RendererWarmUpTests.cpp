#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "platform/testsupport/TestSupport.h"
#include "platform/ui/gtk/RendererWarmUp.h"

namespace tarvel::ui {
namespace {

TEST(RendererWarmUp, WarmsOnlyAnEmptyCacheOfTheGLRenderer) {
    test::TempDir folder;
    const auto root = folder.path();
    std::filesystem::create_directories(root / "filled" / "mesa_shader_cache" / "b1");
    std::ofstream(root / "filled" / "mesa_shader_cache" / "b1" / "06d9") << "entry";
    std::filesystem::create_directories(root / "emptied" / "mesa_shader_cache");
    struct WarmUpCase {
        const char* name;
        std::map<std::string, std::string> environment;
        std::optional<std::filesystem::path> cache;
    };
    const WarmUpCase cases[] = {
        {"a named folder not made yet", {{"MESA_SHADER_CACHE_DIR", root / "new"}}, root / "new/mesa_shader_cache"},
        {"a named folder emptied", {{"MESA_SHADER_CACHE_DIR", root / "emptied"}}, root / "emptied/mesa_shader_cache"},
        {"a named folder with entries", {{"MESA_SHADER_CACHE_DIR", root / "filled"}}, std::nullopt},
        {"the user's cache folder",
         {{"XDG_CACHE_HOME", root / "xdg"}, {"HOME", root / "filled"}},
         root / "xdg/mesa_shader_cache"},
        {"the user's cache folder filled", {{"XDG_CACHE_HOME", root / "filled"}}, std::nullopt},
        {"the home's cache folder", {{"HOME", root / "home"}}, root / "home/.cache/mesa_shader_cache"},
        {"the GL renderer asked for",
         {{"GSK_RENDERER", "gl"}, {"HOME", root / "home"}},
         root / "home/.cache/mesa_shader_cache"},
        {"the Cairo renderer asked for", {{"GSK_RENDERER", "cairo"}, {"HOME", root / "home"}}, std::nullopt},
        {"the Vulkan renderer asked for", {{"GSK_RENDERER", "vulkan"}, {"HOME", root / "home"}}, std::nullopt},
        {"GL turned off", {{"GDK_DEBUG", "gl-glx,gl-disable"}, {"HOME", root / "home"}}, std::nullopt},
        {"the cache turned off", {{"MESA_SHADER_CACHE_DISABLE", "true"}, {"HOME", root / "home"}}, std::nullopt},
        {"no folder to be found", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cache = RendererWarmUp::emptyShaderCache([&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(cache, c.cache);
    }
}

// Played by a process of its own, started below: one thread, no GTK yet, as the program's main is.
TEST(RendererWarmUp, DISABLED_WarmsUpInAFreshProcess) {
    const bool started = RendererWarmUp::start();
    RendererWarmUp::finish();
    std::exit(started ? 0 : 3);
}

TEST(RendererWarmUp, FillsAnEmptyShaderCacheBeforeTheFirstWindow) {
    test::TempDir cache;
    const pid_t child = test::spawnTestProcess("RendererWarmUp.DISABLED_WarmsUpInAFreshProcess",
                                               {"MESA_SHADER_CACHE_DIR=" + cache.path().string(), "GSK_RENDERER=gl"});
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the warm-up did not start in a fresh process";
    const auto filled = cache.path() / "mesa_shader_cache";
    ASSERT_TRUE(std::filesystem::is_directory(filled)) << "the GL driver made no cache";
    EXPECT_FALSE(std::filesystem::is_empty(filled)) << "the renderer's programs are not in the cache";
    EXPECT_EQ(RendererWarmUp::emptyShaderCache([&](const char* name) -> const char* {
                  return std::string_view(name) == "MESA_SHADER_CACHE_DIR" ? cache.path().c_str() : nullptr;
              }),
              std::nullopt)
        << "a second start would warm up again";
}

} // namespace
} // namespace tarvel::ui
