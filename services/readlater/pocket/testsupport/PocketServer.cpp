/*
 * Plays the Pocket service for tests: it answers the sign-in, listing, send, add and text routes
 * from entries and articles that the test puts in. The constructor registers the handlers on a
 * FakeServer, and they read the same maps that put(), remove(), setArticle() and the other setters
 * change. m_lock guards that data, since handlers and tests may run on different threads, while
 * the paths being held have a lock of their own. A listing is worked out from the change time and
 * insertion order of the entries, and a test can replace a whole route with answerPath().
 */
#include "services/readlater/pocket/testsupport/PocketServer.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tarvel::test {

namespace {

using JSON = nlohmann::json;

// The service refuses with 403 (401 for a bad token) and says why in a header only.
FakeServer::Response refused(std::string reason, int status = 403) {
    FakeServer::Response response;
    response.status = status;
    response.headers = {{"X-Error-Code", "152"}, {"X-Error", std::move(reason)}};
    return response;
}

FakeServer::Response json(const JSON& body) {
    FakeServer::Response response;
    response.contentType = "application/json";
    response.body = body.dump();
    return response;
}

// A missing member, one that is not text and a body that is no object all give "". A body that
// failed to parse therefore ends in the ordinary key refusal. The contains() check must come
// first, because operator[] on a const JSON may not be used with a missing key.
std::string textMember(const JSON& body, const char* key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_string())
        return {};
    return body[key].get<std::string>();
}

// Empty text, text without a leading number and a number out of range give the fallback.
// std::stoll stops at the first other character, so "12abc" gives 12.
std::int64_t number(const std::string& text, std::int64_t fallback) {
    try {
        return text.empty() ? fallback : std::stoll(text);
    } catch (...) {
        return fallback;
    }
}

} // namespace

// The handlers capture this, so the object must stay where it is for as long as m_server can call
// them.
PocketServer::PocketServer(FakeServer::Connections connections) : m_server(connections) {
    m_server.handle("GET", "/auth/authorize", [](const FakeServer::Request& request) {
        const auto redirect = request.parameter("redirect_uri").value_or("");
        // The redirect goes into the href of the page unescaped, so one with a quote or an angle
        // bracket is refused instead of breaking the markup.
        if (request.parameter("request_token") != kRequestToken || redirect.empty() ||
            redirect.find_first_of("\"<>") != std::string::npos)
            return refused("Invalid request token.");
        FakeServer::Response response;
        response.contentType = "text/html; charset=utf-8";
        response.body = "<!DOCTYPE html><html><head><style>html, body { margin: 0; height: 100%; background: " +
                        std::string(kPageColour) +
                        "; } a { position: fixed; inset: 0; display: flex; align-items: center; justify-content: "
                        "center; color: white; font: 32px sans-serif; text-decoration: none; }</style></head><body>"
                        "<a id=\"allow\" href=\"" +
                        redirect + "\">Allow</a></body></html>";
        return response;
    });
    m_server.handle("POST", "/v3/oauth/request", [](const FakeServer::Request& request) {
        // The last argument turns exceptions off: a malformed body gives a discarded value, which
        // textMember() reads as empty.
        const auto body = JSON::parse(request.body, nullptr, false);
        if (textMember(body, "consumer_key") != kConsumerKey || textMember(body, "redirect_uri").empty())
            return refused("Invalid consumer key.");
        FakeServer::Response response;
        response.contentType = "application/x-www-form-urlencoded";
        response.body = std::string("code=") + kRequestToken + "&state=";
        return response;
    });
    m_server.handle("POST", "/v3/oauth/authorize", [](const FakeServer::Request& request) {
        const auto body = JSON::parse(request.body, nullptr, false);
        if (textMember(body, "consumer_key") != kConsumerKey || textMember(body, "code") != kRequestToken)
            return refused("User rejected code.");
        // The answer is form-encoded unless the client asks for JSON in X-Accept, so a client that
        // forgets the header meets the other format, with the "@" of the username as %40.
        if (request.header("X-Accept") == "application/json")
            return json({{"access_token", kAccessToken}, {"username", kUsername}});
        FakeServer::Response response;
        response.contentType = "application/x-www-form-urlencoded";
        response.body = std::string("access_token=") + kAccessToken + "&username=reader%40example.com";
        return response;
    });
    // Wraps an answer with the checks its routes share: the consumer key first (403), then the
    // access token (401). The answer then runs under m_lock, so it may read the entries but must
    // not call a method that takes that lock again.
    const auto authorized = [this](auto answer) {
        return [this, answer](const FakeServer::Request& request) {
            const auto body = JSON::parse(request.body, nullptr, false);
            if (textMember(body, "consumer_key") != kConsumerKey)
                return refused("Invalid consumer key.");
            if (textMember(body, "access_token") != kAccessToken)
                return refused("Invalid access token.", 401);
            // Must come before the lock is taken: a held request waiting with m_lock would block
            // put(), setTime() and the other requests.
            waitIfHeld(request.path);
            std::lock_guard guard(m_lock);
            return answer(body);
        };
    };
    m_server.handle("POST", "/v3/get", authorized([this](const JSON& body) { return get(body); }));
    // One true per action, so three actions give [true, true, true] and a body without an actions
    // array gives []. The actions are not applied to the stored entries.
    m_server.handle("POST", "/v3/send", authorized([](const JSON& body) {
                        const auto count = body.contains("actions") && body["actions"].is_array()
                                               ? body["actions"].size()
                                               : std::size_t{0};
                        return json({{"status", 1}, {"action_results", JSON(std::vector<bool>(count, true))}});
                    }));
    // Answers with a fixed id and the URL that was sent, but stores nothing; a later listing does
    // not contain the item.
    m_server.handle(
        "POST", "/v3/add", authorized([](const JSON& body) {
            return json({{"status", 1}, {"item", {{"item_id", "900"}, {"given_url", textMember(body, "url")}}}});
        }));
    // Reads request parameters instead of a JSON body and checks the consumer key alone, so it
    // cannot use the wrapper above.
    m_server.handle("POST", "/v3/text", [this](const FakeServer::Request& request) {
        if (request.parameter("consumer_key") != kConsumerKey)
            return refused("Invalid consumer key.");
        waitIfHeld(request.path);
        std::lock_guard guard(m_lock);
        return text(request);
    });
}

