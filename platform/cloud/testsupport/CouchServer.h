#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace tarvel::test {

// The loopback CouchDB-protocol server of the remote record store's tests (platform/cloud/tests/couch/server.js on
// Node.js, PouchDB on leveldb) over a folder of its own. Its data outlives a stop: start() again on the same folder
// finds it. One user, kUser with kPassword. Thread: the test's.
class CouchServer final {
public:
    struct Options {
        int dieOnBulkDocs = 0;       // the server exits, without answering, on this _bulk_docs request
        int dieAfterChangesPage = 0; // the server exits once it has answered this _changes request
    };
    static constexpr const char* kUser = "ann";
    static constexpr const char* kPassword = "couch-test-secret";

    explicit CouchServer(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    ~CouchServer();
    CouchServer(const CouchServer&) = delete;
    CouchServer& operator=(const CouchServer&) = delete;

    // Starts the server and waits (30 s at most) for the port it prints; an empty result, else why it failed
    // (Node.js or the npm packages missing: scripts/install-deps installs both).
    std::string start(Options options);
    std::string start() { return start(Options{}); }
    // Ends the server (if it has not ended on its own) and reaps it.
    void stop();
    // Arms a fault of the change feed: after `passing` more _changes requests, the next is answered with the status
    // given ("503") or, with "cut", with the first half of its body. One fault at a time; it is spent once met.
    void failChanges(int passing, std::string how);
    int port() const { return m_port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    std::filesystem::path m_folder;
    pid_t m_pid = 0;
    int m_output = -1; // the read end of the server's standard output
    int m_port = 0;
};

} // namespace tarvel::test
