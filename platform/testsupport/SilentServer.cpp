/*
 * Listens on a loopback port the kernel picks and never accepts, so clients connect but get no
 * reply. The constructor sets up the socket and port that the other methods read.
 */
#include "platform/testsupport/SilentServer.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvel::test {

SilentServer::SilentServer() {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, which asks bind for a free one; getsockname then writes the
    // chosen port back.
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_socket, 16) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no loopback port to listen on");
    m_port = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
    if (m_socket >= 0)
        ::close(m_socket);
}

std::string SilentServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

bool SilentServer::hasWaitingClient() const {
    pollfd waiting{.fd = m_socket, .events = POLLIN, .revents = 0};
    // A zero time-out makes this a snapshot. A listening socket is readable while a connection
    // waits to be accepted, and asking does not remove it.
    return ::poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN) != 0;
}

} // namespace tarvel::test
