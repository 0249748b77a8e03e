/*
 * Starts a private D-Bus daemon and a keyring daemon on it, and stops both when the process ends.
 * start() works in a fixed order: folders and environment first, then the bus, whose printed
 * address goes into the environment, then the keyring, which inherits that address. It returns an
 * empty string on success and otherwise the reason, which the constructor keeps in m_failure. The
 * waits between these steps share one deadline, and the process ids found on the way are what the
 * destructor needs.
 */
#include "platform/testsupport/SecretServiceSession.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include <gio/gio.h>
#include <glib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvel::test {

namespace {

using namespace std::chrono_literals;
constexpr auto kStartDeadline = 10s;
constexpr const char* kSecretsName = "org.freedesktop.secrets";

// Takes ownership of the error and frees it, so the caller must not use its pointer afterwards.
// Null is accepted.
std::string takeError(GError* error) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

// One line from a pipe, waiting at most until the deadline.
bool readLine(int fd, std::string& line, std::chrono::steady_clock::time_point deadline) {
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{.fd = fd, .events = POLLIN};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // At least 1 ms: with 0.4 ms left the cast gives 0, which would make poll return at once,
        // and a negative value would make it wait without limit. A time-out or an interrupted poll
        // goes back to the deadline test.
        if (poll(&waiting, 1, static_cast<int>(std::max<long>(left.count(), 1))) <= 0)
            continue;
        // Reads byte by byte, so nothing after the newline is taken from the pipe. End of file
        // before a newline counts as failure, though line keeps what came before it.
        if (read(fd, &c, 1) != 1)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
    return false;
}

// Waits for a child to end, at most until the deadline; its exit status, or -1.
int waitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG keeps the deadline in force. A child ended by a signal has no exit status and
        // gives -1, the same as a time-out.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

// Calls a method of the bus itself that takes one name. The caller owns the reply; null means
// failure, including no answer within 2 s.
GVariant* callBus(GDBusConnection* bus, const char* method, const char* name, GError** error) {
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       method, g_variant_new("(s)", name), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
                                       nullptr, error);
}

} // namespace

SecretServiceSession& SecretServiceSession::shared() {
    // Built on the first call and destroyed at exit. The destructor's body runs before m_home is
    // destroyed, so the daemons are stopped before their folder is removed.
    static SecretServiceSession session;
    return session;
}

SecretServiceSession::SecretServiceSession() {
    m_failure = start();
    if (!m_failure.empty())
        m_failure = "cannot start a private Secret Service: " + m_failure;
}

std::string SecretServiceSession::start() {
    namespace fs = std::filesystem;
    const fs::path home = m_home.path();
    // One budget for the whole start: if the bus takes 3 s to print its address, the keyring has 7
    // s left.
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    std::error_code ignored;
    for (const char* folder : {".local/share", ".config", ".cache", "run"})
        fs::create_directories(home / folder, ignored);
    fs::permissions(home / "run", fs::perms::owner_all, ignored);
    // Set before the spawns below, which pass a null environment and so let the children inherit
    // this one.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);

    // No service folders: nothing is activated on demand, neither a second keyring nor a password prompter.
    const fs::path config = home / "bus.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // daemon reads it.
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << home.string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    const std::string configArg = "--config-file=" + config.string();
    const char* busArgs[] = {"dbus-daemon", configArg.c_str(), "--nofork", "--print-address=1", nullptr};
    GError* error = nullptr;
    int busOut = -1;
    // With --nofork the spawned process stays the daemon, so m_bus is the id to signal later.
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the reaping to waitForChild.
    if (!g_spawn_async_with_pipes(
            nullptr, const_cast<char**>(busArgs), nullptr,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
            &m_bus, nullptr, &busOut, nullptr, &error))
        return "dbus-daemon: " + takeError(error);
    std::string address;
    const bool gotAddress = readLine(busOut, address, deadline);
    close(busOut);
    if (!gotAddress || address.empty())
        return "dbus-daemon printed no address";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

    const char* keyringArgs[] = {"gnome-keyring-daemon", "--daemonize", "--unlock", "--components=secrets", nullptr};
    GPid keyringStarter = 0;
    int keyringIn = -1;
    if (!g_spawn_async_with_pipes(
            nullptr, const_cast<char**>(keyringArgs), nullptr,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr,
            &keyringStarter, &keyringIn, nullptr, nullptr, &error))
        return "gnome-keyring-daemon: " + takeError(error);
    // The password of the new login keyring, which --unlock reads from standard input.
    constexpr std::string_view kPassword = "tarvel-test\n";
    const bool wrote = write(keyringIn, kPassword.data(), kPassword.size()) == ssize_t(kPassword.size());
    // Closing the pipe gives the daemon end of file after the password.
    close(keyringIn);
    // With --daemonize the spawned process exits once the daemon has detached, so status 0 is the
    // sign of success, and its id is of no use for stopping the daemon.
    const int started = waitForChild(keyringStarter, deadline);
    g_spawn_close_pid(keyringStarter);
    if (!wrote || started != 0)
        return "gnome-keyring-daemon did not start";

    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(address.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error);
    if (!bus)
        return "cannot connect to the private bus: " + takeError(error);
    std::string failure = "gnome-keyring-daemon never took " + std::string(kSecretsName);
    // The call fails as long as nobody owns the name, so it is repeated every 20 ms. The first
    // reply proves the service is on the bus and also gives the detached daemon's process id.
    while (std::chrono::steady_clock::now() < deadline) {
        if (GVariant* owner = callBus(bus, "GetConnectionUnixProcessID", kSecretsName, nullptr)) {
            guint32 pid = 0;
            g_variant_get(owner, "(u)", &pid);
            g_variant_unref(owner);
            m_keyring = pid_t(pid);
            failure.clear();
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return failure;
}

SecretServiceSession::~SecretServiceSession() {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // An id is still 0 when the start did not get that far; kill with 0 would signal this
    // process's whole group. The keyring goes first, while its bus still runs, and both share the
    // 5 s.
    if (m_keyring > 0) {
        kill(m_keyring, SIGTERM);
        // Not our child, so it cannot be reaped here; wait until it is gone so no file of it outlives the folder.
        while (kill(m_keyring, 0) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
    }
    if (m_bus > 0) {
        kill(m_bus, SIGTERM);
        waitForChild(m_bus, deadline);
        g_spawn_close_pid(m_bus);
    }
}

} // namespace tarvel::test
