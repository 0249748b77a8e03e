#include "app/journeys/ProgramRun.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/journeys/Desktop.h" // pollUntil

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// Under the private bus: its address where a journey's helper command finds it, a keyring unlocked with a throwaway
// password, the program once the keyring owns its name (else the first secret asked for would start a second, locked
// one), and the keyring's end after the program's. A command given in TARVEL_SESSION_BESIDE (a screen reader) starts
// before the program, which waits until the file TARVEL_SESSION_READY names exists (the command is listening), and
// ends after it. The program's own exit status goes to the file named first: the session's status cannot tell the
// program's end from its bus's.
constexpr const char* kSession = R"(
ended=$1
shift
printf '%s' "$DBUS_SESSION_BUS_ADDRESS" > "$TARVEL_HOME/session-bus-address"
[ -n "$TARVEL_SESSION_BUS_FILE" ] && echo "$DBUS_SESSION_BUS_ADDRESS" > "$TARVEL_SESSION_BUS_FILE"
echo journey | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
i=0
until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; do
    i=$((i+1)); [ $i -gt 600 ] && { echo "the keyring never started" >&2; break; }; sleep 0.05
done
beside=
if [ -n "$TARVEL_SESSION_BESIDE" ]; then
    sh -c "$TARVEL_SESSION_BESIDE" &
    beside=$!
    i=0
    until [ -e "$TARVEL_SESSION_READY" ]; do
        kill -0 $beside 2>/dev/null || { echo "what runs beside the program ended before it was ready" >&2; break; }
        i=$((i+1)); [ $i -gt 1200 ] && { echo "what runs beside the program was never ready" >&2; break; }; sleep 0.05
    done
fi
"$@"
status=$?
echo $status > "$ended"
[ -n "$beside" ] && kill $beside 2>/dev/null && wait $beside 2>/dev/null
kill $keyring 2>/dev/null
wait $keyring 2>/dev/null
exit $status
)";

// The same without a keyring: the program, and its exit status in the file named first.
constexpr const char* kBareSession = R"(
ended=$1
shift
"$@"
status=$?
echo $status > "$ended"
exit $status
)";

// A session bus that starts no service on demand, so that no keyring comes up when the program asks for one.
constexpr const char* kBareBus = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

ProgramRun::ProgramRun(const std::vector<std::string>& display, const std::filesystem::path& home,
                       const std::filesystem::path& log, const std::vector<std::string>& arguments, Keyring keyring,
                       Animations animations)
    : m_log(log), m_home(home) {
    namespace fs = std::filesystem;
    const fs::path user = home / "user"; // the desktop user's own folders, apart from the program's home
    for (const char* folder : {".config/gtk-4.0", ".local/share", ".cache", "run"})
        fs::create_directories(user / folder);
    fs::permissions(user / "run", fs::perms::owner_all);
    // Where GTK reads the user's settings on an X display without a settings daemon, as the journeys' is.
    std::ofstream(user / ".config/gtk-4.0/settings.ini")
        << "[Settings]\ngtk-enable-animations=" << (animations == Animations::on ? "true" : "false") << "\n";
    // The suite's own display, bus, home and sanitizer settings stay outside.
    const auto ours = [](std::string_view entry) {
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "HOME=", "XDG_",
                                 "TARVEL_HOME=", "GDK_BACKEND=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "http_proxy=",
                                 "https_proxy=", "all_proxy=", "no_proxy="})
            if (entry.starts_with(name))
                return false;
        return true;
    };
    const auto given = [&](std::string_view entry) {
        const auto name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(display.begin(), display.end(), [&](const auto& d) { return d.starts_with(name); });
    };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (ours(*entry) && !given(*entry)) // a variable the journey gives (GTK_A11Y) wins over the suite's
            environment.emplace_back(*entry);
    environment.insert(environment.end(), display.begin(), display.end());
    std::vector<std::string> defaults;
    defaults.push_back("TARVEL_HOME=" + home.string());
    defaults.push_back("HOME=" + user.string());
    defaults.push_back("XDG_CONFIG_HOME=" + (user / ".config").string());
    defaults.push_back("XDG_DATA_HOME=" + (user / ".local/share").string());
    defaults.push_back("XDG_CACHE_HOME=" + (user / ".cache").string());
    defaults.push_back("XDG_RUNTIME_DIR=" + (user / "run").string());
    // The real feeds name images and sites on the internet, which no test reaches: everything but the loopback
    // server goes to a port where nothing listens.
    for (const char* proxy : {"http_proxy=", "https_proxy=", "all_proxy="})
        defaults.push_back(std::string(proxy) + "http://127.0.0.1:9");
    defaults.push_back("no_proxy=127.0.0.1");
    // Mesa's software renderer sizes its pool of drawing threads to the machine's cores, in the program and in each
    // of its web processes: with journeys beside each other and ctest's other tests, a few cores would run dozens.
    defaults.push_back("LP_NUM_THREADS=2");
    // Mesa compiles the toolkit's and WebKit's shaders at a program's first frames, into the user's cache, which is
    // fresh for every run: a cache the journeys share takes seconds off each launch. It holds only compiled shaders,
    // keyed by their source and the driver, so no run sees another's data.
    defaults.push_back("MESA_SHADER_CACHE_DIR=" TARVEL_JOURNEY_SHADER_CACHE);
    // The program leaves with _exit, past the leak checker; a sanitizer's report names its stack.
    defaults.push_back("ASAN_OPTIONS=detect_leaks=0");
    // WebKit's JavaScript engine releases its own shared objects through the program's sanitized copy of the
    // library's reference counting, whose type check cannot read the engine's types: a false alarm that would end
    // the program at a random moment.
    const fs::path suppressions = home / "ubsan-suppressions.txt";
    std::ofstream(suppressions) << "vptr:shared_ptr_base.h\n";
    defaults.push_back("UBSAN_OPTIONS=print_stacktrace=1:suppressions=" + suppressions.string());
    for (auto& entry : defaults)
        if (!given(entry))
            environment.push_back(std::move(entry));

    m_ended = home / "program-ended";
    fs::remove(m_ended);
    std::vector<std::string> argv = {"dbus-run-session", "--", "sh", "-c", kSession, "sh", m_ended, TARVEL_PROGRAM};
    if (keyring == Keyring::none) {
        const fs::path bus = home / "bare-session-bus.conf";
        std::ofstream(bus) << kBareBus;
        argv = {"dbus-run-session", "--config-file=" + bus.string(), "--", "sh", "-c", kBareSession, "sh", m_ended,
                TARVEL_PROGRAM};
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM); // a test killed by its time-out runs no destructor
        const int out = open(m_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        std::vector<char*> args, env;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : environment)
            env.push_back(e.data());
        env.push_back(nullptr);
        execvpe(args[0], args.data(), env.data());
        _exit(127);
    }
    if (child > 0) {
        setpgid(child, child); // also here, so a kill right away finds the group
        m_group = child;
    }
}

