/*
 * Plays the Feedbin service over a loopback FakeServer, with its lists held in memory and first
 * filled from recorded documents. Each request passes the wrapper made in route, which answers
 * with a planned failure if one matches and otherwise calls the handler that reads or changes the
 * state. One lock guards the state, the planned failures and the page hook, because tests change
 * them while requests are being answered. Objects with an id have paths of their own, so routes
 * are added whenever a test edits the state or a request creates something.
 */
#include "services/feedbin/testsupport/FeedbinServer.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include "platform/objectdb/Database.h"
#include "services/common/testsupport/ServiceDocuments.h"
#include "store/Service.h"
#include "store/Store_IO.h"
#include "store/User.h"

namespace tarvel::test {

namespace {

// Shared by the address given to the connector, the routes, the planned failures and the lookup of
// requests; callers pass paths without it.
constexpr std::string_view kPrefix = "/v2/";
// Fixed, whereas entry pages take their size from the request.
constexpr std::size_t kSearchPageSize = 100;

FakeServer::Response jsonAnswer(const nlohmann::json& body, int status = 200) {
    return FakeServer::Response{.status = status, .body = body.dump(), .contentType = "application/json"};
}

// The service's error document.
FakeServer::Response refusal(int status, std::string_view message) {
    // The status goes into the body as well as the answer. With a status of 200 this is a
    // successful answer whose body is an object where a list is expected.
    return jsonAnswer({{"status", status}, {"error", message}}, status);
}

// The elements of a JSON list whose "id" is this one taken out.
void eraseId(nlohmann::json& list, std::int64_t id) {
    // The remaining elements keep their order, and an id that is not in the list changes nothing.
    auto kept = nlohmann::json::array();
    for (auto& element : list)
        if (element.at("id") != id)
            kept.push_back(std::move(element));
    list = std::move(kept);
}

std::set<std::int64_t> idsOf(const nlohmann::json& list) {
    std::set<std::int64_t> ids;
    for (const auto& id : list)
        ids.insert(id.get<std::int64_t>());
    return ids;
}

// Absent text, text that does not start with a number and a number too large for 64 bits all give
// nullopt, so callers can supply a default. Only the leading number is read: "12x" gives 12.
std::optional<std::int64_t> integerParameter(const FakeServer::Request& request, std::string_view name) {
    const auto text = request.parameter(name);
    std::int64_t value = 0;
    if (!text || std::from_chars(text->data(), text->data() + text->size(), value).ec != std::errc())
        return std::nullopt;
    return value;
}

} // namespace

FeedbinServer::FeedbinServer(FakeServer::Connections connections) : m_server(connections) {
    // The documents have to be loaded before the call to routeState at the end, which takes the
    // ids to route from them.
    m_state.subscriptions = document("subscriptions.json");
    m_state.taggings = document("taggings.json");
    m_state.savedSearches = document("saved_searches.json");
    m_state.entries = document("entries.json");
    m_state.unread = idsOf(document("unread_entries.json"));
    m_state.starred = idsOf(document("starred_entries.json"));
    // Search 1 finds one entry and search 2 finds two. These lists are made here and can be
    // replaced through edit.
    m_state.searchIds = {{1, {2077}}, {2, {2077, 2078}}};
    m_server.requireBasicAuth(kUsername, kPassword);
    route("POST", "subscriptions.json", [this](const FakeServer::Request& request) { return subscribe(request); });
    route("POST", "taggings.json", [this](const FakeServer::Request& request) { return tag(request); });
    route("GET", "authentication.json", [](const FakeServer::Request&) { return FakeServer::Response{}; });
    route("GET", "subscriptions.json", [this](const FakeServer::Request& request) {
        // The lock is taken here because validated reads the state without locking. The id-list
        // routes further down need no guard, as unreadIds and starredIds take it themselves.
        std::lock_guard guard(m_lock);
        return validated(request, "subscriptions.json", m_state.subscriptions);
    });
    route("GET", "taggings.json", [this](const FakeServer::Request& request) {
        std::lock_guard guard(m_lock);
        return validated(request, "taggings.json", m_state.taggings);
    });
    route("GET", "saved_searches.json", [this](const FakeServer::Request& request) {
        std::lock_guard guard(m_lock);
        return validated(request, "saved_searches.json", m_state.savedSearches);
    });
    route("GET", "entries.json", [this](const FakeServer::Request& request) { return entries(request); });
    route("GET", "unread_entries.json", [this](const FakeServer::Request&) { return jsonAnswer(unreadIds()); });
    route("GET", "starred_entries.json", [this](const FakeServer::Request&) { return jsonAnswer(starredIds()); });
    // Both methods share a handler, which looks at the request's method to decide between adding
    // and removing marks.
    for (const auto* method : {"POST", "DELETE"}) {
        route(method, "unread_entries.json",
              [this](const FakeServer::Request& request) { return mark(request, "unread_entries", false); });
        route(method, "starred_entries.json",
              [this](const FakeServer::Request& request) { return mark(request, "starred_entries", true); });
    }
    routeState();
}

std::string FeedbinServer::apiBase() const {
    return m_server.url(kPrefix);
}

void FeedbinServer::addAccount() {
    // Waits for the write to finish, so the user can be looked up as soon as this returns.
    Store::IO::writer()->performAndWait(true, [](platform::Database& database) {
        // An existing service row is reused, while the user row is made new on each call.
        auto service = database.object<Service>("Feedbin");
        if (!service) {
            service = std::make_shared<Service>();
            service->setId("Feedbin");
            service->setTitle("Feedbin");
            (void)database.add(service);
        }
        auto user = std::make_shared<User>(service, kUsername);
        user->setUsername(kUsername);
        (void)database.add(user);
    });
}

nlohmann::json FeedbinServer::document(std::string_view name) {
    return serviceDocument("feedbin", name, "FeedbinServer");
}

void FeedbinServer::edit(const std::function<void(State&)>& change) {
    {
        // The change runs under the lock, so no request sees it half done. It should work only on
        // the State it is given, since the accessors of this class take the same lock.
        std::lock_guard guard(m_lock);
        change(m_state);
    }
    // Called after the block above has released the lock, because routeState takes it again. New
    // subscriptions, taggings and searches get their paths here.
    routeState();
}

FeedbinServer::State FeedbinServer::state() const {
    std::lock_guard guard(m_lock);
    // Returns a copy, so a test can compare with it while requests go on changing the original.
    return m_state;
}

void FeedbinServer::onEntryPage(std::function<void(int page)> hook) {
    std::lock_guard guard(m_lock);
    // An empty function switches the hook off.
    m_entryPageHook = std::move(hook);
}

void FeedbinServer::failPath(std::string method, std::string path, int status) {
    std::lock_guard guard(m_lock);
    // Takes effect on routes that already exist, as the list is read at each request. The first
    // match wins, so a second status for the same method and path has no effect until
    // clearFailures.
    m_failing.emplace_back(std::move(method), std::string(kPrefix) + path, status);
}

void FeedbinServer::clearFailures() {
    std::lock_guard guard(m_lock);
    m_failing.clear();
}

nlohmann::json FeedbinServer::subscriptions() const {
    std::lock_guard guard(m_lock);
    return m_state.subscriptions;
}

nlohmann::json FeedbinServer::taggings() const {
    std::lock_guard guard(m_lock);
    return m_state.taggings;
}

std::set<std::int64_t> FeedbinServer::unreadIds() const {
    std::lock_guard guard(m_lock);
    return m_state.unread;
}

std::set<std::int64_t> FeedbinServer::starredIds() const {
    std::lock_guard guard(m_lock);
    return m_state.starred;
}

std::vector<FakeServer::Request> FeedbinServer::requests(std::string_view path) const {
    std::vector<FakeServer::Request> out;
    // The query is not part of the compared path: all entry pages and the fetches by id are found
    // together under "entries.json", in the order the server recorded them.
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
                            // The lock covers only the search for a planned failure and is
                            // released before the handler runs, since the handlers take it
                            // themselves.
                            std::lock_guard guard(m_lock);
                            for (const auto& [failingMethod, failingPath, status] : m_failing)
                                if (failingMethod == method && failingPath == full)
                                    return refusal(status, "failed on purpose");
                        }
                        return handler(request);
                    });
}

