#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "feeds/CoreParser_Feed.h"
#include "platform/foundation/Localization.h"
#include "platform/html/HTMLContent.h"

namespace tarvel {

namespace {

using nlohmann::json;
using Feed = CoreParser::Feed;

constexpr const char* kJSONDomain = "JSON";
enum JSONErrorCode { kNotJSON = 1, kWrongType = 2, kMissingKey = 3 };

// Walks one document and keeps the first fault with the path to it ("items[2].id"); later reads do nothing.
class Decoder final {
public:
    std::optional<Error> error;

    void string(const json& object, const char* key, const std::string& path, std::optional<std::string>& out) {
        if (const json* value = member(object, key)) {
            if (value->is_string())
                out = value->get<std::string>();
            else
                wrongType(path, key, "a string");
        }
    }

    // An id written as a number stands for its decimal text, as JSON Feed 1.1 asks readers to take it.
    void identifier(const json& object, const char* key, const std::string& path, std::optional<std::string>& out) {
        const json* value = member(object, key);
        if (value && value->is_number_integer())
            out = value->dump();
        else if (value && value->is_number_float())
            out = value->dump();
        else
            string(object, key, path, out);
    }

    void flag(const json& object, const char* key, const std::string& path, bool& out) {
        if (const json* value = member(object, key)) {
            if (value->is_boolean())
                out = value->get<bool>();
            else
                wrongType(path, key, "a boolean");
        }
    }

    void number(const json& object, const char* key, const std::string& path, std::optional<double>& out) {
        if (const json* value = member(object, key)) {
            if (value->is_number())
                out = value->get<double>();
            else
                wrongType(path, key, "a number");
        }
    }

    void author(const json& object, const char* key, const std::string& path, std::optional<Feed::Author>& out) {
        const json* value = member(object, key);
        if (!value)
            return;
        if (value->is_string()) { // "author": "Name", as feeds written by hand have it
            out = Feed::Author{.name = value->get<std::string>()};
            return;
        }
        if (!value->is_object())
            return wrongType(path, key, "an object");
        const auto at = join(path, key);
        Feed::Author author;
        string(*value, "name", at, author.name);
        string(*value, "url", at, author.url);
        string(*value, "avatar", at, author.avatar);
        out = std::move(author);
    }

    void links(const json& object, const char* key, const std::string& path,
               std::optional<std::vector<Feed::Link>>& out) {
        const json* value = member(object, key);
        if (!value)
            return;
        if (!value->is_array())
            return wrongType(path, key, "an array");
        std::vector<Feed::Link> links;
        for (std::size_t i = 0; i < value->size() && !error; ++i) {
            const auto at = join(path, key) + "[" + std::to_string(i) + "]";
            const json& item = (*value)[i];
            if (!item.is_object()) {
                fault(kWrongType, std::string("\"") + at + "\" is not an object");
                break;
            }
            std::optional<std::string> href;
            Feed::Link link;
            string(item, "href", at, href);
            if (!href && !error)
                fault(kMissingKey, std::string("\"") + at + "\" has no \"href\"");
            link.href = href.value_or("");
            string(item, "type", at, link.type);
            string(item, "rel", at, link.rel);
            links.push_back(std::move(link));
        }
        out = std::move(links);
    }

    void content(const json& object, const char* key, const std::string& path,
                 std::shared_ptr<const HTMLContent>& out) {
        const json* value = member(object, key);
        if (!value)
            return;
        auto decoded = HTMLContent::decode(*value);
        if (decoded)
            out = std::move(*decoded);
        else
            fault(kWrongType,
                  std::string("\"") + join(path, key) + "\" is no article content: " + decoded.error().message);
    }

