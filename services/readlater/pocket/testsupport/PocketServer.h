#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/testsupport/FakeServer.h"

namespace tarvel::test {

// A loopback Pocket for the tests: the web host at the root of a FakeServer, with the sign-in's two token requests
// as the service answers them. "v3/oauth/request" grants kRequestToken to the consumer key kConsumerKey and a
// redirect URI (a form answer); "v3/oauth/authorize" trades that token for kAccessToken and kUsername, as JSON when
// the request says "X-Accept: application/json", else as a form; a wrong key or token gets the service's 403.
// Thread: any; the handlers run on the server's threads.
class PocketServer final {
public:
    static constexpr const char* kConsumerKey = "12345-0a1b2c3d4e5f60718293a4b5";
    static constexpr const char* kRequestToken = "dcba4321-dcba-4321-dcba-4321dc";
    static constexpr const char* kAccessToken = "5678defa-5678-defa-5678-defa56";
    static constexpr const char* kUsername = "reader@example.com";

    PocketServer();

    FakeServer& server() { return m_server; }
    // "http://127.0.0.1:<port>/": the web-base setting the tests install.
    std::string webBase() const;

    // Every answer of this path ("v3/oauth/authorize") is this one from now on.
    void answerPath(std::string_view method, std::string_view path, FakeServer::Response response);
    // The requests that reached this path, and all of them.
    std::vector<FakeServer::Request> requests(std::string_view path) const;
    std::vector<FakeServer::Request> requests() const { return m_server.requests(); }

private:
    FakeServer m_server;
};

} // namespace tarvel::test