void FeedbinServer::routeState() {
    std::vector<std::int64_t> subscriptionIds, taggingIds, searches;
    {
        // Only the ids are gathered under the lock; the routes are added once it is released.
        // Routes of objects that have since gone are not taken away.
        std::lock_guard guard(m_lock);
        for (const auto& subscription : m_state.subscriptions)
            subscriptionIds.push_back(subscription.at("id").get<std::int64_t>());
        for (const auto& tagging : m_state.taggings)
            taggingIds.push_back(tagging.at("id").get<std::int64_t>());
        for (const auto& search : m_state.savedSearches)
            searches.push_back(search.at("id").get<std::int64_t>());
    }
    for (const auto id : subscriptionIds)
        routeSubscription(id);
    for (const auto id : taggingIds)
        routeTagging(id);
    // The handler captures the id and looks up its entries at each request, so a test may change
    // searchIds later without a new route.
    for (const auto id : searches)
        route("GET", "saved_searches/" + std::to_string(id) + ".json",
              [this, id](const FakeServer::Request& request) { return searchIds(request, id); });
}

FakeServer::Response FeedbinServer::validated(const FakeServer::Request& request, std::string_view path,
                                              const nlohmann::json& body) const {
    // The caller must hold the lock. A path marked notModified gets a 304 whatever its content and
    // whatever the request sent, which lets a test change a list and still deny it.
    if (m_state.notModified.contains(std::string(path)))
        return FakeServer::Response{.status = 304};
    auto text = body.dump();
    // Appended: g++ 12 at -O3 warns falsely (-Wrestrict) about "\"" + std::string.
    std::string tag = "\"";
    // The tag is a hash of the very text that would be sent, so any change to the list gives it
    // another tag without bookkeeping. The same text hashes alike throughout one run of the
    // program, which is as long as a tag is needed.
    tag += std::to_string(std::hash<std::string>{}(text));
    tag += '"';
    // A request without the header never equals the tag and gets the full answer.
    if (request.header("If-None-Match") == tag)
        return FakeServer::Response{.status = 304, .headers = {{"ETag", tag}}};
    return FakeServer::Response{
        .status = 200, .body = std::move(text), .contentType = "application/json", .headers = {{"ETag", tag}}};
}