ProgramRun::~ProgramRun() {
    if (m_group <= 0)
        return;
    if (!m_status) {
        kill(-m_group, SIGTERM);
        if (!waitForExit(5s)) {
            kill(-m_group, SIGKILL);
            waitForExit(5s);
        }
    }
    // What the session left behind: the accessibility bus it started on demand. The leader is reaped only after
    // this, so that the group's number cannot have gone to another process's group in the meantime (on a busy
    // machine process numbers come round again within a minute).
    kill(-m_group, SIGKILL);
    int status = 0;
    waitpid(m_group, &status, m_status ? 0 : WNOHANG);
}

bool ProgramRun::isRunning() {
    return m_group > 0 && !waitForExit(0ms);
}

std::optional<int> ProgramRun::waitForExit(std::chrono::milliseconds timeout) {
    if (m_status || m_group <= 0)
        return m_status;
    pollUntil(
        [&] {
            // Seen, not reaped (WNOWAIT): until the destructor reaps it the leader keeps the group's number ours.
            siginfo_t info{};
            if (waitid(P_PID, m_group, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != m_group)
                return false;
            m_status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
            return true;
        },
        timeout);
    return m_status;
}

std::optional<pid_t> ProgramRun::programProcess() {
    namespace fs = std::filesystem;
    if (m_program && fs::exists("/proc/" + std::to_string(*m_program)))
        return m_program;
    m_program.reset();
    // The built binary with this run's home, among everything running.
    const std::string wanted = "TARVEL_HOME=" + m_home.string();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (fs::read_symlink(entry.path() / "exe", error) != fs::path(TARVEL_PROGRAM))
            continue;
        std::ifstream file(entry.path() / "environ", std::ios::binary);
        const std::string environ{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::istringstream variables(environ);
        for (std::string variable; std::getline(variables, variable, '\0');)
            if (variable == wanted)
                return m_program = static_cast<pid_t>(std::stol(name));
    }
    return std::nullopt;
}

std::string ProgramRun::ending() {
    const auto describe = [](int status) {
        if (status > 128 && status < 128 + NSIG) {
            const char* name = sigabbrev_np(status - 128);
            return "ended by signal " + std::to_string(status - 128) + " (SIG" + (name ? name : "?") + ")";
        }
        return "exited with status " + std::to_string(status);
    };
    std::ifstream file(m_ended);
    int program = -1;
    const bool programEnded = static_cast<bool>(file >> program);
    if (!waitForExit(0ms))
        return programEnded ? "the program " + describe(program) +
                                  ", but its session still runs (what the session started beside it has not ended)"
                            : "the program still runs";
    if (programEnded) {
        // Nothing here sends it to the program alone: the kernel's out-of-memory killer does.
        const std::string killed =
            program == 128 + SIGKILL ? ", as the kernel ends a process when memory runs out" : "";
        return "the program " + describe(program) + killed + "; its session " + describe(*m_status);
    }
    // The shell that started it wrote nothing: it went with the program, so the whole session was stopped.
    return "the program left no exit status; its session " + describe(*m_status);
}

std::string ProgramRun::logTail() const {
    std::ifstream file(m_log);
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    constexpr std::size_t kTail = 6000;
    return all.size() > kTail ? "…" + all.substr(all.size() - kTail) : all;
}

} // namespace tarvel::test
