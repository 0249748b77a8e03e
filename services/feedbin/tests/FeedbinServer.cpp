#include "services/feedbin/tests/FeedbinServer.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tarvel::test {

namespace {

constexpr std::string_view kPrefix = "/v2/";

FakeServer::Response jsonAnswer(const nlohmann::json& body, int status = 200) {
    return FakeServer::Response{.status = status, .body = body.dump(), .contentType = "application/json"};
}

// The service's error document.
FakeServer::Response refusal(int status, std::string_view message) {
    return jsonAnswer({{"status", status}, {"error", message}}, status);
}

std::set<std::int64_t> idsOf(const nlohmann::json& list) {
    std::set<std::int64_t> ids;
    for (const auto& id : list)
        ids.insert(id.get<std::int64_t>());
    return ids;
}

} // namespace

FeedbinServer::FeedbinServer()
    : m_unread(idsOf(document("unread_entries.json"))), m_starred(idsOf(document("starred_entries.json"))) {
    m_server.requireBasicAuth(kUsername, kPassword);
    route("GET", "authentication.json", [](const FakeServer::Request&) { return FakeServer::Response{}; });
    for (const auto* name : {"subscriptions.json", "taggings.json", "saved_searches.json"})
        route("GET", name, [answer = document(name)](const FakeServer::Request&) { return jsonAnswer(answer); });
    route("GET", "entries.json", [this](const FakeServer::Request& request) { return entries(request); });
    route("GET", "unread_entries.json", [this](const FakeServer::Request&) { return jsonAnswer(unreadIds()); });
    route("GET", "starred_entries.json", [this](const FakeServer::Request&) { return jsonAnswer(starredIds()); });
    for (const auto* method : {"POST", "DELETE"}) {
        route(method, "unread_entries.json",
              [this](const FakeServer::Request& request) { return mark(request, "unread_entries", m_unread); });
        route(method, "starred_entries.json",
              [this](const FakeServer::Request& request) { return mark(request, "starred_entries", m_starred); });
    }
}

std::string FeedbinServer::apiBase() const {
    return m_server.url(kPrefix);
}

nlohmann::json FeedbinServer::document(std::string_view name) {
    std::filesystem::path root;
    if (const char* source = std::getenv("TARVEL_SOURCE_DIR"))
        root = source;
    else
        root = std::filesystem::current_path();
    std::ifstream file(root / "services" / "feedbin" / "tests" / "data" / std::string(name));
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        std::fprintf(stderr, "FeedbinServer: cannot read the document %s\n", std::string(name).c_str());
        std::abort();
    }
    return json;
}

void FeedbinServer::failPath(std::string method, std::string path, int status) {
    std::lock_guard guard(m_lock);
    m_failing.emplace_back(std::move(method), std::string(kPrefix) + path, status);
}

void FeedbinServer::clearFailures() {
    std::lock_guard guard(m_lock);
    m_failing.clear();
}

std::set<std::int64_t> FeedbinServer::unreadIds() const {
    std::lock_guard guard(m_lock);
    return m_unread;
}

std::set<std::int64_t> FeedbinServer::starredIds() const {
    std::lock_guard guard(m_lock);
    return m_starred;
}

std::vector<FakeServer::Request> FeedbinServer::requests(std::string_view path) const {
    std::vector<FakeServer::Request> out;
    for (auto& request : m_server.requests())
        if (request.path == std::string(kPrefix) + std::string(path))
            out.push_back(std::move(request));
    return out;
}

void FeedbinServer::route(std::string method, std::string_view path, Handler handler) {
    const auto full = std::string(kPrefix) + std::string(path);
    m_server.handle(method, full,
                    [this, method, full, handler = std::move(handler)](const FakeServer::Request& request) {
                        {
                            std::lock_guard guard(m_lock);
                            for (const auto& [failingMethod, failingPath, status] : m_failing)
                                if (failingMethod == method && failingPath == full)
                                    return refusal(status, "failed on purpose");
                        }
                        return handler(request);
                    });
}

FakeServer::Response FeedbinServer::entries(const FakeServer::Request& request) const {
    const auto page = document("entries.json");
    const auto ids = request.parameter("ids");
    if (!ids)
        return jsonAnswer(page);
    std::set<std::int64_t> wanted;
    std::stringstream list(*ids);
    for (std::string piece; std::getline(list, piece, ',');) {
        std::int64_t id = 0;
        if (std::from_chars(piece.data(), piece.data() + piece.size(), id).ec == std::errc())
            wanted.insert(id);
    }
    auto found = nlohmann::json::array();
    for (const auto& entry : page)
        if (wanted.contains(entry.at("id").get<std::int64_t>()))
            found.push_back(entry);
    return jsonAnswer(found);
}

FakeServer::Response FeedbinServer::mark(const FakeServer::Request& request, std::string_view key,
                                         std::set<std::int64_t>& ids) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains(key) || !body.at(key).is_array())
        return refusal(400, "expected a list of entry ids");
    for (const auto& id : body.at(key))
        if (!id.is_number_integer())
            return refusal(400, "entry ids must be integers"); // one null refuses the whole batch
    std::lock_guard guard(m_lock);
    auto applied = nlohmann::json::array();
    for (const auto& id : body.at(key)) {
        const auto value = id.get<std::int64_t>();
        if (request.method == "POST")
            ids.insert(value);
        else
            ids.erase(value);
        applied.push_back(value);
    }
    return jsonAnswer(applied);
}

} // namespace tarvel::test
