#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/testsupport/FakeServer.h"
#include "services/common/testsupport/ServiceDocuments.h"

namespace tarvel::test {

// The body of one recorded answer of the FreshRSS server's Fever API ("095-feeds.json"), as it was sent.
inline std::string recordedFeverBody(std::string_view name) {
    return recordedFreshRSSResponse("fever", name).body;
}

// A Fever API on the loopback server at one path: every POST there is dispatched on its verb, the first key of the
// query after "api" ("" for the bare "?api"). A verb without an answer gets 404. A GET (the "?refresh" a sync
// sends) is answered as FreshRSS answers it: 501, "Not Implemented!".
class FeverServer final {
public:
    using Request = FakeServer::Request;
    using Response = FakeServer::Response;

    explicit FeverServer(std::string path = "/fever/") : m_path(std::move(path)) {
        server.handle("POST", m_path, [this](const Request& request) {
            std::lock_guard guard(m_lock);
            auto found = m_handlers.find(verbOf(request));
            if (found == m_handlers.end())
                return Response{.status = 404, .body = "<html>not here</html>", .contentType = "text/html"};
            return found->second(request);
        });
        server.respond("GET", m_path, recordedFreshRSSResponse("fever", "123-refresh.json"));
    }

    // The server's API address, as the account keeps it.
    std::string address() const { return server.url(m_path); }
    void answer(std::string verb, Response response) {
        handle(std::move(verb), [response = std::move(response)](const Request&) { return response; });
    }
    void handle(std::string verb, FakeServer::Handler handler) {
        std::lock_guard guard(m_lock);
        m_handlers.insert_or_assign(std::move(verb), std::move(handler));
    }
    static Response json(std::string body, int status = 200) {
        return Response{.status = status, .body = std::move(body), .contentType = "application/json"};
    }

    // The query as sent after "?": "api&items&since_id=5".
    static std::string queryOf(const Request& request) {
        const auto mark = request.target.find('?');
        return mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
    }
    static std::string verbOf(const Request& request) {
        const auto query = queryOf(request);
        if (!query.starts_with("api"))
            return "?";
        const auto next = query.find('&');
        if (next == std::string::npos)
            return "";
        const auto verb = query.substr(next + 1);
        return verb.substr(0, verb.find_first_of("&="));
    }

    FakeServer server;

private:
    const std::string m_path;
    std::mutex m_lock;
    std::map<std::string, FakeServer::Handler> m_handlers; // m_lock
};

} // namespace tarvel::test
