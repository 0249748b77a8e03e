/*
 * Answers the Feed Wrangler API from memory, so that a client can sign in, list, read and change
 * an account over HTTP. The constructor registers the handlers; all but the sign-in go through
 * route(), which takes m_lock and checks the token before it runs a body, so the bodies use the
 * maps directly. The account setters and getters take the same lock, which lets a test change or
 * inspect state between requests. Parameters arrive as optional text, and the small parsers treat
 * an unreadable value like an absent one. Answers built here pass through envelope(), which tells
 * a refusal by "result" rather than by the HTTP status.
 */
#include "services/feedwrangler/testsupport/FeedWranglerServer.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tarvel::test {

namespace {

using OrderedJSON = nlohmann::ordered_json;

// The application's built-in client key, which the sign-in must carry.
constexpr const char* kClientKey = "b91c0e57a4d3f8260e1b7c94a5d20f3e";

// The whole text must be a decimal number: "42" gives 42, "42x" and a missing parameter give
// nothing.
std::optional<std::int64_t> number(const std::optional<std::string>& text) {
    // Empty text needs its own test: strtoll would stop at the terminator at once, and the check
    // of *end below would take that for a valid 0.
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    const auto value = std::strtoll(text->c_str(), &end, 10);
    return *end == '\0' ? std::optional(value) : std::nullopt;
}

// Only the exact lowercase words count. "True" or "1" gives nothing, which listIds() takes as no
// filter and updateItem() as no change.
std::optional<bool> flag(const std::optional<std::string>& text) {
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    return std::nullopt;
}

// Reads a comma-separated list, dropping pieces that are no number and keeping order and
// duplicates: "5,,x,7" gives 5 and 7.
std::vector<std::int64_t> idList(const std::optional<std::string>& text) {
    std::vector<std::int64_t> out;
    if (!text)
        return out;
    std::size_t start = 0;
    while (start <= text->size()) {
        // Without a further comma, find() gives npos, which min() turns into the text's length.
        // The last piece then ends there, and start becomes size + 1, which ends the loop.
        const auto comma = std::min(text->find(',', start), text->size());
        if (auto id = number(text->substr(start, comma - start)))
            out.push_back(*id);
        start = comma + 1;
    }
    return out;
}

FakeServer::Response notAuthorized() {
    return FeedWranglerServer::envelope(OrderedJSON::object(), "failure", "Not Authorized");
}

} // namespace

// The members must be a JSON object, possibly an empty one. ordered_json keeps insertion order, so
// "error" and "result" follow the caller's members unless those already hold the key, in which
// case the value is replaced in place.
FakeServer::Response FeedWranglerServer::envelope(OrderedJSON members, std::string_view result,
                                                  std::optional<std::string> error, int status) {
    // The key is present on success too, as null.
    members["error"] = error ? OrderedJSON(*error) : OrderedJSON(nullptr);
    members["result"] = result;
    return FakeServer::Response{.status = status, .body = members.dump(), .contentType = "application/json"};
}

