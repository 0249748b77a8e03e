/*
 * Plays the Instapaper API inside the test process, on top of a FakeServer, with folders,
 * bookmarks and texts held in memory. Apart from the token request, every path goes through route,
 * which waits for a hold, takes the lock, checks token and signature, and then runs either a
 * test's override or the built-in handler. Requests are served while the test changes the same
 * data, so m_lock guards that data and the handlers rely on route having taken it. Holds have
 * their own lock, so that a held request doesn't block the rest.
 */
#include "services/readlater/instapaper/testsupport/InstapaperServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <utility>

#include "platform/oauth/OAuthParameters.h"
#include "services/common/testsupport/OAuth1Requests.h"

namespace tarvel::test {

namespace {

using OrderedJSON = nlohmann::ordered_json;
constexpr std::string_view kRoot = "/api/1.1/";

// Accepts a text only if it is a number to its very end: "12" gives 12, while "12x", an empty text
// and a missing parameter give nothing.
std::optional<std::int64_t> number(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    const auto value = std::strtoll(text->c_str(), &end, 10);
    return *end == '\0' ? std::optional(value) : std::nullopt;
}

// Reads a comma-separated list of ids and skips the pieces that aren't numbers. For "12,11" the
// first comma is at 2, so 12 is taken and start becomes 3; no further comma is found, so the end
// is the size, 5, and 11 is taken. start is then 6 and the loop ends.
std::set<std::int64_t> idSet(const std::optional<std::string>& text) {
    std::set<std::int64_t> out;
    if (!text)
        return out;
    std::size_t start = 0;
    while (start <= text->size()) {
        // find gives npos when no comma is left. Capping it at the size lets the last piece be cut
        // like the others and keeps the + 1 below from wrapping round to 0.
        const auto comma = std::min(text->find(',', start), text->size());
        if (auto id = number(text->substr(start, comma - start)))
            out.insert(*id);
        start = comma + 1;
    }
    return out;
}

FakeServer::Response json(const OrderedJSON& body) {
    return FakeServer::Response{.body = body.dump(), .contentType = "application/json"};
}

} // namespace

// The error is wrapped in an array of one element, the form in which the connector looks for
// errors.
FakeServer::Response InstapaperServer::error(int code, std::string message, int status) {
    return FakeServer::Response{
        .status = status,
        .body = OrderedJSON::array({{{"type", "error"}, {"error_code", code}, {"message", std::move(message)}}}).dump(),
        .contentType = "application/json"};
}

std::vector<std::pair<std::string, std::string>>
InstapaperServer::protocolParameters(const FakeServer::Request& request) {
    return oauth1ProtocolParameters(request);
}

InstapaperServer::InstapaperServer() {
    // Registered directly and not through route, because a client asking for its token has none
    // yet and route would refuse it. So the lock is taken here, and holds don't apply to this
    // path.
    m_server.handle("POST", std::string(kRoot) + "oauth/access_token", [this](const FakeServer::Request& request) {
        std::lock_guard guard(m_lock);
        return accessToken(request);
    });
    route("GET", "account/verify_credentials", [](const FakeServer::Request&) {
        return json(OrderedJSON::array({{{"type", "user"}, {"user_id", kUserId}, {"username", kUsername}}}));
    });
    route("GET", "folders/list", [this](const FakeServer::Request&) {
        auto list = OrderedJSON::array();
        for (const auto& folder : m_folders)
            list.push_back({{"type", "folder"},
                            {"folder_id", folder.id},
                            {"title", folder.title},
                            {"display_title", folder.title},
                            {"sync_to_mobile", 1},
                            {"position", folder.id}});
        return json(list);
    });
    route("POST", "folders/add", [this](const FakeServer::Request& request) {
        const auto title = request.parameter("title").value_or("");
        // A title already in use is refused before an id is drawn, so a failed add changes
        // nothing.
        for (const auto& folder : m_folders)
            if (folder.title == title)
                return error(1251, "User already has a folder with this title");
        // Folders and bookmarks made through the API draw their ids from the same counter.
        m_folders.push_back({m_nextId++, title});
        const auto& made = m_folders.back();
        return json(OrderedJSON::array(
            {{{"type", "folder"}, {"folder_id", made.id}, {"title", made.title}, {"display_title", made.title}}}));
    });
    route("POST", "bookmarks/list", [this](const FakeServer::Request& request) { return listBookmarks(request); });
    route("GET", "bookmarks/get_text", [this](const FakeServer::Request& request) {
        const auto id = number(request.parameter("bookmark_id"));
        // A missing or malformed id ends up at the same place as an unknown one and gets the same
        // error.
        const auto text = id ? m_texts.find(*id) : m_texts.end();
        if (text == m_texts.end())
            return error(1241, "Invalid or missing bookmark_id");
        return FakeServer::Response{.body = text->second, .contentType = "text/html"};
    });
    route("POST", "bookmarks/add", [this](const FakeServer::Request& request) {
        Bookmark made{.id = m_nextId++, .url = request.parameter("url").value_or(""), .title = "Saved", .time = 1e9};
        m_bookmarks[made.id] = made;
        return json(OrderedJSON::array({bookmarkJSON(made)}));
    });
    // The six changes share one handler. change points to a string literal, so it stays valid in
    // the handler long after the loop has ended.
    for (const auto* change : {"archive", "unarchive", "star", "unstar", "delete", "move"})
        route("POST", std::string("bookmarks/") + change,
              [this, change](const FakeServer::Request& request) { return changeBookmark(request, change); });
}

std::string InstapaperServer::apiBase() const {
    return m_server.url(kRoot);
}

// Delays the answers on a path until the future is ready. A second hold on the same path replaces
// the first, and the method plays no part, unlike with overrides.
void InstapaperServer::hold(std::string_view path, std::shared_future<void> until) {
    std::lock_guard guard(m_holdLock);
    m_holds.insert_or_assign(std::string(path), std::move(until));
}

void InstapaperServer::route(std::string method, std::string path, Body body) {
    // Built before method is moved away below. It has the form "GET folders/list", the same as the
    // key answerPath stores under.
    const auto key = method + " " + path;
    m_server.handle(std::move(method), std::string(kRoot) + path,
                    [this, key, path, body = std::move(body)](const FakeServer::Request& request) {
                        std::shared_future<void> until;
                        {
                            // The future is copied out under the lock and waited for without it,
                            // so that hold can be called and other paths answered in the meantime.
                            std::lock_guard guard(m_holdLock);
                            if (auto found = m_holds.find(path); found != m_holds.end())
                                until = found->second;
                        }
                        // Without a hold the future is not valid and must not be waited on. The
                        // ten seconds are an upper limit: a test that ends without releasing its
                        // hold still gets its server threads back.
                        if (until.valid())
                            until.wait_for(std::chrono::seconds(10));
                        // Taken only after the wait and kept until the answer is built, so a
                        // change made by the test during a hold is seen by the held request.
                        std::lock_guard guard(m_lock);
                        const auto protocol = protocolParameters(request);
                        const auto* token = platform::oauthParameter(protocol, "oauth_token");
                        // The signature is checked before overrides are looked up, so a test that
                        // replaces an answer still requires a correctly signed request. The null
                        // check has to come first because a request may carry no token at all.
                        if (!token || *token != kToken || !signedWith(request, kTokenSecret)) {
                            ++m_badSignatures;
                            return error(1040, "Invalid signature", 403);
                        }
                        auto overridden = m_overrides.find(key);
                        return overridden != m_overrides.end() ? overridden->second(request) : body(request);
                    });
}

bool InstapaperServer::signedWith(const FakeServer::Request& request, const std::string& tokenSecret) const {
    return isOAuth1Signed(m_server, request, kConsumerKey, kConsumerSecret, tokenSecret);
}

// Trades the user's name and password for the token and its secret. The caller holds m_lock.
FakeServer::Response InstapaperServer::accessToken(const FakeServer::Request& request) {
    const auto protocol = protocolParameters(request);
    // No token has been issued at this point, so the request must not name one and is signed with
    // an empty token secret.
    if (platform::oauthParameter(protocol, "oauth_token") || !signedWith(request, "")) {
        ++m_badSignatures;
        return FakeServer::Response{.status = 401, .body = "Invalid signature"};
    }
    // This path bypasses route, so the override has to be looked up here too, under the same form
    // of key.
    const auto overridden = m_overrides.find("POST oauth/access_token");
    if (overridden != m_overrides.end())
        return overridden->second(request);
    if (request.parameter("x_auth_mode") != "client_auth" || request.parameter("x_auth_username") != kUsername ||
        request.parameter("x_auth_password") != kPassword)
        return FakeServer::Response{.status = 403, .body = "Invalid xAuth credentials."};
    // The answer is form-encoded, not JSON like the others.
    return FakeServer::Response{.body = std::string("oauth_token=") + kToken + "&oauth_token_secret=" + kTokenSecret};
}

// Answers with the difference between a list and what the client says it has. If 11 was moved to
// the archive and the client asks for unread with have 11, nothing is listed, so bookmarks is
// empty and delete_ids is [11]. Asked for the archive without a have, 11 comes back in full.
FakeServer::Response InstapaperServer::listBookmarks(const FakeServer::Request& request) const {
    const auto list = request.parameter("folder_id").value_or("unread");
    const auto have = idSet(request.parameter("have"));
    auto bookmarks = OrderedJSON::array();
    std::set<std::int64_t> listed;
    for (const auto& [id, bookmark] : m_bookmarks) {
        // Starred is a flag and not a place, so a bookmark can be in the starred list and in its
        // own list at once.
        const bool inList = list == "starred" ? bookmark.starred : bookmark.list == list;
        if (!inList)
            continue;
        // Noted before have is looked at: a bookmark the client already has is not sent again, but
        // it is still in the list and must not be reported as deleted.
        listed.insert(id);
        if (!have.contains(id))
            bookmarks.push_back(bookmarkJSON(bookmark));
    }
    auto deleted = OrderedJSON::array();
    for (auto id : have)
        if (!listed.contains(id))
            deleted.push_back(id);
    return json({{"user", {{"type", "user"}, {"user_id", kUserId}}},
                 {"bookmarks", std::move(bookmarks)},
                 {"highlights", OrderedJSON::array()},
                 {"delete_ids", std::move(deleted)}});
}

// Applies one of the six registered changes and answers with the changed bookmark, or with an
// empty array after a delete. The caller holds m_lock.
FakeServer::Response InstapaperServer::changeBookmark(const FakeServer::Request& request, std::string_view change) {
    const auto id = number(request.parameter("bookmark_id"));
    auto found = id ? m_bookmarks.find(*id) : m_bookmarks.end();
    if (found == m_bookmarks.end())
        return error(1241, "Invalid or missing bookmark_id");
    auto& bookmark = found->second;
    if (change == "archive")
        bookmark.list = "archive";
    else if (change == "unarchive")
        bookmark.list = "unread";
    else if (change == "star")
        bookmark.starred = true;
    else if (change == "unstar")
        bookmark.starred = false;
    else if (change == "move") {
        // Folder "0" stands for the unread list. Any other value must be the id of an existing
        // folder and is stored as text, so that it compares equal to the folder_id of a later list
        // request.
        const auto folder = request.parameter("folder_id").value_or("");
        const bool known = folder == "0" || std::any_of(m_folders.begin(), m_folders.end(), [&](const Folder& f) {
                               return std::to_string(f.id) == folder;
                           });
        if (!known)
            return error(1242, "Invalid or missing folder_id");
        bookmark.list = folder == "0" ? "unread" : folder;
    } else {
        // Only delete is left here. The erase makes the reference to the bookmark invalid, so this
        // branch returns at once and doesn't reach the common answer below.
        m_bookmarks.erase(found);
        return json(OrderedJSON::array());
    }
    return json(OrderedJSON::array({bookmarkJSON(bookmark)}));
}

// The types follow what the decoder insists on: the star is the text "0" or "1", while the id and
// the time are numbers.
OrderedJSON InstapaperServer::bookmarkJSON(const Bookmark& bookmark) const {
    return {{"type", "bookmark"},
            {"bookmark_id", bookmark.id},
            {"url", bookmark.url},
            {"title", bookmark.title},
            {"description", ""},
            {"time", bookmark.time},
            {"starred", bookmark.starred ? "1" : "0"},
            {"private_source", ""},
            {"hash", "h" + std::to_string(bookmark.id)},
            {"progress", 0},
            {"progress_timestamp", 0}};
}

void InstapaperServer::addFolder(Folder folder) {
    std::lock_guard guard(m_lock);
    m_folders.push_back(std::move(folder));
}

// Bookmarks refer to their folder by id, so they stay in it after a rename. An unknown id changes
// nothing.
void InstapaperServer::renameFolder(std::int64_t id, std::string title) {
    std::lock_guard guard(m_lock);
    for (auto& folder : m_folders)
        if (folder.id == id)
            folder.title = title;
}

void InstapaperServer::addBookmark(Bookmark bookmark) {
    std::lock_guard guard(m_lock);
    // A bookmark with the same id is replaced, which is how a test moves one to another list. The
    // id can still be read here because std::move alone moves nothing; the contents go only with
    // the assignment.
    m_bookmarks[bookmark.id] = std::move(bookmark);
}

void InstapaperServer::removeBookmark(std::int64_t id) {
    std::lock_guard guard(m_lock);
    // Only the bookmark goes; a text set for the id stays.
    m_bookmarks.erase(id);
}

void InstapaperServer::setText(std::int64_t bookmarkId, std::string html) {
    std::lock_guard guard(m_lock);
    m_texts[bookmarkId] = std::move(html);
}

// Gives a copy, since a reference into the map would be used after the lock is released.
std::optional<InstapaperServer::Bookmark> InstapaperServer::bookmark(std::int64_t id) const {
    std::lock_guard guard(m_lock);
    auto found = m_bookmarks.find(id);
    return found == m_bookmarks.end() ? std::nullopt : std::optional(found->second);
}

std::vector<InstapaperServer::Folder> InstapaperServer::folders() const {
    std::lock_guard guard(m_lock);
    return m_folders;
}

// Gives the same response to every request on the path, by way of the handler form below.
void InstapaperServer::answerPath(std::string_view method, std::string_view path, FakeServer::Response response) {
    answerPath(method, path, [response = std::move(response)](const FakeServer::Request&) { return response; });
}

void InstapaperServer::answerPath(std::string_view method, std::string_view path, FakeServer::Handler handler) {
    std::lock_guard guard(m_lock);
    // The last override set for a method and path wins. The handler later runs with m_lock held,
    // so it should not call back into the methods here that take that lock.
    m_overrides[std::string(method) + " " + std::string(path)] = std::move(handler);
}

// Filters what the underlying server has recorded, in order, and compares the path alone. Refused
// and held requests count as well.
std::vector<FakeServer::Request> InstapaperServer::requests(std::string_view path) const {
    std::vector<FakeServer::Request> out;
    const auto full = std::string(kRoot) + std::string(path);
    for (auto& request : m_server.requests())
        if (request.path == full)
            out.push_back(std::move(request));
    return out;
}

// Counts refusals for a wrong or missing token too, not just for wrong signatures.
int InstapaperServer::badSignatures() const {
    std::lock_guard guard(m_lock);
    return m_badSignatures;
}

} // namespace tarvel::test