FakeServer::Response FeedbinServer::entries(const FakeServer::Request& request) {
    // A request with ids is answered on its own terms: no paging, no "since", and neither the hook
    // nor the page settings apply. Ids that match no entry are simply absent from the answer.
    if (const auto ids = request.parameter("ids")) {
        std::set<std::int64_t> wanted;
        std::stringstream list(*ids);
        for (std::string piece; std::getline(list, piece, ',');) {
            std::int64_t id = 0;
            // A piece that is no number is skipped and does not spoil the rest of the list.
            if (std::from_chars(piece.data(), piece.data() + piece.size(), id).ec == std::errc())
                wanted.insert(id);
        }
        std::lock_guard guard(m_lock);
        auto found = nlohmann::json::array();
        for (const auto& entry : m_state.entries)
            if (wanted.contains(entry.at("id").get<std::int64_t>()))
                found.push_back(entry);
        return jsonAnswer(found);
    }

    // A missing, unreadable or too small page number counts as page 1, which keeps the subtraction
    // below from going negative.
    const auto page = std::max<std::int64_t>(integerParameter(request, "page").value_or(1), 1);
    std::function<void(int)> hook;
    {
        std::lock_guard guard(m_lock);
        // Copied so that it can run without the lock: a hook may wait or call back into this
        // server. It runs before the state is read, so its edits already show in the page being
        // answered.
        hook = m_entryPageHook;
    }
    if (hook)
        hook(static_cast<int>(page));
    const auto perPage =
        static_cast<std::size_t>(std::max<std::int64_t>(integerParameter(request, "per_page").value_or(100), 1));
    const auto since = request.parameter("since");
    std::lock_guard guard(m_lock);
    // Affects paged requests only; entries can still be fetched by id.
    if (m_state.entryPagesStatus != 200)
        return refusal(m_state.entryPagesStatus, "no such page");
    auto answer = nlohmann::json::array();
    // Ignores page number, size and "since": every page is the same first few entries, so a client
    // waiting for an empty page never gets one.
    if (m_state.endlessPage > 0) {
        for (std::size_t index = 0; index < m_state.endlessPage && index < m_state.entries.size(); ++index)
            answer.push_back(m_state.entries[index]);
        return jsonAnswer(answer);
    }
    // Page 3 of 100 starts at position 200, so with 250 entries it holds the last 50; page 4
    // starts at 300 and is empty.
    const auto first = static_cast<std::size_t>(page - 1) * perPage;
    std::size_t position = 0;
    for (const auto& entry : m_state.entries) {
        // Dates are compared as text, which orders them correctly while they share one fixed-width
        // format. The comparison is strict: an entry created exactly at "since" is left out.
        if (since && !(entry.at("created_at").get_ref<const std::string&>() > *since))
            continue;
        if (position >= first && position < first + perPage)
            answer.push_back(entry);
        // Counts only the entries that passed the date check, so the pages divide the filtered
        // list and not the whole one. Entries are served in the order they are stored, without
        // sorting.
        ++position;
    }
    return jsonAnswer(answer);
}

