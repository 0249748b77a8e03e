#pragma once

#include <string>
#include <string_view>

namespace tarvel::test {

// A port on 127.0.0.1 that takes connections and never answers: the kernel completes each handshake, nobody reads
// the request. For what must show a wait, and end it on Cancel, rather than fail. Thread: any.
class SilentServer final {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path) const;
    // A client has connected and waits.
    bool hasWaitingClient() const;

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace tarvel::test
