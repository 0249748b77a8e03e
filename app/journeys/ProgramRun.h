#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tarvel::test {

// The built program started as a user starts it, on the display the given variables name ("DISPLAY=:3",
// "GDK_BACKEND=x11"; they win over the defaults here): its own TARVEL_HOME, a private session bus (dbus-run-session)
// with an unlocked gnome-keyring of its own (or none; with the keyring, TARVEL_SESSION_BUS_FILE names a file that
// gets the bus's address), its output in a log file, and the desktop's animations on or off in its user's GTK
// settings. Everything it starts shares one process group, which goes when the run does. Thread: the test's.
class ProgramRun final {
public:
    enum class Keyring {
        unlocked,
        none, // no Secret Service on the bus, and none that the bus could start
    };
    enum class Animations { on, off };
    ProgramRun(const std::vector<std::string>& display, const std::filesystem::path& home,
               const std::filesystem::path& log, const std::vector<std::string>& arguments = {},
               Keyring keyring = Keyring::unlocked, Animations animations = Animations::on);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool started() const { return m_group > 0; }
    bool isRunning();
    // The exit status once the program has ended, at most `timeout` from now; none while it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // The program's own process (not its session's), once it runs.
    std::optional<pid_t> programProcess();
    // How the program and its session ended ("the program ended by signal 15 (SIGTERM); its session exited with
    // status 143"), or that the program ended and its session still waits, for a failure's message.
    std::string ending();
    // The log's last lines, for a failure's message.
    std::string logTail() const;

private:
    std::filesystem::path m_log;
    std::filesystem::path m_ended; // the program's exit status, written by the shell that starts it
    std::filesystem::path m_home;
    pid_t m_group = 0;
    std::optional<pid_t> m_program;
    std::optional<int> m_status;
};

} // namespace tarvel::test