FakeServer::Response FeedbinServer::searchIds(const FakeServer::Request& request, std::int64_t id) const {
    const auto page = integerParameter(request, "page").value_or(1);
    std::lock_guard guard(m_lock);
    const auto found = m_state.searchIds.find(id);
    // Both branches give a temporary vector, which the reference keeps alive until the end of the
    // function. A search without a list of ids counts as empty.
    const auto& ids = found == m_state.searchIds.end() ? std::vector<std::int64_t>{} : found->second;
    auto answer = nlohmann::json::array();
    const auto first = static_cast<std::size_t>(std::max<std::int64_t>(page - 1, 0)) * kSearchPageSize;
    for (std::size_t index = first; index < ids.size() && index < first + kSearchPageSize; ++index)
        answer.push_back(ids[index]);
    // Later pages carry no tag and are never answered with a 304; only page 1 is conditional, and
    // its tag covers that page's ids alone.
    if (page > 1)
        return jsonAnswer(answer);
    return validated(request, "saved_searches/" + std::to_string(id) + ".json", answer);
}

FakeServer::Response FeedbinServer::mark(const FakeServer::Request& request, std::string_view key, bool starred) {
    // Parsing without exceptions turns a malformed body into a value that is no object, so it gets
    // the same 400 as a wrong one.
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains(key) || !body.at(key).is_array())
        return refusal(400, "expected a list of entry ids");
    // All ids are checked before the first is applied, so a refused batch leaves the state as it
    // was.
    for (const auto& id : body.at(key))
        if (!id.is_number_integer())
            return refusal(400, "entry ids must be integers"); // one null refuses the whole batch
    std::lock_guard guard(m_lock);
    auto& ids = starred ? m_state.starred : m_state.unread;
    auto applied = nlohmann::json::array();
    for (const auto& id : body.at(key)) {
        const auto value = id.get<std::int64_t>();
        if (request.method == "POST")
            ids.insert(value);
        else
            ids.erase(value);
        // Every id given is returned, including one that was already marked or was not there to
        // remove.
        applied.push_back(value);
    }
    return jsonAnswer(applied);
}

