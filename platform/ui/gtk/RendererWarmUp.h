#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace tarvel::ui {

// A start on an empty GL shader cache (a new user, or the caches emptied) compiles the GL renderer's programs once in
// a short-lived child process, which leaves them in the driver's cache, so that the program's own renderer reads
// them from there. Compiled from their source in the program itself, the driver kept its compiler and each program's
// intermediate forms for the rest of the run (on Mesa about 30 MB more than a start that read them from the cache).
// The child only compiles; it opens no window and touches none of the program's files.
class RendererWarmUp final {
public:
    using Environment = std::function<const char*(const char*)>;
    // From the fork, on Clock::current(); then the child is ended and the first window compiles for itself.
    static constexpr std::chrono::milliseconds kWaitBound{2000};

    // The shader cache folder the driver (Mesa) will fill, when it holds nothing yet and the GL renderer is the one
    // GTK will use; none otherwise (a cache with entries, caching turned off, another renderer asked for).
    static std::optional<std::filesystem::path> emptyShaderCache(const Environment& environment);

    // Forks the child when emptyShaderCache finds the cache empty. Only in a process of one thread, before GTK is
    // initialised (main); otherwise, or after a failed fork, nothing starts. Returns whether the child started.
    static bool start();
    // Before the first window is shown (main): waits for the child, at most kWaitBound, after which it is ended.
    // Nothing when none was started or it has ended.
    static void finish();
};

} // namespace tarvel::ui
