#include "platform/cloud/testsupport/CouchServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvel::test {

namespace {

bool isExecutableOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string_view rest(path);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

} // namespace

CouchServer::~CouchServer() {
    stop();
}

std::string CouchServer::start(Options options) {
    stop();
    const std::filesystem::path serverDir = TARVEL_COUCH_SERVER_DIR;
    if (!isExecutableOnPath("node"))
        return "the couch test server needs Node.js: install nodejs and npm (scripts/install-deps)";
    if (!std::filesystem::exists(serverDir / "node_modules" / "express-pouchdb"))
        return "the couch test server's npm packages are missing: run scripts/install-deps (npm ci in " +
               serverDir.string() + ")";
    std::filesystem::create_directories(m_folder);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    const std::string errors = (m_folder / "server-errors.txt").string();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<std::string> arguments = {
        "node",   (serverDir / "server.js").string(), "--dir", m_folder.string(), "--user", kUser, "--password",
        kPassword};
    if (options.dieOnBulkDocs > 0)
        arguments.insert(arguments.end(), {"--die-on-bulk-docs", std::to_string(options.dieOnBulkDocs)});
    if (options.dieAfterChangesPage > 0)
        arguments.insert(arguments.end(), {"--die-after-changes-page", std::to_string(options.dieAfterChangesPage)});
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&m_pid, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        m_pid = 0;
        return "cannot start node";
    }
    m_output = pipeEnds[0];

    // "listening on <port>\n"
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{m_output, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[128];
        const ssize_t got = ::read(m_output, buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    constexpr std::string_view kPrefix = "listening on ";
    if (!line.starts_with(kPrefix)) {
        stop();
        return "the couch test server did not start (see " + errors + ")";
    }
    m_port = std::atoi(line.c_str() + kPrefix.size());
    return {};
}

void CouchServer::failChanges(int passing, std::string how) {
    // Written whole under another name first, so the server never reads half of it.
    const auto armed = m_folder / "changes-fault.json";
    const auto writing = m_folder / "changes-fault.json.part";
    std::ofstream(writing, std::ios::trunc) << R"({"after": )" << passing << R"(, "how": ")" << how << R"("})";
    std::filesystem::rename(writing, armed);
}

void CouchServer::stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM); // a server that died on purpose is only reaped
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = 0;
    }
    if (m_output >= 0) {
        ::close(m_output);
        m_output = -1;
    }
    m_port = 0;
}

} // namespace tarvel::test