FeedWranglerServer::FeedWranglerServer(FakeServer::Connections connections) : m_server(connections) {
    // Registered on the server directly rather than through route(), since a client has no token
    // before it signs in. authorize() reads constants alone, so it needs no lock either.
    m_server.handle("POST", "/api/v2/users/authorize",
                    [this](const FakeServer::Request& request) { return authorize(request); });
    route("GET", "subscriptions/list", [this](const FakeServer::Request&) {
        // Starting from array() makes an account without feeds answer [] instead of null. The map
        // yields the feeds by ascending id.
        auto feeds = OrderedJSON::array();
        for (const auto& [id, feed] : m_feeds)
            feeds.push_back(feedJSON(feed));
        return envelope({{"feeds", std::move(feeds)}});
    });
    route("GET", "streams/list", [this](const FakeServer::Request&) {
        auto streams = OrderedJSON::array();
        for (const auto& stream : m_streams)
            streams.push_back({{"title", stream.title},
                               {"stream_id", stream.id},
                               {"all_feeds", true},
                               {"only_unread", false},
                               {"search_term", nullptr},
                               {"feeds", OrderedJSON::array()}});
        return envelope({{"streams", std::move(streams)}});
    });
    route("GET", "streams/stream_item_ids", [this](const FakeServer::Request& request) {
        const auto id = number(request.parameter("stream_id"));
        // A missing or unreadable id matches no stream and ends in the failure below. If two
        // streams share an id, the first one added answers.
        auto found = std::find_if(m_streams.begin(), m_streams.end(),
                                  [&](const Stream& stream) { return id && stream.id == *id; });
        if (found == m_streams.end())
            return envelope(OrderedJSON::object(), "failure", "Stream not found");
        auto ids = OrderedJSON::array();
        // The ids come straight from the stream and are not looked up in m_items, so a stream may
        // list an item that getItems() then leaves out.
        for (const auto item : found->items)
            ids.push_back({{"feed_item_id", item}, {"published_at", 0}, {"updated_at", 0}});
        // Braced lists are evaluated left to right, so "count" is taken before the array is moved
        // away. Swapping the two members would break the count.
        return envelope({{"count", ids.size()}, {"feed_items", std::move(ids)}});
    });
    route("GET", "feed_items/list_ids", [this](const FakeServer::Request& request) { return listIds(request); });
    route("POST", "feed_items/get", [this](const FakeServer::Request& request) { return getItems(request); });
    route("POST", "feed_items/update", [this](const FakeServer::Request& request) { return updateItem(request); });
    // Marks just the ids listed in the request. Unknown ids are skipped, and the answer is a
    // success even if nothing changed.
    route("POST", "feed_items/mark_all_read", [this](const FakeServer::Request& request) {
        for (const auto id : idList(request.parameter("feed_item_ids")))
            if (auto found = m_items.find(id); found != m_items.end())
                found->second.read = true;
        return envelope(OrderedJSON::object());
    });
    route("POST", "subscriptions/add_feed_and_wait",
          [this](const FakeServer::Request& request) { return addFeedAndWait(request); });
    route("POST", "subscriptions/remove_feed", [this](const FakeServer::Request& request) {
        const auto id = number(request.parameter("feed_id"));
        // The test of id comes first, so an unreadable id is never dereferenced; erase() returns 0
        // for an unknown feed.
        if (!id || !m_feeds.erase(*id))
            return envelope(OrderedJSON::object(), "failure", "Feed not found");
        // The feed's items go with it, but streams keep their ids, which from then on find no
        // item.
        std::erase_if(m_items, [&](const auto& entry) { return entry.second.feed == *id; });
        return envelope(OrderedJSON::object());
    });
    route("POST", "subscriptions/rename_feed", [this](const FakeServer::Request& request) {
        const auto id = number(request.parameter("feed_id"));
        auto found = id ? m_feeds.find(*id) : m_feeds.end();
        if (found == m_feeds.end())
            return envelope(OrderedJSON::object(), "failure", "Feed not found");
        // A request without "feed_name" empties the title. Items store no feed name of their own,
        // so the new title shows in their next answers as well.
        found->second.title = request.parameter("feed_name").value_or("");
        return envelope({{"feed", feedJSON(found->second)}});
    });
}

// The path is relative to the API root and has no leading slash.
void FeedWranglerServer::route(std::string method, std::string path, Body body) {
    m_server.handle(std::move(method), "/api/v2/" + path,
                    [this, body = std::move(body)](const FakeServer::Request& request) {
                        // The lock is held for the whole body and is not recursive, so a body must
                        // not call feed(), item(), addFeed() or another member that locks: the
                        // thread would wait for itself.
                        std::lock_guard guard(m_lock);
                        // An absent parameter compares unequal to the token, so a request without
                        // one is refused here as well.
                        if (request.parameter("access_token") != kToken)
                            return notAuthorized();
                        return body(request);
                    });
}

std::string FeedWranglerServer::apiBase() const {
    return m_server.url("/api/v2/");
}