std::string PocketServer::webBase() const {
    return m_server.url("/");
}

// An unread, unstarred article whose given and resolved values are the same. The values are all
// text, numbers included, because the entry decoder takes no others for its required fields. Tests
// change single members before put().
JSON PocketServer::entry(std::string itemId, std::string url, std::string title) {
    return {{"item_id", itemId},
            {"resolved_id", itemId},
            {"given_url", url},
            {"given_title", title},
            {"favorite", "0"},
            {"status", "0"},
            {"time_added", "1600000000"},
            {"time_updated", "1600000000"},
            {"resolved_title", title},
            {"resolved_url", url},
            {"is_article", "1"},
            {"has_image", "0"},
            {"has_video", "0"},
            {"word_count", "120"}};
}

// Adds an entry or replaces the one with the same item_id. A replacement gets the new time but
// keeps its old place, so putting "2" again after "1" to "150" leaves it second in an "oldest"
// listing.
void PocketServer::put(JSON entry, std::int64_t time) {
    std::lock_guard guard(m_lock);
    // Copied out first, because the entry itself is moved into the map below.
    const auto id = entry.value("item_id", std::string());
    auto found = m_entries.find(id);
    const auto order = found == m_entries.end() ? m_nextOrder++ : found->second.order;
    m_entries[id] = {std::move(entry), time, order};
}

// Leaves an entry of id and status "2" in place of the old one, so listings from before this time
// report the deletion.
void PocketServer::remove(const std::string& itemId, std::int64_t time) {
    put({{"item_id", itemId}, {"status", "2"}}, time);
}

// Drops the entry altogether, so no listing mentions the item again, not even as deleted.
void PocketServer::forget(const std::string& itemId) {
    std::lock_guard guard(m_lock);
    m_entries.erase(itemId);
}

// The time is just what listings report as "since"; it does not change or hide an entry.
void PocketServer::setTime(std::int64_t time) {
    std::lock_guard guard(m_lock);
    m_time = time;
}

// Without a value the answer has no article member at all. That differs from a URL never set here,
// which gets a default text.
void PocketServer::setArticle(std::string url, std::optional<std::string> article) {
    std::lock_guard guard(m_lock);
    m_articles[std::move(url)] = std::move(article);
}

