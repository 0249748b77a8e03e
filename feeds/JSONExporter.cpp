#include "feeds/JSONExporter.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "platform/foundation/Localization.h"
#include "platform/html/HTMLContent.h"
#include "platform/text/URLString.h"

namespace tarvel {
namespace {

using nlohmann::json;

Error unreadable(std::string detail) {
    return {.domain = kJSONImportErrorDomain,
            .code = 1,
            .message = platform::localizedString("The file is not a valid import document."),
            .detail = std::move(detail)};
}

// One object of the document with its place in it. Each read gives a value or, once the object has a fault, a
// default; the first fault is kept, naming the member, and decides the whole document.
class Members {
public:
    Members(const json& object, std::string path) : m_object(object), m_path(std::move(path)) {}

    const std::optional<Error>& fault() const { return m_fault; }

    std::string string(const char* key) { return required(key, &json::is_string, "a string").get<std::string>(); }
    bool boolean(const char* key) { return required(key, &json::is_boolean, "true or false").get<bool>(); }
    double number(const char* key) { return required(key, &json::is_number, "a number").get<double>(); }
    std::optional<std::string> optionalString(const char* key) {
        const json* value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_string())
            return wrongType(key, "a string"), std::nullopt;
        return value->get<std::string>();
    }
    std::set<std::string> strings(const char* key) {
        const json& value = required(key, &json::is_array, "an array");
        std::set<std::string> out;
        for (std::size_t index = 0; index < value.size(); ++index) {
            if (!value[index].is_string())
                return wrongType((std::string(key) + "[" + std::to_string(index) + "]").c_str(), "a string"), out;
            out.insert(value[index].get<std::string>());
        }
        return out;
    }
    std::shared_ptr<const HTMLContent> content(const char* key) {
        const json* value = find(key);
        if (!value)
            return nullptr;
        auto decoded = HTMLContent::decode(*value);
        if (!decoded)
            return setFault(member(key) + ": " + decoded.error().detail), nullptr;
        return std::move(*decoded);
    }

    // The member, null counting as missing.
    const json* find(const char* key) const {
        auto found = m_object.find(key);
        return found == m_object.end() || found->is_null() ? nullptr : &*found;
    }

private:
    const json& required(const char* key, bool (json::*isType)() const noexcept, const char* type) {
        const json* value = find(key);
        if (!value)
            return setFault(member(key) + " is missing"), placeholder(type);
        if (!(value->*isType)())
            return wrongType(key, type), placeholder(type);
        return *value;
    }
    // A value of the asked type, so that reading on after a fault stays harmless.
    static const json& placeholder(const char* type) {
        static const json kString = "", kBoolean = false, kNumber = 0.0, kArray = json::array();
        std::string_view name = type;
        if (name == "a string")
            return kString;
        if (name == "true or false")
            return kBoolean;
        if (name == "a number")
            return kNumber;
        return kArray;
    }
    void wrongType(const char* key, const char* type) { setFault(member(key) + " is not " + type); }
    void setFault(std::string detail) {
        if (!m_fault)
            m_fault = unreadable(std::move(detail));
    }
    std::string member(const char* key) const { return m_path.empty() ? key : m_path + "." + key; }

    const json& m_object;
    std::string m_path;
    std::optional<Error> m_fault;
};

Result<JSONExporter::Subscription> readSubscription(const json& value, std::string path) {
    if (!value.is_object())
        return fail(unreadable(path + " is not an object"));
    Members members(value, std::move(path));
    JSONExporter::Subscription subscription{.url = members.string("url"),
                                            .type = members.string("type"),
                                            .link = members.optionalString("link"),
                                            .title = members.string("title"),
                                            .listed = members.boolean("listed"),
                                            .folders = members.strings("folders")};
    if (members.fault())
        return fail(*members.fault());
    return subscription;
}

Result<JSONExporter::Article> readArticle(const json& value, std::string path) {
    if (!value.is_object())
        return fail(unreadable(path + " is not an object"));
    Members members(value, std::move(path));
    JSONExporter::Article article{.id = members.string("id"),
                                  .subscription = members.string("subscription"),
                                  .published = members.number("published"),
                                  .link = members.optionalString("link"),
                                  .title = members.string("title"),
                                  .author = members.optionalString("author"),
                                  .author_html = members.optionalString("author_html"),
                                  .html = members.string("html"),
                                  .html_title = members.content("html_title"),
                                  .html_content = members.content("html_content")};
    if (members.fault())
        return fail(*members.fault());
    return article;
}

} // namespace

std::string JSONExporter::Article::feedExtId() const {
    return removingSchemeAndWWW(subscription);
}

std::optional<std::string> JSONExporter::Article::thumbnail() const {
    if (!html_content || html_content->images().empty())
        return std::nullopt;
    return html_content->images().front().main;
}

namespace {

// Deeper than any document the exporter writes (an article's HTML record is a handful of levels); the tree of a
// deeper one would cost about forty times its bytes before it could be refused.
constexpr std::size_t kMaximumNesting = 64;

// Whether the document's arrays and objects nest deeper than kMaximumNesting, read past its strings.
bool nestsTooDeep(std::string_view data) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaximumNesting)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace

Result<JSONExporter::JSON> JSONExporter::JSON::decode(std::string_view data) {
    if (nestsTooDeep(data))
        return fail(unreadable("nested deeper than " + std::to_string(kMaximumNesting) + " levels"));
    json document = json::parse(data, nullptr, false);
    if (document.is_discarded())
        return fail(unreadable("not JSON"));
    if (!document.is_object())
        return fail(unreadable("the document is not an object"));
    Members top(document, "");
    const json* subscriptions = top.find("subscriptions");
    const json* starred = top.find("starred");
    if (!subscriptions || !subscriptions->is_object())
        return fail(unreadable("subscriptions is missing or not an object"));
    if (!starred || !starred->is_array())
        return fail(unreadable("starred is missing or not an array"));

    JSON result;
    for (const auto& [name, value] : subscriptions->items()) {
        auto subscription = readSubscription(value, "subscriptions." + name);
        if (!subscription)
            return fail(subscription.error());
        result.subscriptions.emplace(name, std::move(*subscription));
    }
    result.starred.reserve(starred->size());
    for (std::size_t index = 0; index < starred->size(); ++index) {
        auto article = readArticle((*starred)[index], "starred[" + std::to_string(index) + "]");
        if (!article)
            return fail(article.error());
        result.starred.push_back(std::move(*article));
    }
    return result;
}

} // namespace tarvel