// All three values must match exactly, and the failure does not say which one differed.
FakeServer::Response FeedWranglerServer::authorize(const FakeServer::Request& request) const {
    if (request.parameter("email") != kEmail || request.parameter("password") != kPassword ||
        request.parameter("client_key") != kClientKey)
        return envelope(OrderedJSON::object(), "failure", "Authentication failed");
    return envelope({{"access_token", kToken},
                     {"user", {{"email", kEmail}, {"user_id", 17}, {"expires_at", nullptr}}},
                     {"error", nullptr}});
}

// A feed with an id already present replaces the earlier one; addItem() does the same for items.
void FeedWranglerServer::addFeed(Feed feed) {
    std::lock_guard guard(m_lock);
    m_feeds[feed.id] = std::move(feed);
}

void FeedWranglerServer::addItem(Item item) {
    std::lock_guard guard(m_lock);
    m_items[item.id] = std::move(item);
}

// Streams are appended without a check for duplicates, and their order here is the order in which
// they are listed.
void FeedWranglerServer::addStream(Stream stream) {
    std::lock_guard guard(m_lock);
    m_streams.push_back(std::move(stream));
}

// Returns a copy, because a server thread may change or erase the entry as soon as the lock is
// released. item() does the same.
std::optional<FeedWranglerServer::Feed> FeedWranglerServer::feed(std::int64_t id) const {
    std::lock_guard guard(m_lock);
    auto found = m_feeds.find(id);
    return found == m_feeds.end() ? std::nullopt : std::optional(found->second);
}

std::optional<FeedWranglerServer::Item> FeedWranglerServer::item(std::int64_t id) const {
    std::lock_guard guard(m_lock);
    auto found = m_items.find(id);
    return found == m_items.end() ? std::nullopt : std::optional(found->second);
}

// The URL is compared as exact text. addFeedAndWait() looks here before it searches the known
// feeds, so a refused URL fails even when its feed is already in the account.
void FeedWranglerServer::refuseFeedURL(std::string url) {
    std::lock_guard guard(m_lock);
    m_refusedURLs.insert(std::move(url));
}

void FeedWranglerServer::answerPath(std::string_view method, std::string_view path, FakeServer::Response response) {
    m_server.respond(std::string(method), "/api/v2/" + std::string(path), std::move(response));
}

// The handler is registered without route()'s wrapper, so it runs with neither the token check nor
// m_lock. It may therefore call the locking members, and must do its own check if the token
// matters.
void FeedWranglerServer::answerPath(std::string_view method, std::string_view path, FakeServer::Handler handler) {
    m_server.handle(std::string(method), "/api/v2/" + std::string(path), std::move(handler));
}

// Compares the whole path, so "feed_items/get" does not also collect longer paths that begin with
// it.
std::vector<FakeServer::Request> FeedWranglerServer::requests(std::string_view path) const {
    std::vector<FakeServer::Request> out;
    const auto full = "/api/v2/" + std::string(path);
    for (auto& request : m_server.requests())
        if (request.path == full)
            out.push_back(std::move(request));
    return out;
}

// Each filter applies only when its parameter is readable, and those present must all hold. The
// pointers collected into m_items stay valid because route() holds the lock for the whole call.
FakeServer::Response FeedWranglerServer::listIds(const FakeServer::Request& request) const {
    const auto read = flag(request.parameter("read"));
    const auto starred = flag(request.parameter("starred"));
    const auto since = number(request.parameter("published_since"));
    const auto limit = number(request.parameter("limit")).value_or(100);
    const auto offset = number(request.parameter("offset")).value_or(0);
    std::vector<const Item*> matching;
    for (const auto& [id, item] : m_items)
        if ((!read || item.read == *read) && (!starred || item.starred == *starred) &&
            (!since || item.publishedAt >= static_cast<double>(*since)))
            matching.push_back(&item);
    // Newest first, as the service lists them.
    std::sort(matching.begin(), matching.end(), [](const Item* a, const Item* b) {
        // The id breaks ties between equal times. std::sort promises no order for equal elements,
        // so without it an item could move between pages and be listed twice or missed.
        return a->publishedAt != b->publishedAt ? a->publishedAt > b->publishedAt : a->id > b->id;
    });
    auto ids = OrderedJSON::array();
    // Both bounds are needed for a short last page: with 250 matches, offset 200 and limit 100,
    // indexes 200 to 249 are sent. Offset 250 gives an empty list, still a success.
    for (auto index = offset; index < static_cast<std::int64_t>(matching.size()) && index < offset + limit; ++index)
        ids.push_back(
            {{"feed_item_id", matching[static_cast<std::size_t>(index)]->id},
             {"published_at", static_cast<std::int64_t>(matching[static_cast<std::size_t>(index)]->publishedAt)},
             {"updated_at", 0}});
    // "count" is the size of this page, not the number of matches.
    return envelope({{"count", ids.size()}, {"feed_items", std::move(ids)}});
}