    void entry(const json& object, const std::string& at, Feed::Entry& entry) {
        flag(object, "hashesExtId", at, entry.hashesExtId);
        string(object, "tarvel_feed_url", at, entry.tarvel_feed_url);
        identifier(object, "id", at, entry.id);
        string(object, "url", at, entry.url);
        string(object, "external_url", at, entry.external_url);
        string(object, "title", at, entry.title);
        string(object, "content_html", at, entry.content_html);
        string(object, "content_text", at, entry.content_text);
        string(object, "summary", at, entry.summary);
        string(object, "image", at, entry.image);
        string(object, "banner_image", at, entry.banner_image);
        number(object, "timestamp", at, entry.timestamp);
        string(object, "date_published", at, entry.date_published);
        string(object, "date_modified", at, entry.date_modified);
        author(object, "author", at, entry.author);
        links(object, "links", at, entry.links);
        string(object, "title_html", at, entry.title_html);
        string(object, "summary_html", at, entry.summary_html);
        string(object, "author_html", at, entry.author_html);
        content(object, "html_title", at, entry.html_title);
        content(object, "html_content", at, entry.html_content);
    }

    // Each item on its own: one that cannot be read is left out, with the first such fault kept for the log, and
    // the rest of the feed stays.
    void entries(const json& object, std::optional<std::vector<Feed::Entry>>& out, Feed::DecodeReport& report) {
        const json* value = member(object, "items");
        if (!value)
            return;
        if (!value->is_array())
            return wrongType("", "items", "an array");
        std::vector<Feed::Entry> items;
        items.reserve(value->size());
        for (std::size_t i = 0; i < value->size(); ++i) {
            const auto at = std::string("items[") + std::to_string(i) + "]";
            const json& item = (*value)[i];
            Decoder itemDecoder;
            Feed::Entry read;
            if (item.is_object())
                itemDecoder.entry(item, at, read);
            else
                itemDecoder.fault(kWrongType, std::string("\"") + at + "\" is not an object");
            if (itemDecoder.error) {
                if (report.skippedItems++ == 0)
                    report.firstFault = itemDecoder.error->detail;
                continue;
            }
            items.push_back(std::move(read));
        }
        items.shrink_to_fit();
        out = std::move(items);
    }

    void fault(int code, const std::string& what) {
        if (!error)
            error = Error{.domain = kJSONDomain,
                          .code = code,
                          .message = platform::fillingPlaceholder(
                              platform::localizedString("The document is not a valid JSON Feed: %@."), what),
                          .detail = what};
    }

private:
    static const json* member(const json& object, const char* key) {
        auto found = object.find(key);
        if (found == object.end() || found->is_null())
            return nullptr;
        return &*found;
    }

    static std::string join(const std::string& path, std::string_view key) {
        return path.empty() ? std::string(key) : path + "." + std::string(key);
    }

