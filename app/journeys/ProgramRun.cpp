#include "app/journeys/ProgramRun.h"

#include <algorithm>
#include <csignal>
#include <fstream>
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
// one), and the keyring's end after the program's.
constexpr const char* kSession = R"(
printf '%s' "$DBUS_SESSION_BUS_ADDRESS" > "$TARVEL_HOME/session-bus-address"
[ -n "$TARVEL_SESSION_BUS_FILE" ] && echo "$DBUS_SESSION_BUS_ADDRESS" > "$TARVEL_SESSION_BUS_FILE"
echo journey | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
i=0
until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; do
    i=$((i+1)); [ $i -gt 600 ] && { echo "the keyring never started" >&2; break; }; sleep 0.05
done
"$@"
status=$?
kill $keyring 2>/dev/null
wait $keyring 2>/dev/null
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
                       const std::filesystem::path& log, const std::vector<std::string>& arguments, Keyring keyring)
    : m_log(log) {
    namespace fs = std::filesystem;
    const fs::path user = home / "user"; // the desktop user's own folders, apart from the program's home
    for (const char* folder : {".config", ".local/share", ".cache", "run"})
        fs::create_directories(user / folder);
    fs::permissions(user / "run", fs::perms::owner_all);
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

    std::vector<std::string> argv = {"dbus-run-session", "--", "sh", "-c", kSession, "sh", TARVEL_PROGRAM};
    if (keyring == Keyring::none) {
        const fs::path bus = home / "bare-session-bus.conf";
        std::ofstream(bus) << kBareBus;
        argv = {"dbus-run-session", "--config-file=" + bus.string(), "--", TARVEL_PROGRAM};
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
    kill(-m_group, SIGKILL); // what the session left behind: the accessibility bus it started on demand
}

bool ProgramRun::isRunning() {
    return m_group > 0 && !waitForExit(0ms);
}

std::optional<int> ProgramRun::waitForExit(std::chrono::milliseconds timeout) {
    if (m_status || m_group <= 0)
        return m_status;
    pollUntil(
        [&] {
            int status = 0;
            if (waitpid(m_group, &status, WNOHANG) != m_group)
                return false;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        timeout);
    return m_status;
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
