/*
 * Converts account records to JSON and back. Encoding builds an object in each record's toJson.
 * Decoding takes text through parsed() to a fromJson, which reads its keys through a Members
 * object and ends in finished(), the point where either the record or the first fault comes out.
 * Once a fault is kept, later reads return empty values, so a fromJson needs no checks between its
 * reads. A nested record's fault is passed up to the Members around it, so one bad article fails
 * the whole content document.
 */
#include "store/User_Backup.h"

#include <utility>

#include "platform/foundation/Localization.h"
#include "store/Service.h"

namespace tarvel {
namespace {

using nlohmann::json;

// The members of one object; the first wrong or missing required member is kept and fails the record.
class Members {
public:
    // Keeps a reference to the object and a view of the record name, so both must outlive this
    // reader. A value that is not an object faults here, and every later read then returns early.
    Members(const json& object, std::string_view record) : m_object(object), m_record(record) {
        if (!object.is_object())
            fault("is not an object");
    }

    const std::optional<Error>& fault() const { return m_fault; }

    // The empty string returned on a fault is only a placeholder: finished() drops the record that
    // holds it.
    std::string string(const char* key) {
        const json* value = required(key, &json::is_string, "a string");
        return value ? value->get<std::string>() : std::string();
    }
    bool boolean(const char* key) {
        const json* value = required(key, &json::is_boolean, "true or false");
        return value && value->get<bool>();
    }
    // A number written with a fraction is refused even when it is whole: 1 is accepted, 1.0 is
    // not.
    std::int64_t integer(const char* key) {
        const json* value = required(key, &json::is_number_integer, "an integer");
        return value ? value->get<std::int64_t>() : 0;
    }
    // Accepts both number forms, so 5 reads as 5.0.
    double number(const char* key) {
        const json* value = required(key, &json::is_number, "a number");
        return value ? value->get<double>() : 0;
    }
    std::optional<std::string> optionalString(const char* key) {
        const json* value = optional(key, &json::is_string, "a string");
        return value ? std::optional<std::string>(value->get<std::string>()) : std::nullopt;
    }
    std::optional<bool> optionalBoolean(const char* key) {
        const json* value = optional(key, &json::is_boolean, "true or false");
        return value ? std::optional<bool>(value->get<bool>()) : std::nullopt;
    }
    std::vector<std::string> strings(const char* key) {
        std::vector<std::string> out;
        // After a fault array() yields an empty array, so the loop does not run.
        for (const json& element : array(key)) {
            if (!element.is_string())
                return fault(std::string(key) + " holds a value that is not a string"), out;
            out.push_back(element.get<std::string>());
        }
        return out;
    }
    // T needs a static fromJson that returns a Result. Reading stops at the first bad element, and
    // the partly filled list goes no further than finished().
    template <typename T> std::vector<T> records(const char* key) {
        std::vector<T> out;
        for (const json& element : array(key)) {
            auto record = T::fromJson(element);
            if (!record) {
                // The nested error is kept as it is, so its detail names the inner record, such as
                // "subscription: url is missing", and not the outer one.
                if (!m_fault)
                    m_fault = record.error();
                return out;
            }
            out.push_back(std::move(*record));
        }
        return out;
    }

private:
    // Returns null in three cases: a fault is already kept, the key is absent or null, or the type
    // is wrong. Only the last records a fault, which is how required() tells it from absence.
    const json* optional(const char* key, bool (json::*isType)() const noexcept, const char* type) {
        if (m_fault)
            return nullptr;
        auto found = m_object.find(key);
        if (found == m_object.end() || found->is_null())
            return nullptr;
        if (!((*found).*isType)())
            return fault(std::string(key) + " is not " + type), nullptr;
        return &*found;
    }
    const json* required(const char* key, bool (json::*isType)() const noexcept, const char* type) {
        const json* value = optional(key, isType, type);
        // A wrong type has already set the fault in optional(), so what is left here is a key that
        // is absent or null; both are reported as missing.
        if (!value && !m_fault)
            fault(std::string(key) + " is missing");
        return value;
    }
    const json& array(const char* key) {
        // Static because the function returns a reference, which has to stay valid after the call
        // when there is no array to refer to.
        static const json kEmpty = json::array();
        const json* value = required(key, &json::is_array, "an array");
        return value ? *value : kEmpty;
    }
    // Keeps the first fault only. The record name leads the detail, for example "account: extId is
    // missing".
    void fault(std::string detail) {
        if (!m_fault)
            m_fault = Error{Error::kDomain, 0, platform::localizedString("The account backup could not be read."),
                            std::string(m_record) + ": " + std::move(detail)};
    }

    const json& m_object;
    std::string_view m_record;
    std::optional<Error> m_fault;
};

// Must come after the last read, since a fault recorded later would go unnoticed.
template <typename T> Result<T> finished(const Members& members, T record) {
    if (members.fault())
        return fail(*members.fault());
    return record;
}

void putOptional(json& object, const char* key, const std::optional<std::string>& value) {
    if (value)
        object[key] = *value;
}

Result<json> parsed(std::string_view text) {
    // The last argument turns parse exceptions off; a syntax error comes back as a discarded value
    // instead, which is tested next.
    json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded())
        return fail(Error{Error::kDomain, 0, platform::localizedString("The account backup could not be read."),
                          "not a JSON document"});
    return document;
}

} // namespace