    void wrongType(const std::string& path, std::string_view key, const char* expected) {
        fault(kWrongType, std::string("\"") + join(path, key) + "\" is not " + expected);
    }
};

// Nesting past this is refused at once, as for XML documents.
constexpr std::size_t kMaximumDepth = 256;
// Values kept in the document tree beyond what the entry cap allows: a tree node costs some 50 to 100 bytes, so
// this bounds a document's tree near 50 MB whatever it holds.
constexpr std::size_t kMaximumValues = 500'000;

enum class Role { value, feed, items, item };

bool isFeedKey(std::string_view key) {
    static constexpr std::string_view keys[] = {
        "hashesExtId", "tarvel_url", "tarvel_since", "title", "description", "home_page_url", "feed_url", "next_url",
        "icon",        "favicon",    "author",       "items", "links",       "title_html",    "generator"};
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

bool isItemKey(std::string_view key) {
    static constexpr std::string_view keys[] = {
        "hashesExtId",    "tarvel_feed_url", "id",          "url",   "external_url", "title",
        "content_html",   "content_text",    "summary",     "image", "banner_image", "timestamp",
        "date_published", "date_modified",   "author",      "links", "title_html",   "summary_html",
        "author_html",    "html_title",      "html_content"};
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// Builds the document tree from parser events, keeping only what the reader looks at: the known keys of the feed
// and of its items, and no more than Feed::kMaximumEntries items. Everything else is read past without a node, so
// a document of empty objects costs its bytes and not a tree fifty times their size.
class DocumentBuilder final : public nlohmann::json_sax<json> {
public:
    explicit DocumentBuilder(Feed::DecodeReport& report) : m_report(report) {}

    json root;
    std::optional<Error> error;

    bool null() override { return put(json(nullptr)); }
    bool boolean(bool value) override { return put(json(value)); }
    bool number_integer(number_integer_t value) override { return put(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return put(json(value)); }
    bool string(string_t& value) override { return put(json(std::move(value))); }
    bool binary(binary_t&) override { return put(json(nullptr)); }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& key) override {
        if (m_skipping > 0)
            return true;
        auto& frame = m_stack.back();
        const bool keep = frame.role == Role::feed ? isFeedKey(key) : frame.role == Role::item ? isItemKey(key) : true;
        m_key = keep ? std::optional(std::move(key)) : std::nullopt;
        m_keyRole = frame.role == Role::feed && m_key == "items" ? Role::items : Role::value;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& exception) override {
        if (!error)
            error = Error{.domain = kJSONDomain,
                          .code = kNotJSON,
                          .message = platform::localizedString("The document is not valid JSON."),
                          .detail = "JSON parse error at byte " + std::to_string(position) + ": " + exception.what()};
        return false;
    }

private:
    struct Frame {
        json* value;
        Role role;
    };

    // Where the next value goes, or null when it is read past; an object's key is used up here.
    json* slot(bool container, Role& role) {
        if (m_skipping > 0)
            return nullptr;
        if (m_stack.empty()) {
            role = container ? Role::feed : Role::value;
            return &root;
        }
        auto& parent = m_stack.back();
        if (parent.value->is_object()) {
            if (!m_key)
                return nullptr;
            role = m_keyRole;
            auto* target = &(*parent.value)[*m_key];
            m_key.reset();
            return target;
        }
        if (parent.role == Role::items) {
            role = Role::item;
            // Past the bound an item is read aside and takes a kept one's place only if it is newer.
            if (parent.value->size() >= Feed::kMaximumEntries) {
                if (!container) {
                    ++m_report.droppedItems;
                    return nullptr;
                }
                m_pending = json();
                m_readingAside = true;
                return &m_pending;
            }
            if (!container) {
                m_newest.place(std::nullopt);
            }
        } else {
            role = Role::value;
        }
        parent.value->push_back(json());
        return &parent.value->back();
    }

    bool counted() {
        // An item read aside shares the bound with the kept ones: past what is left of it, it is read past and
        // dropped, as an item older than every kept one would be, and the document stays.
        if (m_readingAside) {
            if (m_values + ++m_pendingValues > kMaximumValues)
                abandonPending();
            return true;
        }
        if (++m_values <= kMaximumValues)
            return true;
        error =
            Error{.domain = kJSONDomain,
                  .code = kWrongType,
                  .message = platform::fillingPlaceholder(
                      platform::localizedString("The document is not a valid JSON Feed: it holds more than %@ values."),
                      platform::localizedDecimal(kMaximumValues)),
                  .detail = "too many values"};
        return false;
    }

    bool put(json value) {
        Role role = Role::value;
        if (json* target = slot(false, role)) {
            *target = std::move(value);
            return counted();
        }
        return true;
    }

    bool open(bool object) {
        if (++m_depth > kMaximumDepth) {
            error = Error{.domain = kJSONDomain,
                          .code = kWrongType,
                          .message = platform::fillingPlaceholder(
                              platform::localizedString(
                                  "The document is not a valid JSON Feed: it nests values deeper than %@ levels."),
                              platform::localizedDecimal(kMaximumDepth)),
                          .detail = "excessive depth"};
            return false;
        }
        Role role = Role::value;
        json* target = slot(true, role);
        if (!target) {
            ++m_skipping;
            return true;
        }
        *target = object ? json::object() : json::array(); // only now: most of a hostile document is read past
        // Only the root object is the feed, and only the objects of its items list are items.
        m_stack.push_back({target, object ? (role == Role::feed || role == Role::item ? role : Role::value) : role});
        return counted();
    }

    bool close() {
        --m_depth;
        if (m_skipping > 0) {
            --m_skipping;
        } else if (!m_stack.empty()) {
            if (m_stack.back().role == Role::item && m_stack.size() >= 2 &&
                m_stack[m_stack.size() - 2].role == Role::items)
                placeItem(*m_stack.back().value, *m_stack[m_stack.size() - 2].value);
            m_stack.pop_back();
        }
        return true;
    }

public:
    // The kept items back in document order, once the document is read.
    void restoreDocumentOrder() {
        auto found = root.is_object() ? root.find("items") : root.end();
        if (m_newest.dropped() == 0 || found == root.end() || !found->is_array())
            return;
        json ordered = json::array();
        for (const auto position : m_newest.documentOrder())
            ordered.push_back(std::move((*found)[position]));
        *found = std::move(ordered);
    }

private:
    static std::optional<double> dateOf(const json& item) {
        Feed::Entry dates;
        for (auto [key, field] : {std::pair{"date_published", &Feed::Entry::date_published},
                                  {"date_modified", &Feed::Entry::date_modified}}) {
            if (auto found = item.is_object() ? item.find(key) : item.end(); found != item.end() && found->is_string())
                dates.*field = found->get<std::string>();
        }
        return Feed::Newest::dateOf(dates);
    }

    // The values a kept subtree was counted for: one per node.
    static std::size_t valuesIn(const json& value) {
        std::size_t count = 1;
        if (value.is_structured())
            for (const auto& child : value)
                count += valuesIn(child);
        return count;
    }

    static bool isReadable(const json& item) {
        Decoder decoder;
        Feed::Entry entry;
        decoder.entry(item, "items", entry);
        return !decoder.error;
    }

    // The item read aside goes, and what is left of it is read past.
    void abandonPending() {
        std::size_t open = 0;
        while (!m_stack.empty() && m_readingAside) {
            const bool itemFrame = m_stack.back().value == &m_pending;
            m_stack.pop_back();
            ++open;
            if (itemFrame)
                break;
        }
        m_skipping += open;
        m_key.reset();
        dropPending();
    }

    void dropPending() {
        ++m_report.droppedItems;
        m_pending = json();
        m_pendingValues = 0;
        m_readingAside = false;
    }

    // An item just read takes its place among the kept ones: its own at the end while there is room, or a lower
    // one's, or none. One read aside that could not be read as an item takes no kept one's place.
    void placeItem(json& item, json& items) {
        const bool aside = &item == &m_pending;
        if (aside && !isReadable(item)) {
            dropPending();
            return;
        }
        const auto position = m_newest.place(dateOf(item));
        if (aside) {
            if (position) {
                m_values = m_values + m_pendingValues - valuesIn(items[*position]);
                items[*position] = std::move(m_pending);
            }
            dropPending();
        }
    }

    Feed::DecodeReport& m_report;
    Feed::Newest m_newest;
    json m_pending; // an item past the bound, read before it is placed
    std::size_t m_pendingValues = 0;
    bool m_readingAside = false;
    std::vector<Frame> m_stack;
    std::optional<std::string> m_key;
    Role m_keyRole = Role::value;
    std::size_t m_skipping = 0; // open containers being read past
    std::size_t m_depth = 0;
    std::size_t m_values = 0;
};

bool isNumberStart(char c) {
    return c == '-' || (c >= '0' && c <= '9');
}

bool isNumberPart(char c) {
    return isNumberStart(c) || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Calls `visit` with the offset and length of every number token outside strings.
template <typename Visit> void forEachNumber(std::string_view text, Visit visit) {
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (isNumberStart(c)) {
            std::size_t end = i;
            while (end < text.size() && isNumberPart(text[end]))
                ++end;
            if (!visit(i, end - i))
                return;
            i = end - 1;
        }
    }
}

// The power of ten of a number token's leading digit, roughly: enough to tell overflow from underflow.
long decimalMagnitude(std::string_view token) {
    std::size_t i = token.starts_with('-') ? 1 : 0;
    long magnitude = 0;
    bool leading = true;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        if (token[i] != '0')
            leading = false;
        if (!leading)
            ++magnitude;
    }
    if (i < token.size() && token[i] == '.')
        for (++i; i < token.size() && token[i] >= '0' && token[i] <= '9' && leading; ++i, --magnitude)
            leading = token[i] == '0';
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        long exponent = 0;
        std::from_chars(token.data() + i + (token[i + 1] == '+' ? 2 : 1), token.data() + token.size(), exponent);
        magnitude += exponent;
    }
    return magnitude;
}

// Whether a token overflows a double: such a number stops the JSON parser, while it loses only its own field here.
bool overflows(std::string_view token) {
    if (token.size() < 4) // "9e9" is the most three characters can say
        return false;
    double value = 0;
    const auto [end, status] = std::from_chars(token.data(), token.data() + token.size(), value);
    return status == std::errc::result_out_of_range && decimalMagnitude(token) > 0;
}

bool hasOverflowingNumber(std::string_view text) {
    bool found = false;
    forEachNumber(text, [&](std::size_t at, std::size_t length) {
        found = overflows(text.substr(at, length));
        return !found;
    });
    return found;
}

// The text with each overflowing number written as null, padded to its length.
std::string withOverflowingNumbersAsNull(std::string_view text) {
    std::string out(text);
    forEachNumber(text, [&](std::size_t at, std::size_t length) {
        if (overflows(text.substr(at, length)))
            out.replace(at, length, "null" + std::string(length - 4, ' '));
        return true;
    });
    return out;
}

void put(json& object, const char* key, const std::optional<std::string>& value) {
    if (value)
        object[key] = *value;
}

json encodeAuthor(const Feed::Author& author) {
    json object = json::object();
    put(object, "name", author.name);
    put(object, "url", author.url);
    put(object, "avatar", author.avatar);
    return object;
}

json encodeLinks(const std::vector<Feed::Link>& links) {
    json array = json::array();
    for (const auto& link : links) {
        json object = {{"href", link.href}};
        put(object, "type", link.type);
        put(object, "rel", link.rel);
        array.push_back(std::move(object));
    }
    return array;
}

json encodeEntry(const Feed::Entry& entry) {
    json object = {{"hashesExtId", entry.hashesExtId}};
    put(object, "tarvel_feed_url", entry.tarvel_feed_url);
    put(object, "id", entry.id);
    put(object, "url", entry.url);
    put(object, "external_url", entry.external_url);
    put(object, "title", entry.title);
    put(object, "content_html", entry.content_html);
    put(object, "content_text", entry.content_text);
    put(object, "summary", entry.summary);
    put(object, "image", entry.image);
    put(object, "banner_image", entry.banner_image);
    if (entry.timestamp)
        object["timestamp"] = *entry.timestamp;
    put(object, "date_published", entry.date_published);
    put(object, "date_modified", entry.date_modified);
    if (entry.author)
        object["author"] = encodeAuthor(*entry.author);
    if (entry.links)
        object["links"] = encodeLinks(*entry.links);
    put(object, "title_html", entry.title_html);
    put(object, "summary_html", entry.summary_html);
    put(object, "author_html", entry.author_html);
    if (entry.html_title)
        object["html_title"] = entry.html_title->encode();
    if (entry.html_content)
        object["html_content"] = entry.html_content->encode();
    return object;
}

} // namespace

Result<Feed> Feed::decode(std::string_view text, DecodeReport* report) {
    DecodeReport local;
    auto& notes = report ? *report : local;
    std::string finite;
    if (hasOverflowingNumber(text)) {
        finite = withOverflowingNumbersAsNull(text);
        text = finite;
    }
    DocumentBuilder builder(notes);
    const bool parsed = json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, false);
    finite.clear();
    finite.shrink_to_fit();
    if (builder.error)
        return fail(std::move(*builder.error));
    builder.restoreDocumentOrder();
    if (!parsed)
        return fail(Error{.domain = kJSONDomain,
                          .code = kNotJSON,
                          .message = platform::localizedString("The document is not valid JSON."),
                          .detail = "JSON parse error"});
    return decode(builder.root, &notes);
}

