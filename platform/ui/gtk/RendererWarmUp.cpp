#include "platform/ui/gtk/RendererWarmUp.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include <gtk/gtk.h>
// The GL renderer's own header may only follow GTK's.
#include <fcntl.h>
#include <gsk/gl/gskglrenderer.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/support/Log.h"

namespace tarvel::ui {
namespace {

struct WarmUpChild {
    pid_t pid = -1;
    int ended = -1; // the read end of a pipe whose write end only the child holds: readable once it has ended
    platform::Clock::TimePoint started;
};

WarmUpChild& child() {
    static WarmUpChild running; // main
    return running;
}

bool isSet(const char* value) {
    if (!value)
        return false;
    const std::string_view text(value);
    return text == "1" || text == "true" || text == "yes";
}

bool processHasOneThread() {
    std::error_code failed;
    std::filesystem::directory_iterator tasks("/proc/self/task", failed);
    if (failed)
        return false;
    int count = 0;
    for (const auto& task : tasks) {
        (void)task;
        ++count;
    }
    return count == 1;
}

// The child's whole work: GTK's GL renderer compiles and links every program of its own as it is realized.
int compileRendererPrograms() {
    if (!gtk_init_check())
        return 1;
    GskRenderer* renderer = gsk_gl_renderer_new();
    GError* error = nullptr;
    const bool realized = gsk_renderer_realize(renderer, nullptr, &error);
    if (realized)
        gsk_renderer_unrealize(renderer);
    g_clear_error(&error);
    g_object_unref(renderer);
    // Closing the display ends the driver's screen, which first writes out the cache entries still queued.
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_close(display);
    return realized ? 0 : 1;
}

} // namespace

std::optional<std::filesystem::path> RendererWarmUp::emptyShaderCache(const Environment& environment) {
    if (const char* renderer = environment("GSK_RENDERER"); renderer && *renderer) {
        const std::string_view name(renderer);
        if (name != "gl" && name != "ngl" && name != "opengl")
            return std::nullopt;
    }
    if (const char* debug = environment("GDK_DEBUG"); debug && std::strstr(debug, "gl-disable"))
        return std::nullopt;
    if (isSet(environment("MESA_SHADER_CACHE_DISABLE")) || isSet(environment("MESA_GLSL_CACHE_DISABLE")))
        return std::nullopt;
    // Where Mesa keeps it: below the folder named for it, else the user's cache folder.
    std::filesystem::path folder;
    if (const char* chosen = environment("MESA_SHADER_CACHE_DIR"); chosen && *chosen)
        folder = chosen;
    else if (const char* cache = environment("XDG_CACHE_HOME"); cache && *cache == '/')
        folder = cache;
    else if (const char* home = environment("HOME"); home && *home == '/')
        folder = std::filesystem::path(home) / ".cache";
    else
        return std::nullopt;
    folder /= "mesa_shader_cache";
    std::error_code failed;
    if (std::filesystem::exists(folder, failed) && !std::filesystem::is_empty(folder, failed))
        return std::nullopt;
    if (failed)
        return std::nullopt; // unreadable: the driver would not read it either
    return folder;
}

bool RendererWarmUp::start() {
    auto& running = child();
    if (running.pid > 0)
        return false;
    const auto folder = emptyShaderCache([](const char* name) { return std::getenv(name); });
    if (!folder)
        return false;
    // A forked process may only run what a signal handler may until it execs, unless it was the only thread.
    if (!processHasOneThread())
        return false;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (pid == 0) {
        ::close(ends[0]);
        // A name of its own, so that nothing looking for the program by its name takes this process for it.
        ::prctl(PR_SET_NAME, "tarvel-shaders");
        // _exit: nothing of the parent's at-exit work runs here.
        ::_exit(compileRendererPrograms());
    }
    ::close(ends[1]);
    running = WarmUpChild{.pid = pid, .ended = ends[0], .started = platform::Clock::current().now()};
    return true;
}

void RendererWarmUp::finish() {
    auto& running = child();
    if (running.pid <= 0)
        return;
    auto& clock = platform::Clock::current();
    platform::Semaphore ended;
    // The pipe reads its end once the child has gone, the only one to hold its other end.
    std::thread watcher([fd = running.ended, &ended] {
        char byte = 0;
        while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
        }
        ended.signal();
    });
    const bool finished = clock.wait(ended, running.started + kWaitBound);
    if (!finished)
        ::kill(running.pid, SIGKILL);
    watcher.join();
    int status = 0;
    while (::waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(running.ended);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - running.started);
    running = WarmUpChild{};
    if (!finished)
        logLine("renderer warm-up: ended unfinished after " + std::to_string(took.count()) + " ms");
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        logLine("renderer warm-up: the GL renderer could not be made; the window compiles its own");
}

} // namespace tarvel::ui
