#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::test {

// An HTTP server on 127.0.0.1 and a free port, for the tests of everything that sends requests: it replays canned
// responses by method and path, records every request, and answers 401 to a request without the required
// credentials. Unknown routes answer 404. Thread: any; handlers run on the server's own threads.
class FakeServer final {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    struct Request {
        std::string method;
        std::string path;   // without the query
        std::string target; // path and query as sent
        Fields headers;
        std::string body;
        // The first header of this name, in any letter case.
        std::optional<std::string> header(std::string_view name) const;
        // A query or form parameter, decoded.
        std::optional<std::string> parameter(std::string_view name) const;
        Fields parameters;
        // How many requests the route's handler was handed before this one, counted as they arrive: two requests
        // in flight at once reach their handlers in either order, but take their turns in the order they came.
        std::size_t turn = 0;
    };

    struct Response {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
        Fields headers;
        // Sent piece by piece, with this pause before each piece (chunked encoding), instead of `body` at once.
        std::vector<std::string> chunks;
        std::chrono::milliseconds chunkInterval{0};
        bool endless = false; // the chunks start over until the client goes away
    };
    using Handler = std::function<Response(const Request&)>;

    // Connections: one request each, so that stop() never waits for an idle one; benchmarks keep them open, so
    // that what they measure is the client, not the server's accepting and closing.
    enum class Connections { closeAfterEach, keepAlive };
    explicit FakeServer(Connections connections = Connections::closeAfterEach);
    // On that port of 127.0.0.1, as a server started again after it stopped; the program ends when it is taken.
    FakeServer(Connections connections, int port);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path) const;

    // Every request of this method and path gets the response; a later call for the same route replaces it.
    void respond(std::string method, std::string path, Response response);
    // The responses in turn, in the order the requests arrived; the last one repeats.
    void respondInTurn(std::string method, std::string path, std::vector<Response> responses);
    void handle(std::string method, std::string path, Handler handler);
    // From now on a request without this exact "Authorization" value answers 401.
    void requireAuthorization(std::string value);
    void requireBasicAuth(std::string_view user, std::string_view password);
    // From now on a request that `which` takes is recorded at once but waits until `until` is ready (10 s at most)
    // before its handler answers: a test lets a reply arrive late, after what it started has moved on. Of the holds
    // that take a request, the one made last applies.
    using Match = std::function<bool(const Request&)>;
    void hold(Match which, std::shared_future<void> until);
    static Match pathIs(std::string path);

    std::vector<Request> requests() const;
    // Waits until at least `count` requests have arrived, or the time-out passes.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Impl; // the cpp-httplib details stay in FakeServer.cpp
    std::unique_ptr<Impl> m_impl;
};

} // namespace tarvel::test