std::optional<User::Backup> User::Backup::of(const User& user) {
    auto service = user.service();
    if (!service)
        return std::nullopt;
    // Filled by position, so the order here must follow the field order of Backup. Four
    // neighbouring fields are strings, and swapping two of them would still compile.
    return Backup{user.id(), user.extId(), user.username(), service->id(), user.title(), user.sharingOnly()};
}

json User::Backup::toJson() const {
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, not
    // an array.
    return json{{"id", id},
                {"extId", extId},
                {"username", username},
                {"serviceId", serviceId},
                {"title", title},
                {"sharingOnly", sharingOnly}};
}

Result<User::Backup> User::Backup::fromJson(const json& value) {
    Members r(value, "account");
    // Braced initialisers are evaluated left to right, so the first bad key in this order is the
    // one reported.
    Backup backup{r.string("id"),        r.string("extId"), r.string("username"),
                  r.string("serviceId"), r.string("title"), r.boolean("sharingOnly")};
    return finished(r, std::move(backup));
}

std::string User::Backup::encode(const std::vector<Backup>& backups) {
    // Created as an array explicitly, so an empty list is written as "[]", which decode() accepts,
    // and not as null, which it refuses.
    json array = json::array();
    for (const auto& backup : backups)
        array.push_back(backup.toJson());
    return array.dump();
}

Result<std::vector<User::Backup>> User::Backup::decode(std::string_view text) {
    auto document = parsed(text);
    if (!document)
        return fail(document.error());
    if (!document->is_array())
        return fail(Error{Error::kDomain, 0, platform::localizedString("The account backup could not be read."),
                          "not a JSON array"});
    std::vector<Backup> backups;
    // All or nothing: one bad account discards those already read. Order and duplicates are kept
    // as they stand in the document.
    for (const auto& element : *document) {
        auto backup = fromJson(element);
        if (!backup)
            return fail(backup.error());
        backups.push_back(std::move(*backup));
    }
    return backups;
}

json User::FeedBackup::toJson() const {
    json object{
        {"id", id},   {"extId", extId},    {"listed", listed}, {"title", title}, {"override_title", override_title},
        {"url", url}, {"folders", folders}};
    putOptional(object, "link", link);
    // Tests presence, not the value: a reader of false is still written, and only an unset one is
    // left out.
    if (reader)
        object["reader"] = *reader;
    return object;
}

Result<User::FeedBackup> User::FeedBackup::fromJson(const json& value) {
    Members r(value, "subscription");
    FeedBackup feed;
    feed.id = r.string("id");
    feed.extId = r.string("extId");
    feed.listed = r.boolean("listed");
    feed.title = r.string("title");
    feed.override_title = r.integer("override_title");
    feed.link = r.optionalString("link");
    feed.url = r.string("url");
    feed.folders = r.strings("folders");
    feed.reader = r.optionalBoolean("reader");
    return finished(r, std::move(feed));
}

json User::ItemBackup::toJson() const {
    json object{{"id", id},     {"extId", extId},         {"title", title},  {"content", content},
                {"feed", feed}, {"published", published}, {"author", author}};
    putOptional(object, "link", link);
    putOptional(object, "thumbnail", thumbnail);
    return object;
}

Result<User::ItemBackup> User::ItemBackup::fromJson(const json& value) {
    Members r(value, "article");
    ItemBackup item;
    item.id = r.string("id");
    item.extId = r.string("extId");
    item.title = r.string("title");
    item.content = r.string("content");
    item.feed = r.string("feed");
    item.published = r.number("published");
    // A whole number without a fraction is accepted here too.
    item.link = r.optionalString("link");
    item.author = r.string("author");
    item.thumbnail = r.optionalString("thumbnail");
    return finished(r, std::move(item));
}

json User::StreamsBackup::toJson() const {
    json feedList = json::array(), itemList = json::array();
    for (const auto& feed : feeds)
        feedList.push_back(feed.toJson());
    for (const auto& item : starredItems)
        itemList.push_back(item.toJson());
    return json{{"feeds", std::move(feedList)}, {"starredItems", std::move(itemList)}};
}

// Both lists are required, though either may be empty. When "feeds" fails, "starredItems" is not
// examined.
Result<User::StreamsBackup> User::StreamsBackup::fromJson(const json& value) {
    Members r(value, "account content");
    StreamsBackup streams;
    streams.feeds = r.records<FeedBackup>("feeds");
    streams.starredItems = r.records<ItemBackup>("starredItems");
    return finished(r, std::move(streams));
}

Result<User::StreamsBackup> User::StreamsBackup::decode(std::string_view text) {
    // A parse error passes through and skips fromJson; a document that is not an object is refused
    // by Members.
    return parsed(text).and_then([](const json& document) { return fromJson(document); });
}

} // namespace tarvel
