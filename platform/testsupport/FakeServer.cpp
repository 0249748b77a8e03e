#include "platform/testsupport/FakeServer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include <glib.h>
#include <httplib.h>

namespace tarvel::test {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The server library compresses with brotli at its slowest quality, some 200 ms for a 170 KB answer, so a
// loopback server would measure its own encoder rather than the client. Without "br" in the offer it answers
// gzip, as a busy server would, and the client still decodes a compressed body.
void offerNoBrotli(httplib::Request& request) {
    auto found = request.headers.find("Accept-Encoding");
    if (found == request.headers.end())
        return;
    std::string kept;
    std::string_view rest = found->second;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        auto token = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!token.empty() && token.front() == ' ')
            token.remove_prefix(1);
        if (token.empty() || sameName(token.substr(0, std::min(token.find(';'), token.size())), "br"))
            continue;
        if (!kept.empty())
            kept += ", ";
        kept += token;
    }
    found->second = kept;
}

} // namespace

std::optional<std::string> FakeServer::Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name))
            return value;
    return std::nullopt;
}

std::optional<std::string> FakeServer::Request::parameter(std::string_view name) const {
    for (const auto& [key, value] : parameters)
        if (key == name)
            return value;
    return std::nullopt;
}

struct FakeServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    struct Route {
        Handler handler;
        std::size_t served = 0; // requests handed to this handler so far
    };
    std::map<std::pair<std::string, std::string>, Route> routes;   // lock
    std::optional<std::string> authorization;                      // lock
    std::vector<Request> recorded;                                 // lock
    std::vector<std::pair<Match, std::shared_future<void>>> holds; // lock, the last made first

    void serve(const httplib::Request& in, httplib::Response& out) {
        // The request is the server's own mutable object; only its offer of encodings changes.
        offerNoBrotli(const_cast<httplib::Request&>(in));
        Request request{.method = in.method, .path = in.path, .target = in.target, .body = in.body};
        for (const auto& [name, value] : in.headers)
            request.headers.emplace_back(name, value);
        for (const auto& [name, value] : in.params)
            request.parameters.emplace_back(name, value);
        Handler handler;
        std::optional<std::string> required;
        std::shared_future<void> until;
        {
            std::lock_guard guard(lock);
            const auto method = in.method == "HEAD" ? std::string("GET") : in.method;
            auto route = routes.find({in.method, in.path});
            if (route == routes.end())
                route = routes.find({method, in.path});
            if (route != routes.end()) {
                handler = route->second.handler;
                request.turn = route->second.served++;
            }
            recorded.push_back(request);
            required = authorization;
            for (const auto& [which, future] : holds)
                if (which(request)) {
                    until = future;
                    break;
                }
        }
        arrived.notify_all();
        if (until.valid())
            until.wait_for(std::chrono::seconds(10));
        Response response;
        if (required && request.header("Authorization") != required)
            response = Response{.status = 401, .body = "unauthorized"};
        else if (handler)
            response = handler(request);
        else
            response = Response{.status = 404, .body = "not found"};
        out.status = response.status;
        for (const auto& [name, value] : response.headers)
            out.set_header(name, value);
        if (response.chunks.empty()) {
            out.set_content(response.body, response.contentType.c_str());
            return;
        }
        out.set_chunked_content_provider(response.contentType,
                                         [chunks = response.chunks, interval = response.chunkInterval,
                                          endless = response.endless,
                                          next = std::size_t{0}](size_t, httplib::DataSink& sink) mutable {
                                             if (endless && next >= chunks.size())
                                                 next = 0;
                                             if (next >= chunks.size()) {
                                                 sink.done();
                                                 return true;
                                             }
                                             std::this_thread::sleep_for(interval);
                                             const auto& chunk = chunks[next++];
                                             return sink.write(chunk.data(), chunk.size());
                                         });
    }
};

FakeServer::FakeServer(Connections connections) : FakeServer(connections, 0) {
}

FakeServer::FakeServer(Connections connections, int port) : m_impl(std::make_unique<Impl>()) {
    auto serve = [impl = m_impl.get()](const httplib::Request& in, httplib::Response& out) { impl->serve(in, out); };
    m_impl->server.Get(".*", serve);
    m_impl->server.Post(".*", serve);
    m_impl->server.Put(".*", serve);
    m_impl->server.Patch(".*", serve);
    m_impl->server.Delete(".*", serve);
    m_impl->server.Options(".*", serve);
    // Without it a response written in two parts waits for the client's delayed acknowledgement, some 40 ms.
    m_impl->server.set_tcp_nodelay(true);
    // One request per connection: an idle keep-alive connection would hold stop() for the keep-alive time-out.
    if (connections == Connections::keepAlive) {
        m_impl->server.set_keep_alive_max_count(1000);
        m_impl->server.set_keep_alive_timeout(1);
    } else {
        m_impl->server.set_keep_alive_max_count(1);
    }
    if (port == 0)
        m_impl->port = m_impl->server.bind_to_any_port("127.0.0.1");
    else
        m_impl->port = m_impl->server.bind_to_port("127.0.0.1", port) ? port : -1;
    if (m_impl->port <= 0) {
        std::fprintf(stderr, "FakeServer: cannot bind 127.0.0.1\n");
        std::abort();
    }
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->server.listen_after_bind(); });
    // The socket listens from bind_to_any_port on, so early requests wait in its backlog; this only keeps stop()
    // from racing the start.
    for (int i = 0; i < 500 && !m_impl->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

FakeServer::~FakeServer() {
    m_impl->server.stop();
    m_impl->thread.join();
}

int FakeServer::port() const {
    return m_impl->port;
}

std::string FakeServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_impl->port) + std::string(path);
}

void FakeServer::respond(std::string method, std::string path, Response response) {
    handle(std::move(method), std::move(path), [response = std::move(response)](const Request&) { return response; });
}

void FakeServer::respondInTurn(std::string method, std::string path, std::vector<Response> responses) {
    handle(std::move(method), std::move(path), [responses = std::move(responses)](const Request& request) {
        return responses[std::min(request.turn, responses.size() - 1)];
    });
}

void FakeServer::handle(std::string method, std::string path, Handler handler) {
    std::lock_guard guard(m_impl->lock);
    m_impl->routes[{std::move(method), std::move(path)}] = Impl::Route{.handler = std::move(handler)};
}

void FakeServer::hold(Match which, std::shared_future<void> until) {
    std::lock_guard guard(m_impl->lock);
    m_impl->holds.emplace(m_impl->holds.begin(), std::move(which), std::move(until));
}

FakeServer::Match FakeServer::pathIs(std::string path) {
    return [path = std::move(path)](const Request& request) { return request.path == path; };
}

void FakeServer::requireAuthorization(std::string value) {
    std::lock_guard guard(m_impl->lock);
    m_impl->authorization = std::move(value);
}

void FakeServer::requireBasicAuth(std::string_view user, std::string_view password) {
    const std::string credentials = std::string(user) + ":" + std::string(password);
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(credentials.data()), credentials.size());
    requireAuthorization(std::string("Basic ") + encoded);
    g_free(encoded);
}

std::vector<FakeServer::Request> FakeServer::requests() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->recorded;
}

bool FakeServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(m_impl->lock);
    return m_impl->arrived.wait_for(guard, timeout, [&] { return m_impl->recorded.size() >= count; });
}

} // namespace tarvel::test