Result<Feed> Feed::decode(const json& object, DecodeReport* report) {
    DecodeReport local;
    auto& notes = report ? *report : local;
    if (!object.is_object()) {
        Decoder decoder;
        decoder.fault(kWrongType, "the document is not a JSON object");
        return fail(*decoder.error);
    }
    Feed feed;
    // A feed-level value of the wrong type loses that field only.
    auto field = [&](auto& target, auto read) {
        Decoder decoder;
        read(decoder);
        if (!decoder.error)
            return;
        target = {};
        if (notes.droppedFields++ == 0 && !notes.firstFault)
            notes.firstFault = decoder.error->detail;
    };
    field(feed.hashesExtId, [&](Decoder& d) { d.flag(object, "hashesExtId", "", feed.hashesExtId); });
    field(feed.tarvel_url, [&](Decoder& d) { d.string(object, "tarvel_url", "", feed.tarvel_url); });
    field(feed.tarvel_since, [&](Decoder& d) { d.string(object, "tarvel_since", "", feed.tarvel_since); });
    field(feed.title, [&](Decoder& d) { d.string(object, "title", "", feed.title); });
    field(feed.description, [&](Decoder& d) { d.string(object, "description", "", feed.description); });
    field(feed.home_page_url, [&](Decoder& d) { d.string(object, "home_page_url", "", feed.home_page_url); });
    field(feed.feed_url, [&](Decoder& d) { d.string(object, "feed_url", "", feed.feed_url); });
    field(feed.next_url, [&](Decoder& d) { d.string(object, "next_url", "", feed.next_url); });
    field(feed.icon, [&](Decoder& d) { d.string(object, "icon", "", feed.icon); });
    field(feed.favicon, [&](Decoder& d) { d.string(object, "favicon", "", feed.favicon); });
    field(feed.author, [&](Decoder& d) { d.author(object, "author", "", feed.author); });
    field(feed.links, [&](Decoder& d) { d.links(object, "links", "", feed.links); });
    field(feed.title_html, [&](Decoder& d) { d.string(object, "title_html", "", feed.title_html); });
    field(feed.generator, [&](Decoder& d) { d.string(object, "generator", "", feed.generator); });
    // Without a list of items there is nothing to keep.
    Decoder items;
    items.entries(object, feed.items, notes);
    if (items.error)
        return fail(*items.error);
    return feed;
}

json Feed::encode() const {
    json object = {{"hashesExtId", hashesExtId}};
    put(object, "tarvel_url", tarvel_url);
    put(object, "tarvel_since", tarvel_since);
    put(object, "title", title);
    put(object, "description", description);
    put(object, "home_page_url", home_page_url);
    put(object, "feed_url", feed_url);
    put(object, "next_url", next_url);
    put(object, "icon", icon);
    put(object, "favicon", favicon);
    if (author)
        object["author"] = encodeAuthor(*author);
    if (items) {
        json array = json::array();
        for (const auto& entry : *items)
            array.push_back(encodeEntry(entry));
        object["items"] = std::move(array);
    }
    if (links)
        object["links"] = encodeLinks(*links);
    put(object, "title_html", title_html);
    put(object, "generator", generator);
    return object;
}

} // namespace tarvel