FakeServer::Response FeedbinServer::subscribe(const FakeServer::Request& request) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("feed_url") || !body.at("feed_url").is_string())
        return refusal(400, "expected a feed_url");
    std::lock_guard guard(m_lock);
    for (const auto& subscription : m_state.subscriptions) {
        // The same address, compared as exact text, adds nothing: the answer is a 302 with the
        // existing subscription and its path in Location.
        if (subscription.at("feed_url") == body.at("feed_url")) {
            auto found = jsonAnswer(subscription, 302);
            found.headers.emplace_back("Location", std::string(kPrefix) + "subscriptions/" +
                                                       std::to_string(subscription.at("id").get<std::int64_t>()) +
                                                       ".json");
            return found;
        }
    }
    // Subscription and feed take two successive numbers: if the next is 900, the subscription gets
    // 900, the feed 901, and whatever is created next 902. The two ids thus always differ, and
    // mixing them up shows in a test.
    const auto id = m_nextId++;
    const nlohmann::json created = {{"id", id},
                                    {"created_at", "2026-12-17T08:00:00.000000Z"},
                                    {"feed_id", m_nextId++},
                                    {"title", "A new feed"},
                                    {"feed_url", body.at("feed_url")},
                                    {"site_url", "https://new.example.com/"}};
    m_state.subscriptions.push_back(created);
    // Can be called with the lock held, because adding a route does not take it; only the wrapper
    // does, when a request comes.
    routeSubscription(id);
    return jsonAnswer(created, 201);
}

FakeServer::Response FeedbinServer::tag(const FakeServer::Request& request) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("feed_id") || !body.contains("name") || !body.at("name").is_string())
        return refusal(400, "expected a feed_id and a name");
    std::int64_t feedId = 0;
    const auto& given = body.at("feed_id");
    // The feed id may come as a number or as text, so 47 and "47" mean the same feed. It is turned
    // into a number before the search below, so a tagging made with one form is found again with
    // the other.
    if (given.is_number_integer())
        feedId = given.get<std::int64_t>();
    else if (!given.is_string() ||
             std::from_chars(given.get_ref<const std::string&>().data(),
                             given.get_ref<const std::string&>().data() + given.get_ref<const std::string&>().size(),
                             feedId)
                     .ec != std::errc())
        return refusal(400, "feed_id is no number");
    std::lock_guard guard(m_lock);
    // A feed may have many tags, but each pair of feed and name exists once; asking for it again
    // returns the existing tagging with a 302.
    for (const auto& tagging : m_state.taggings)
        if (tagging.at("feed_id") == feedId && tagging.at("name") == body.at("name"))
            return jsonAnswer(tagging, 302);
    const nlohmann::json created = {{"id", m_nextId++}, {"feed_id", feedId}, {"name", body.at("name")}};
    m_state.taggings.push_back(created);
    routeTagging(created.at("id").get<std::int64_t>());
    return jsonAnswer(created, 201);
}

void FeedbinServer::routeSubscription(std::int64_t id) {
    const auto path = "subscriptions/" + std::to_string(id) + ".json";
    // The handlers hold the id and not a reference to the element, since the list is rebuilt on
    // each removal. The route outlives the subscription, and deleting it a second time still
    // answers 204.
    route("DELETE", path, [this, id](const FakeServer::Request&) {
        std::lock_guard guard(m_lock);
        eraseId(m_state.subscriptions, id);
        return FakeServer::Response{.status = 204};
    });
    route("PATCH", path, [this, id](const FakeServer::Request& request) {
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("title") || !body.at("title").is_string())
            return refusal(400, "expected a title");
        std::lock_guard guard(m_lock);
        for (auto& subscription : m_state.subscriptions) {
            if (subscription.at("id") == id) {
                // Only the title changes. The new text alters the list's tag, so the next
                // conditional read of the subscriptions gets the full list.
                subscription["title"] = body.at("title");
                return jsonAnswer(subscription);
            }
        }
        return refusal(404, "no such subscription");
    });
}

void FeedbinServer::routeTagging(std::int64_t id) {
    // Removes this one tagging; the feed's subscription and its other taggings are not touched. As
    // with subscriptions, an id already gone still gets a 204.
    route("DELETE", "taggings/" + std::to_string(id) + ".json", [this, id](const FakeServer::Request&) {
        std::lock_guard guard(m_lock);
        eraseId(m_state.taggings, id);
        return FakeServer::Response{.status = 204};
    });
}

} // namespace tarvel::test