// Wins over an article set for the same URL.
void PocketServer::failText(std::string url, int status) {
    std::lock_guard guard(m_lock);
    m_textFailures[std::move(url)] = status;
}

// Runs with m_lock held by the wrapper, which keeps the pointers collected below valid. An entry
// is listed if its time is later than since: with since 100, one of time 100 is left out and one
// of 150 is in. Without a since the limit is -1, so times from 0 on all pass.
FakeServer::Response PocketServer::get(const JSON& body) const {
    const auto since = number(textMember(body, "since"), -1);
    const auto count = number(textMember(body, "count"), 30);
    const auto offset = number(textMember(body, "offset"), 0);
    std::vector<const Stored*> changed;
    for (const auto& [id, stored] : m_entries)
        if (stored.time > since)
            changed.push_back(&stored);
    // The map is ordered by its keys, not by insertion, so the pages are cut from a list sorted by
    // order.
    std::sort(changed.begin(), changed.end(), [](const Stored* a, const Stored* b) { return a->order < b->order; });
    JSON list = JSON::object();
    // With 151 entries and a count of 100, offset 100 gives the last 51 and offset 200 gives none.
    for (auto index = offset; index < offset + count && index < static_cast<std::int64_t>(changed.size()); ++index)
        list[changed[static_cast<std::size_t>(index)]->entry.value("item_id", std::string())] =
            changed[static_cast<std::size_t>(index)]->entry;
    // An empty page has status 2 and its list is [] and not {}, so a client has to accept both
    // forms. The since is sent here too.
    return json({{"status", list.empty() ? 2 : 1},
                 {"complete", 1},
                 {"list", list.empty() ? JSON::array() : list},
                 {"error", nullptr},
                 {"search_meta", {{"search_type", "normal"}}},
                 {"since", m_time}});
}

// Looks for a failure first, then for a set article, and otherwise makes up a text that names the
// URL, so two items can be told apart by their content.
FakeServer::Response PocketServer::text(const FakeServer::Request& request) const {
    const auto url = request.parameter("url").value_or("");
    if (auto failure = m_textFailures.find(url); failure != m_textFailures.end())
        return FakeServer::Response{.status = failure->second};
    auto found = m_articles.find(url);
    if (found == m_articles.end())
        return json(
            {{"article", "<div><p>The text of " + url + ".</p></div>"}, {"title", "T"}, {"responseCode", "200"}});
    if (!found->second)
        return json({{"title", "T"}, {"responseCode", "200"}});
    return json({{"article", *found->second}, {"title", "T"}, {"responseCode", "200"}});
}

// Takes the path without its leading slash. A hold stays registered, but once its promise is kept
// the later requests pass at once.
void PocketServer::hold(std::string_view path, std::shared_future<void> until) {
    std::lock_guard guard(m_holdLock);
    m_holds.insert_or_assign("/" + std::string(path), std::move(until));
}

// Copies the future under the lock and waits after releasing it, so hold() and requests for other
// paths can go on meanwhile. The wait ends after 10 seconds, so a promise a test never keeps
// cannot hang the server for good.
void PocketServer::waitIfHeld(const std::string& path) const {
    std::shared_future<void> until;
    {
        std::lock_guard guard(m_holdLock);
        if (auto found = m_holds.find(path); found != m_holds.end())
            until = found->second;
    }
    if (until.valid())
        until.wait_for(std::chrono::seconds(10));
}

// Replaces the route as a whole: the key and token checks and any hold on that path no longer
// apply to it.
void PocketServer::answerPath(std::string_view method, std::string_view path, FakeServer::Response response) {
    m_server.respond(std::string(method), "/" + std::string(path), std::move(response));
}

void PocketServer::answerPath(std::string_view method, std::string_view path, FakeServer::Handler handler) {
    m_server.handle(std::string(method), "/" + std::string(path), std::move(handler));
}

// Compares the whole path, so "v3/get" finds "/v3/get" and nothing below it, and keeps the order
// in which the server lists the requests.
std::vector<FakeServer::Request> PocketServer::requests(std::string_view path) const {
    std::vector<FakeServer::Request> out;
    const auto full = "/" + std::string(path);
    for (auto& request : m_server.requests())
        if (request.path == full)
            out.push_back(std::move(request));
    return out;
}

} // namespace tarvel::test