// Items come in the order of the requested ids, a repeated id twice. Unknown ids are left out
// without a failure, so the answer can be shorter than the request.
FakeServer::Response FeedWranglerServer::getItems(const FakeServer::Request& request) const {
    auto items = OrderedJSON::array();
    for (const auto id : idList(request.parameter("feed_item_ids")))
        if (auto found = m_items.find(id); found != m_items.end())
            items.push_back(itemJSON(found->second));
    return envelope({{"count", items.size()}, {"feed_items", std::move(items)}});
}

FakeServer::Response FeedWranglerServer::updateItem(const FakeServer::Request& request) {
    const auto id = number(request.parameter("feed_item_id"));
    auto found = id ? m_items.find(*id) : m_items.end();
    if (found == m_items.end())
        return envelope(OrderedJSON::object(), "failure", "Feed item not found");
    // Each mark changes only if its parameter is readable, so a request with "starred" alone
    // leaves the read mark as it was. The answer carries the item after both changes.
    if (auto read = flag(request.parameter("read")))
        found->second.read = *read;
    if (auto starred = flag(request.parameter("starred")))
        found->second.starred = *starred;
    return envelope({{"feed_item", itemJSON(found->second)}});
}

FakeServer::Response FeedWranglerServer::addFeedAndWait(const FakeServer::Request& request) {
    const auto url = request.parameter("feed_url").value_or("");
    if (url.empty() || m_refusedURLs.contains(url))
        return envelope(OrderedJSON::object(), "failure", "Could not find a feed at that address");
    // Adding a known URL again answers with the existing feed and its id, and creates nothing.
    for (const auto& [id, feed] : m_feeds)
        if (feed.feedURL == url)
            return envelope({{"feed", feedJSON(feed)}});
    // Ids count up from 9000: the first new feed gets 9000, the next 9001. The counter does not
    // look at m_feeds, so ids given to addFeed() should stay out of that range.
    Feed feed{.id = m_nextFeedId++, .title = "Feed at " + url, .feedURL = url, .siteURL = ""};
    m_feeds[feed.id] = feed;
    return envelope({{"feed", feedJSON(feed)}});
}

OrderedJSON FeedWranglerServer::feedJSON(const Feed& feed) const {
    OrderedJSON out{{"title", feed.title}, {"feed_id", feed.id}, {"feed_url", feed.feedURL}};
    // An empty site URL is sent as null, which is what a feed made by addFeedAndWait() gets.
    out["site_url"] = feed.siteURL.empty() ? OrderedJSON(nullptr) : OrderedJSON(feed.siteURL);
    return out;
}

OrderedJSON FeedWranglerServer::itemJSON(const Item& item) const {
    auto feed = m_feeds.find(item.feed);
    return OrderedJSON{{"feed_item_id", item.id},
                       {"published_at", static_cast<std::int64_t>(item.publishedAt)},
                       {"created_at", static_cast<std::int64_t>(item.publishedAt)},
                       {"version_key", 0},
                       {"updated_at", static_cast<std::int64_t>(item.publishedAt)},
                       {"url", item.url},
                       {"title", item.title},
                       {"starred", item.starred},
                       {"read", item.read},
                       {"author", item.author},
                       {"body", item.body},
                       {"feed_id", item.feed},
                       {"feed_name", feed == m_feeds.end() ? std::string() : feed->second.title}};
}

} // namespace tarvel::test
