/*
 * Starts a private weston and runs the program against it, judging the run by its exit status and
 * its log. The compositor and the program meet through one runtime directory and one socket name.
 * Locals are destroyed in reverse order, so the compositor is stopped before its runtime directory
 * object goes.
 */
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/journeys/Desktop.h"
#include "app/journeys/ProgramRun.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// A headless Wayland compositor of the test's own, stopped with the test.
class HeadlessCompositor final {
public:
    explicit HeadlessCompositor(const std::filesystem::path& runtime) : m_runtime(runtime) {
        // The XDG rules want a runtime directory open to its owner alone, mode 0700.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        m_pid = fork();
        if (m_pid == 0) {
            // The child leads its own process group, so the destructor's negative pid also reaches
            // processes weston starts.
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGTERM); // a test killed by its time-out runs no destructor
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            const std::string socket = "--socket=" + std::string(kSocket);
            execlp("weston", "weston", "--backend=headless-backend.so", socket.c_str(), "--idle-time=0",
                   static_cast<char*>(nullptr));
            // Reached when execlp fails, as when weston is not installed; _exit skips the exit
            // handlers copied from the test process.
            _exit(127);
        }
    }
    ~HeadlessCompositor() {
        // A failed fork leaves -1, and kill(-1) would signal every process the user may signal.
        if (m_pid <= 0)
            return;
        kill(-m_pid, SIGTERM);
        // Covers a child that has not yet run setpgid, whose group does not exist.
        kill(m_pid, SIGTERM);
        int status = 0;
        if (!pollUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, 5000ms)) {
            kill(-m_pid, SIGKILL);
            // Reaps the killed child, so no zombie stays behind.
            waitpid(m_pid, &status, 0);
        }
    }
    HeadlessCompositor(const HeadlessCompositor&) = delete;
    HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

    // The compositor listens once its socket is there.
    bool waitUntilListening() const {
        return pollUntil([&] { return std::filesystem::exists(m_runtime / kSocket); }, 30000ms);
    }
    static constexpr const char* kSocket = "wayland-journey";

private:
    std::filesystem::path m_runtime;
    pid_t m_pid = 0;
};

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Most desktops run on Wayland: the program must start there, draw its first frame and quit cleanly, not only on X.
TEST(WaylandSmoke, TheProgramDrawsItsFirstFrameUnderWaylandAndQuits) {
    TempDir runtime;
    HeadlessCompositor compositor(runtime.path());
    ASSERT_TRUE(compositor.waitUntilListening()) << "weston never listened";

    TempDir home;
    const auto log = std::filesystem::current_path() / "WaylandSmoke.log";
    // An earlier run's log could otherwise satisfy the search for the frame line below.
    std::filesystem::remove(log);
    ProgramRun program({"GDK_BACKEND=wayland", std::string("WAYLAND_DISPLAY=") + HeadlessCompositor::kSocket,
                        "XDG_RUNTIME_DIR=" + runtime.path().string()},
                       home.path(), log, {"--exit-after-first-frame"});
    ASSERT_TRUE(program.started());
    const auto status = program.waitForExit(120s);
    ASSERT_TRUE(status) << "still running\n" << program.logTail();
    EXPECT_EQ(*status, 0) << program.logTail();
    EXPECT_NE(readFile(log).find("first frame "), std::string::npos) << "no frame was drawn\n" << program.logTail();
}

} // namespace
} // namespace tarvel::test
