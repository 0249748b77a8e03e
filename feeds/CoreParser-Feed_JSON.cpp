#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "feeds/CoreParser-Feed.h"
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
        string(object, "id", at, entry.id);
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

    void entries(const json& object, std::optional<std::vector<Feed::Entry>>& out) {
        const json* value = member(object, "items");
        if (!value)
            return;
        if (!value->is_array())
            return wrongType("", "items", "an array");
        std::vector<Feed::Entry> items;
        items.reserve(value->size());
        for (std::size_t i = 0; i < value->size() && !error; ++i) {
            const auto at = std::string("items[") + std::to_string(i) + "]";
            const json& item = (*value)[i];
            if (!item.is_object()) {
                fault(kWrongType, std::string("\"") + at + "\" is not an object");
                break;
            }
            items.emplace_back();
            entry(item, at, items.back());
        }
        out = std::move(items);
    }

    void fault(int code, const std::string& what) {
        if (!error)
            error = Error{.domain = kJSONDomain,
                          .code = code,
                          .message = std::string("The document is not a valid JSON Feed: ") + what + ".",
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

Result<Feed> Feed::decode(std::string_view text) {
    auto document = json::parse(text, nullptr, false);
    if (document.is_discarded())
        return fail(Error{.domain = kJSONDomain,
                          .code = kNotJSON,
                          .message = "The document is not valid JSON.",
                          .detail = "JSON parse error"});
    return decode(document);
}

Result<Feed> Feed::decode(const json& object) {
    Decoder decoder;
    if (!object.is_object()) {
        decoder.fault(kWrongType, "the document is not a JSON object");
        return fail(*decoder.error);
    }
    Feed feed;
    decoder.flag(object, "hashesExtId", "", feed.hashesExtId);
    decoder.string(object, "tarvel_url", "", feed.tarvel_url);
    decoder.string(object, "tarvel_since", "", feed.tarvel_since);
    decoder.string(object, "title", "", feed.title);
    decoder.string(object, "description", "", feed.description);
    decoder.string(object, "home_page_url", "", feed.home_page_url);
    decoder.string(object, "feed_url", "", feed.feed_url);
    decoder.string(object, "next_url", "", feed.next_url);
    decoder.string(object, "icon", "", feed.icon);
    decoder.string(object, "favicon", "", feed.favicon);
    decoder.author(object, "author", "", feed.author);
    decoder.entries(object, feed.items);
    decoder.links(object, "links", "", feed.links);
    decoder.string(object, "title_html", "", feed.title_html);
    decoder.string(object, "generator", "", feed.generator);
    if (decoder.error)
        return fail(*decoder.error);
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
